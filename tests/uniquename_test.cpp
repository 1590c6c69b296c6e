// SPDX-License-Identifier: MIT
// Unique file names, run on a fake clock: sleeping advances the fake time, so
// no test waits for real.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/config.h"
#include "platform.h"
#include "support/records.h"
#include "uniquename.h"

namespace {

using ostrel::Address;
using ostrel::Config;
using ostrel::makeUniqueName;

std::atomic<int64_t> fakeNow{0};
std::atomic<bool> sleepAdvancesClock{true};
std::atomic<int> sleptSeconds{0};
int registerResult = 0;
std::vector<void (*)()> registeredHandlers;
// Set by the second thread of the serialisation test to tell its polls apart.
thread_local bool inWaitingThread = false;
std::atomic<int> waitingThreadPolls{0};

std::time_t fakeTime() { return static_cast<std::time_t>(fakeNow.load()); }

void fakeSleep(unsigned seconds) {
    sleptSeconds += static_cast<int>(seconds);
    if (inWaitingThread) ++waitingThreadPolls;
    if (sleepAdvancesClock) fakeNow += seconds;
    std::this_thread::yield();
}

int fakeRegister(void (*handler)()) {
    if (registerResult == 0) registeredHandlers.push_back(handler);
    return registerResult;
}

void setMainAddress(Config& config, uint32_t zone, uint32_t net, uint32_t node, uint32_t point) {
    testing_support::fill(config, config.address, config.addressCount,
                          {Address{zone, net, node, point, ostrel::Text()}});
}

class UniqueNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = ostrel::platform::clock();
        ostrel::platform::clock() = {&fakeTime, &fakeSleep, &fakeRegister};
        reset(946684800);
    }
    void TearDown() override {
        ostrel::platform::clock() = saved;
        ostrel::resetUniqueNameState();
    }
    // A fresh process as far as the generator can tell.
    void reset(int64_t now) {
        ostrel::resetUniqueNameState();
        fakeNow = now;
        sleepAdvancesClock = true;
        sleptSeconds = 0;
        registerResult = 0;
        registeredHandlers.clear();
        waitingThreadPolls = 0;
    }
    std::string next(const Config& config, const std::string& directory = "", const std::string& extension = "pkt") {
        std::optional<std::string> name = makeUniqueName(directory, extension, config);
        EXPECT_TRUE(name.has_value());
        return name.value_or("");
    }

    ostrel::platform::Clock saved{};
};

TEST_F(UniqueNameTest, RunsOf36NamesThenTheCounterAdvances) {
    Config config;
    setMainAddress(config, 2, 345, 678, 0);
    std::vector<std::string> names;
    for (int i = 0; i < 36; ++i) names.push_back(next(config));

    EXPECT_EQ(names[0], "rokx0619.pkt");
    EXPECT_EQ(names[1], "rokx061a.pkt");
    EXPECT_EQ(names[35], "rokx0618.pkt");
    std::set<char> eighth;
    for (const std::string& name : names) {
        EXPECT_EQ(name.substr(0, 7), "rokx061") << name;
        EXPECT_EQ(name.substr(8), ".pkt") << name;
        eighth.insert(name[7]);
    }
    EXPECT_EQ(eighth.size(), 36u);
    EXPECT_EQ(next(config), "rokx0629.pkt");

    // The exit handler holds the process back; calls themselves never sleep.
    ASSERT_EQ(registeredHandlers.size(), 1u);
    EXPECT_EQ(registeredHandlers[0], &ostrel::waitForUniqueNameClock);
    EXPECT_EQ(sleptSeconds, 0);
}

TEST_F(UniqueNameTest, DigitsAndSlotOfTheMainAddress) {
    struct Case {
        uint32_t zone, net, node, point;
        const char* first;   // at counter 1001
    };
    const Case cases[] = {
        {2, 345, 678, 0, "r8xaa9t9.pkt"},
        // A point replaces the net's tens and units, and its hundreds move the slot.
        {2, 5020, 1042, 0, "enme0otk.pkt"},
        {2, 5020, 1042, 123, "enzw4otl.pkt"},
        {2, 299, 17, 950, "62st5rt0.pkt"},   // slot 99 + 9 wraps to 0
    };
    for (const Case& c : cases) {
        reset(1000);
        Config config;
        setMainAddress(config, c.zone, c.net, c.node, c.point);
        setMainAddress(config, 9, 9, 9, 9);   // only the first address counts
        EXPECT_EQ(next(config), c.first) << c.net << "/" << c.node << "." << c.point;
    }
}

TEST_F(UniqueNameTest, AnotherSlotRenewsAtOnceTheSameSlotDoesNot) {
    reset(1000);
    Config a, b, sameSlot;
    setMainAddress(a, 2, 345, 678, 0);      // slot 9
    setMainAddress(b, 2, 5020, 1042, 0);    // slot 20
    setMainAddress(sameSlot, 2, 345, 679, 0);
    EXPECT_EQ(next(a), "r8xaa9t9.pkt");
    EXPECT_EQ(next(b), "enme0ouk.pkt");
    EXPECT_EQ(next(a), "r8xaa9v9.pkt");
    EXPECT_EQ(next(b), "enme0owk.pkt");

    reset(1000);
    EXPECT_EQ(next(a), "r8xaa9t9.pkt");
    EXPECT_EQ(next(sameSlot), "rlfdzlta.pkt");
    EXPECT_EQ(next(a), "r8xaa9tb.pkt");
}

