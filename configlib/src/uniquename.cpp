// SPDX-License-Identifier: MIT
// Unique eight-character file names: seven base-36 symbols from a counter
// tied to the clock and the main address's digits, and an eighth symbol that
// cycles through 36 values per counter value.
#include "uniquename.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "ostrel/config.h"
#include "platform.h"

namespace ostrel {
namespace {

constexpr char symbols[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr uint32_t symbolCount = 36;
constexpr uint64_t nameSpace = 78364164096ULL;   // 36 to the power 7

// The generator's process-wide state, guarded by uniqueNameBusy. The exit
// handler reads exitWaitUntil without taking the flag, hence the atomic.
struct UniqueNameState {
    uint32_t uniqueCounter = 0;   // 0: no call yet
    uint32_t letterIndex = 256;   // matches no symbol, so the first call renews
    uint32_t lastSlot = 256;
    bool exitWaitRegistered = false;
    std::atomic<uint32_t> exitWaitUntil{0};
};

UniqueNameState state;
std::atomic_flag uniqueNameBusy;   // clear at start

uint32_t digit(uint32_t x, int k) {
    static constexpr uint32_t powers[] = {1, 10, 100, 1000};
    return x / powers[k] % 10;
}

// Sleeps one second at a time until the clock has reached `until`.
void waitForClock(uint32_t until) {
    platform::Clock& clock = platform::clock();
    while (static_cast<int64_t>(clock.now()) < static_cast<int64_t>(until)) clock.sleepSeconds(1);
}

struct BusyGuard {
    BusyGuard() {
        while (uniqueNameBusy.test_and_set(std::memory_order_acquire)) platform::clock().sleepSeconds(1);
    }
    ~BusyGuard() { uniqueNameBusy.clear(std::memory_order_release); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

}  // namespace

void resetUniqueNameState() {
    state.uniqueCounter = 0;
    state.letterIndex = 256;
    state.lastSlot = 256;
    state.exitWaitRegistered = false;
    state.exitWaitUntil = 0;
    uniqueNameBusy.clear();
}

void waitForUniqueNameClock() { waitForClock(state.exitWaitUntil.load()); }

std::optional<std::string> makeUniqueName(const std::string& directory, const std::string& extension,
                                          const Config& config) {
    // Without an own address there are no digits to take; leave everything
    // as it was so that a later call still starts the counter from the clock.
    if (config.address.empty()) return std::nullopt;
    const Address& mainAddress = config.address.front();

    BusyGuard busy;

    // Reserved up front so that running out of memory leaves the state as it was.
    std::string name;
    try {
        name.reserve(directory.size() + extension.size() + 11);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    name = directory;
    if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '\\';

    platform::Clock& clock = platform::clock();
    if (state.uniqueCounter == 0) {
        state.uniqueCounter = static_cast<uint32_t>(clock.now());
        state.exitWaitRegistered = clock.registerAtExit(waitForUniqueNameClock) == 0;
        state.exitWaitUntil = state.uniqueCounter;
    }

    const uint32_t net = mainAddress.net;
    const uint32_t node = mainAddress.node;
    const uint32_t point = mainAddress.point;
    const uint32_t p = point != 0 ? point : net;
    const uint32_t v = digit(node, 1) * 10000000 + digit(node, 0) * 1000000 + digit(p, 1) * 100000 +
                       digit(p, 0) * 10000 + digit(node, 2) * 1000 + digit(node, 3) * 100 +
                       digit(net, 2) * 10 + digit(net, 3);
    const uint64_t a = 21ULL * v;   // below 36 to the power 6
    const uint32_t slot = (10 * digit(net, 1) + digit(net, 0) + digit(point, 2)) % symbolCount;

    if (slot == state.letterIndex || slot != state.lastSlot) {
        state.letterIndex = slot;
        state.lastSlot = slot;
        ++state.uniqueCounter;
        state.exitWaitUntil = state.uniqueCounter;
        // Without the exit handler, keep the counter from running ahead here.
        if (!state.exitWaitRegistered) waitForClock(state.uniqueCounter);
    }

    uint64_t n = (state.uniqueCounter + symbolCount * a) % nameSpace;
    char encoded[7];
    for (int i = 6; i >= 0; --i) {
        encoded[i] = symbols[n % symbolCount];
        n /= symbolCount;
    }
    name.append(encoded, sizeof encoded);
    name += symbols[state.letterIndex];
    name += '.';
    name += extension;

    state.letterIndex = (state.letterIndex + 1) % symbolCount;
    return name;
}

}  // namespace ostrel
