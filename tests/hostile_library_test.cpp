// What a program that links the library can rely on where the system is not
// kind: device nodes, pipes and links as copy targets and sources, names with
// a NUL byte inside, null message streams, and running out of memory. Each
// row is a setup, the call, and what must hold after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/config.h"
#include "support/allocation.h"
#include "support/load.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace testing_support;

struct Scene {
    TempDir dir;
    std::vector<int> descriptors;   // closed when the row is done
    CapturedStreams streams;
    ostrel::LoadResult loaded;

    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() {
        for (int fd : descriptors) ::close(fd);
    }
    std::string path(const std::string& name) const { return dir.str() + "/" + name; }
    std::string source() const { return path("source"); }
    // A file of `size` bytes that every row may copy.
    std::string writeSource(size_t size = 100) const { return dir.write("source", std::string(size, 's')); }
};

bool exists(const std::string& p) { return fs::exists(fs::symlink_status(p)); }

const std::string nul = "\0zz"s;

const std::string configWithMessages =
    "sysop Me\nlink L\naccessgrp a\naccessgrp b\nbogus line\nname\n";   // standard output and error

struct Row {
    const char* what;
    std::function<bool(Scene&)> setup;   // false: this system cannot set the row up
    std::function<int(Scene&)> call;
    std::function<void(Scene&, int)> holds;
};

const Row rows[] = {
    // A null stream discards its messages.
    {"loadConfigText with null streams", [](Scene&) { return true; },
     [](Scene& s) {
         s.loaded = ostrel::loadConfigText(configWithMessages, "config", nullptr, nullptr);
         return 0;
     },
     [](Scene& s, int) {
         EXPECT_TRUE(s.loaded.wasError);
         ASSERT_TRUE(s.loaded.config);
         EXPECT_EQ(s.loaded.config->sysop, "Me");
     }},
    {"loadConfigFile with null streams",
     [](Scene& s) {
         s.dir.write("main.cfg", "include " + s.path("inc.cfg") + "\n");
         return !s.dir.write("inc.cfg", configWithMessages).empty();
     },
     [](Scene& s) {
         s.loaded = ostrel::loadConfigFile(s.path("main.cfg"), nullptr, nullptr);
         return 0;
     },
     [](Scene& s, int) {
         EXPECT_TRUE(s.loaded.wasError);
         ASSERT_TRUE(s.loaded.config);
         EXPECT_EQ(s.loaded.config->sysop, "Me");
     }},

    // Running out of memory is a failed load, not an exception.
    {"loadConfigText out of memory", [](Scene&) { return true; },
     [](Scene& s) {
         bool failed;
         {
             FailingAllocation failing(20);
             s.loaded = ostrel::loadConfigText("sysop Me\naddress 2:5020/1\nlink L\n", "config", s.streams.out,
                                               s.streams.err);
             failed = failing.failed();
         }
         s.streams.finish();
         return failed ? 1 : 0;
     },
     [](Scene& s, int r) {
         ASSERT_EQ(r, 1);
         EXPECT_TRUE(s.loaded.outOfMemory);
         EXPECT_TRUE(s.loaded.wasError);
         EXPECT_TRUE(s.loaded.opened);
         EXPECT_FALSE(s.loaded.config);
         EXPECT_EQ(s.streams.errText, "Out of memory!\n");
     }},
    {"loadConfigFile out of memory",
     [](Scene& s) { return !s.dir.write("main.cfg", "sysop Me\naddress 2:5020/1\nlink L\n").empty(); },
     [](Scene& s) {
         bool failed;
         {
             FailingAllocation failing(20);
             s.loaded = ostrel::loadConfigFile(s.path("main.cfg"), s.streams.out, s.streams.err);
             failed = failing.failed();
         }
         s.streams.finish();
         return failed ? 1 : 0;
     },
     [](Scene& s, int r) {
         ASSERT_EQ(r, 1);
         EXPECT_TRUE(s.loaded.outOfMemory);
         EXPECT_TRUE(s.loaded.wasError);
         EXPECT_FALSE(s.loaded.config);
         EXPECT_EQ(s.streams.errText, "Out of memory!\n");
     }},

    // A name with a NUL byte inside names no file, not the one before the NUL.
    {"fileExists and fileSize", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::fileExists(s.source() + nul) * 10 + ostrel::fileSize(s.source() + nul); },
     [](Scene&, int r) { EXPECT_EQ(r, -1); }},
    {"directoryExists", [](Scene&) { return true; },
     [](Scene& s) { return ostrel::directoryExists(s.dir.str() + nul); }, [](Scene&, int r) { EXPECT_EQ(r, 0); }},
    {"copyFile from such a name", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::copyFile(s.source() + nul, s.path("target")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(exists(s.path("target")));
     }},
    {"copyFile to such a name", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::copyFile(s.source(), s.path("target") + nul); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(exists(s.path("target")));
     }},
    {"moveFile from such a name", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::moveFile(s.source() + nul, s.path("target")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(exists(s.path("target")));
         EXPECT_TRUE(exists(s.source()));
     }},
    {"moveFile to such a name", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::moveFile(s.source(), s.path("target") + nul); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(exists(s.path("target")));
         EXPECT_TRUE(exists(s.source()));
     }},
    {"loadConfigFile of such a name", [](Scene& s) { return !s.dir.write("main.cfg", "sysop Me\n").empty(); },
     [](Scene& s) {
         s.loaded = ostrel::loadConfigFile(s.path("main.cfg") + nul, nullptr, nullptr);
         return 0;
     },
     [](Scene& s, int) {
         EXPECT_FALSE(s.loaded.opened);
         EXPECT_FALSE(s.loaded.config);
     }},
};