TEST_F(UniqueNameTest, DirectorySeparatorAndExtension) {
    struct Case {
        const char* directory;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"", "pkt", "rokx0619.pkt"},
        {"out", "pkt", "out\\rokx0619.pkt"},
        {"c:\\fido\\out", "pkt", "c:\\fido\\out\\rokx0619.pkt"},
        {"out\\", "pkt", "out\\rokx0619.pkt"},
        {"out/", "tic", "out/rokx0619.tic"},
        {"/", "json", "/rokx0619.json"},
        {"out", "", "out\\rokx0619."},
    };
    for (const Case& c : cases) {
        reset(946684800);
        Config config;
        setMainAddress(config, 2, 345, 678, 0);
        EXPECT_EQ(next(config, c.directory, c.extension), c.expected) << c.directory;
    }
}

TEST_F(UniqueNameTest, ExitHandlerWaitsUntilTheClockReachesTheCounter) {
    reset(1000);
    Config a, b;
    setMainAddress(a, 2, 345, 678, 0);
    setMainAddress(b, 2, 5020, 1042, 0);
    next(a);
    next(b);
    next(a);   // three renewals: the counter is 1003 while the clock stays at 1000
    EXPECT_EQ(sleptSeconds, 0);
    ASSERT_EQ(registeredHandlers.size(), 1u);

    registeredHandlers[0]();
    EXPECT_EQ(sleptSeconds, 3);
    EXPECT_EQ(fakeNow, 1003);
    registeredHandlers[0]();   // caught up: no further wait
    EXPECT_EQ(sleptSeconds, 3);
}

TEST_F(UniqueNameTest, WithoutTheExitHandlerEachRenewalWaitsForTheClock) {
    reset(1000);
    registerResult = -1;
    Config a, b;
    setMainAddress(a, 2, 345, 678, 0);
    setMainAddress(b, 2, 5020, 1042, 0);

    EXPECT_EQ(next(a), "r8xaa9t9.pkt");
    EXPECT_EQ(sleptSeconds, 1);
    EXPECT_EQ(fakeNow, 1001);
    for (int i = 1; i < 36; ++i) next(a);
    EXPECT_EQ(sleptSeconds, 1);   // no renewal within a run
    EXPECT_EQ(next(a), "r8xaa9u9.pkt");
    EXPECT_EQ(sleptSeconds, 2);
    next(b);
    next(a);
    EXPECT_EQ(sleptSeconds, 4);   // renewals at least a second apart
    EXPECT_EQ(fakeNow, 1004);

    ostrel::waitForUniqueNameClock();   // nothing left to wait for
    EXPECT_EQ(sleptSeconds, 4);

    // A clock that is already ahead needs no wait.
    fakeNow = 5000;
    next(b);
    EXPECT_EQ(sleptSeconds, 4);
}

TEST_F(UniqueNameTest, NoOwnAddressGivesNoNameAndKeepsTheState) {
    Config empty;
    EXPECT_FALSE(makeUniqueName("out", "pkt", empty).has_value());
    EXPECT_TRUE(registeredHandlers.empty());
    EXPECT_EQ(sleptSeconds, 0);

    // Still a first call: the counter starts from the clock.
    Config config;
    setMainAddress(config, 2, 345, 678, 0);
    EXPECT_EQ(next(config), "rokx0619.pkt");
    EXPECT_EQ(registeredHandlers.size(), 1u);
}

TEST_F(UniqueNameTest, ACallUnderWayMakesTheNextOnePoll) {
    reset(1000);
    registerResult = -1;           // the first call waits inside its renewal...
    sleepAdvancesClock = false;    // ...until the test moves the clock
    Config config;
    setMainAddress(config, 2, 345, 678, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto waitFor = [&](auto condition) {
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };

    std::optional<std::string> first, second;
    std::thread holder([&] { first = makeUniqueName("", "pkt", config); });
    const bool holderWaiting = waitFor([] { return sleptSeconds.load() > 0; });
    std::thread waiter([&] {
        inWaitingThread = true;
        second = makeUniqueName("", "pkt", config);
    });
    const bool waiterPolled = waitFor([] { return waitingThreadPolls.load() > 0; });
    fakeNow = 2000;   // far ahead, so that even a wrongly renewed counter is reached
    holder.join();
    waiter.join();

    EXPECT_TRUE(holderWaiting);
    EXPECT_TRUE(waiterPolled);
    EXPECT_EQ(first.value_or(""), "r8xaa9t9.pkt");
    EXPECT_EQ(second.value_or(""), "r8xaa9ta.pkt");
}

}  // namespace