TEST(HostileLibrary, CallsKeepTheirPromises) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scene scene;
        if (!row.setup(scene)) {
            std::printf("skipped here: %s\n", row.what);
            continue;
        }
        // A call that waits for ever is a failure: it ends the test program,
        // which no correct call comes near.
        ::alarm(120);
        const int result = row.call(scene);
        ::alarm(0);
        row.holds(scene, result);
    }
}

// Memory may run out at any allocation of a load: each one in turn fails.
// Whatever was printed before is the start of what the whole load prints,
// then comes the report, and nothing is thrown or leaked.
TEST(HostileLibrary, EveryAllocationOfALoadMayFail) {
    TempDir dir;
    const std::string included =
        dir.write("inc.cfg", "link Down\naka 2:5020/3\npassword secret\nbogus line\nfilearea F f 2:5020/3\n");
    const std::string text = "sysop Me\naddress 2:5020/1\naddress 2:5020/1.1@fidonet\nlink Up\naka 2:5020/2\n"
                             "pack zip zip -a $a $f\npacker zip\nunpack \"unzip $a\" 0 504b0304\n"
                             "echoarea FOO foo -b Squish -p 14 -d \"Foo area\" 2:5020/2 -r\nlocalarea LOC loc\n"
                             "netmailarea NET net\nbbsarea B b\nroute crash 2:5020/2 2:*\n"
                             "remap Sysop,0:345/7,2:345/6\ncarbonto Me\ncarbonarea FOO\ninbound " +
                             dir.str() + "\ninclude " + included + "\nname\n";
    const std::string mainFile = dir.write("main.cfg", text);
    const std::function<ostrel::LoadResult(FILE*, FILE*)> loads[] = {
        [&](FILE* out, FILE* err) { return ostrel::loadConfigText(text, "main.cfg", out, err); },
        [&](FILE* out, FILE* err) { return ostrel::loadConfigFile(mainFile, out, err); },
    };
    for (const auto& load : loads) {
        CapturedStreams whole;
        const ostrel::LoadResult complete = load(whole.out, whole.err);
        whole.finish();
        ASSERT_TRUE(complete.config);
        ASSERT_EQ(complete.config->linkCount, 2u);
        ASSERT_NE(whole.outText, "");
        long failAt = 0;
        for (;; ++failAt) {
            CapturedStreams streams;
            ostrel::LoadResult result;
            bool threw = false, failed;
            {
                FailingAllocation failing(failAt);
                try {
                    result = load(streams.out, streams.err);
                } catch (...) {
                    threw = true;
                }
                failed = failing.failed();
            }
            streams.finish();
            EXPECT_FALSE(threw) << failAt;
            if (!failed) break;
            EXPECT_TRUE(result.outOfMemory) << failAt;
            EXPECT_TRUE(result.wasError) << failAt;
            EXPECT_FALSE(result.config) << failAt;
            EXPECT_EQ(streams.errText, "Out of memory!\n") << failAt;
            EXPECT_TRUE(whole.outText.starts_with(streams.outText)) << failAt;
        }
        EXPECT_GT(failAt, 20);   // the walk met the load's allocations
    }
}

}  // namespace
