// SPDX-License-Identifier: MIT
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
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// What one row works on: a scratch directory, open descriptors, captured streams and a place for a
// load result. The destructor body closes the descriptors before the members are destroyed, and
// the directory, declared first, goes last.
struct Scene {
    TempDir dir;
    std::vector<int> descriptors;   // closed when the row is done
    CapturedStreams streams;
    ostrel::LoadResult loaded;

    Scene() = default;
    // A copy would close the same descriptors a second time.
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

// lstat looks at the name itself, so a link that leads to a device does not count as one. The rows
// depend on this to see whether the node or the link has survived.
bool isCharacterDevice(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}
bool isFifo(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
bool isLink(const std::string& p) { return fs::is_symlink(fs::symlink_status(p)); }
// Asks about the name without following it, so a link whose target is gone still exists here. That
// matters where a link must stay after its file was deleted.
bool exists(const std::string& p) { return fs::exists(fs::symlink_status(p)); }

// A device node of our own in the scratch directory: the system's own are
// never put at risk. False where device nodes cannot be made or opened.
bool makeDevice(const Scene& s, const std::string& name, unsigned minor) {
    const std::string p = s.path(name);
    // Major number 1 is the group of memory devices on Linux, where minor 3 behaves as /dev/null
    // and 7 as /dev/full. Making a node usually needs root rights, hence the early false.
    if (::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return false;
    // Making the node is not enough: a file system mounted without device support lets it be made
    // and then refuses to open it.
    const int fd = ::open(p.c_str(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
bool makeFullDevice(const Scene& s) { return makeDevice(s, "full", 7); }   // every write: ENOSPC

bool makeFifo(const Scene& s) { return ::mkfifo(s.path("fifo").c_str(), 0600) == 0; }
// A reader that never reads, so that the FIFO opens for writing.
bool makeFifoWithReader(Scene& s) {
    if (!makeFifo(s)) return false;
    // Without O_NONBLOCK this open would wait for a writer, and the writer is started later by the
    // row itself.
    const int reader = ::open(s.path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) return false;
    // The scene keeps the reader open through the call; if it were closed here, the FIFO would
    // have no reader again.
    s.descriptors.push_back(reader);
    return true;
}

// Reading a process's own memory from its start fails: a source whose read fails.
const std::string failingSource = "/proc/self/mem";

// The s suffix keeps the bytes after the NUL; an ordinary literal would end at its first byte and
// give an empty string. Added to a real name, it makes one that would lead to an existing file if
// it were cut at the NUL.
const std::string nul = "\0zz"s;

const std::string configWithMessages =
    "sysop Me\nlink L\naccessgrp a\naccessgrp b\nbogus line\nname\n";   // standard output and error

// The three functions run in the order setup, call, holds on the same scene. The number that call
// returns is passed to holds, and its meaning is a matter between those two.
struct Row {
    const char* what;
    std::function<bool(Scene&)> setup;   // false: this system cannot set the row up
    std::function<int(Scene&)> call;
    std::function<void(Scene&, int)> holds;
};

const Row rows[] = {
    // A failed copy deletes only a plain file that it created or emptied.
    {"a device target that fails keeps the device", makeFullDevice,
     [](Scene& s) { return ostrel::copyFile(s.writeSource(), s.path("full")); },
     [](Scene& s, int r) {
         // The node takes no data, so the copy fails after the target was opened. Deleting what
         // was opened would remove the device.
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isCharacterDevice(s.path("full")));
     }},
    {"a link to such a device stays, and so does the device",
     [](Scene& s) {
         if (!makeFullDevice(s)) return false;
         // The copy opens the device through this link, so both names are at risk when it cleans
         // up, and both are checked below.
         fs::create_symlink(s.path("full"), s.path("link"));
         return true;
     },
     [](Scene& s) { return ostrel::copyFile(s.writeSource(), s.path("link")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isLink(s.path("link")));
         EXPECT_TRUE(isCharacterDevice(s.path("full")));
     }},
    {"moving onto a device that fails keeps the device and the source", makeFullDevice,
     [](Scene& s) { return ostrel::moveFile(s.writeSource(), s.path("full")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isCharacterDevice(s.path("full")));
         // A move may drop its source once the copy has succeeded, and not before.
         EXPECT_EQ(readFile(s.source()), std::string(100, 's'));
     }},
    {"a FIFO target keeps its node when the source fails", makeFifoWithReader,
     [](Scene& s) { return ostrel::copyFile(failingSource, s.path("fifo")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isFifo(s.path("fifo")));
     }},
    {"a plain file the failed copy emptied is deleted",
     [](Scene& s) { return !s.dir.write("target", "old").empty(); },
     [](Scene& s) { return ostrel::copyFile(failingSource, s.path("target")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         // The old contents were lost when the target was opened, so an empty file under that name
         // would pass for a good copy.
         EXPECT_FALSE(exists(s.path("target")));
     }},
    {"through a link, the emptied file is deleted and the link stays",
     [](Scene& s) {
         s.dir.write("file", "old");
         // The link text is relative and is resolved from the directory of the link, so it leads
         // to the file written above.
         fs::create_symlink("file", s.path("link"));
         return true;
     },
     [](Scene& s) { return ostrel::copyFile(failingSource, s.path("link")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isLink(s.path("link")));
         // The file that the link leads to has to go; deleting the name given to the call would
         // remove the link and leave the emptied file.
         EXPECT_FALSE(exists(s.path("file")));
     }},
    {"a copy past the file size limit fails and the caller lives", [](Scene&) { return true; },
     [](Scene& s) {
         // Written before the fork, so the limit does not apply to making the source.
         const std::string source = s.writeSource(40000);
         const pid_t child = ::fork();
         if (child == 0) {
             // The signal for passing the limit is not ignored here, so copyFile itself has to
             // keep it from ending its caller.
             const rlimit limit{20000, 20000};
             if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
             ::_exit(ostrel::copyFile(source, s.path("target")) == -1 ? 0 : 1);
         }
         int status = 0;
         if (child < 0 || ::waitpid(child, &status, 0) != child) return -2;
         // A child ended by a signal gives 128 plus the signal number and a failed wait gives -2.
         // Neither can be mistaken for the 0 of a copy that returned -1 as expected.
         return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
     },
     [](Scene& s, int r) {
         EXPECT_EQ(r, 0);
         EXPECT_FALSE(exists(s.path("target")));
     }},

    // A FIFO without a reader fails at once.
    {"a FIFO target without a reader fails at once", makeFifo,
     [](Scene& s) { return ostrel::copyFile(s.writeSource(), s.path("fifo")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isFifo(s.path("fifo")));
     }},
    {"moving onto a FIFO without a reader fails at once and keeps the source", makeFifo,
     [](Scene& s) { return ostrel::moveFile(s.writeSource(), s.path("fifo")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isFifo(s.path("fifo")));
         // The source may not be dropped, because no byte of it has reached a reader.
         EXPECT_EQ(readFile(s.source()), std::string(100, 's'));
     }},
    {"a FIFO whose reader quits fails the copy, and the caller lives", makeFifoWithReader,
     [](Scene& s) {
         const std::string source = s.writeSource(1 << 20);   // far more than a pipe holds
         int result = 0;
         // The copy needs a thread of its own: it blocks once the pipe is full, while this thread
         // has to go on and close the reader.
         std::thread copying([&] { result = ostrel::copyFile(source, s.path("fifo")); });
         // The reader quits once the copy has written to it.
         pollfd reader{s.descriptors.back(), POLLIN, 0};
         // Waits without a time limit until data has arrived, and starts again when poll returns
         // an error, for instance after a signal. Closing the reader earlier would test the case
         // without a reader instead.
         while (::poll(&reader, 1, -1) < 0) {
         }
         char byte;
         (void)!::read(reader.fd, &byte, 1);
         ::close(reader.fd);
         // The descriptor is closed already, so it must leave the list, or the scene would close
         // that number again when it might belong to another file.
         s.descriptors.pop_back();
         // The result is written by the other thread and may be read only after the join.
         copying.join();
         return result;
     },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_TRUE(isFifo(s.path("fifo")));
     }},

    // The source only has to open for reading and not be a directory.
    {"/dev/null as source gives an empty copy", [](Scene&) { return true; },
     [](Scene& s) { return ostrel::copyFile("/dev/null", s.path("target")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, 0);
         // The target must be an ordinary file and not another node of the kind of the source.
         EXPECT_TRUE(fs::is_regular_file(s.path("target")));
         EXPECT_EQ(readFile(s.path("target")), "");
     }},
    {"a pipe as source is copied to its end",
     [](Scene& s) {
         int ends[2];
         if (::pipe(ends) != 0) return false;
         // The read end stays open in the scene, because the call opens it again through its
         // /dev/fd name.
         s.descriptors.push_back(ends[0]);
         const std::string text = "through a pipe\n";
         // The text is short enough for the pipe to hold, so the write does not wait for a reader.
         // The write end is then closed, so that the copy meets an end after the text.
         const bool written = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
         ::close(ends[1]);
         return written;
     },
     [](Scene& s) { return ostrel::copyFile("/dev/fd/" + std::to_string(s.descriptors[0]), s.path("target")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, 0);
         EXPECT_EQ(readFile(s.path("target")), "through a pipe\n");
     }},
    {"a directory as source is refused", [](Scene& s) { return fs::create_directory(s.path("sub")); },
     [](Scene& s) { return ostrel::copyFile(s.path("sub"), s.path("target")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         // The source is turned down before the target is created.
         EXPECT_FALSE(exists(s.path("target")));
     }},
    {"moving a device onto a file copies it and keeps the device",
     [](Scene& s) { return makeDevice(s, "null", 3) && !s.dir.write("target", "old").empty(); },
     [](Scene& s) { return ostrel::moveFile(s.path("null"), s.path("target")); },
     [](Scene& s, int r) {
         // The target exists already, so the data is copied. Reading this device ends at once,
         // which leaves the target empty. The move reports success although the device stays where
         // it was.
         EXPECT_EQ(r, 0);
         EXPECT_EQ(readFile(s.path("target")), "");
         EXPECT_TRUE(isCharacterDevice(s.path("null")));
     }},

    // A null stream discards its messages.
    {"loadConfigText with null streams", [](Scene&) { return true; },
     [](Scene& s) {
         // The text has statements that print and one that fails, so both kinds of message meet a
         // null stream.
         s.loaded = ostrel::loadConfigText(configWithMessages, "config", nullptr, nullptr);
         return 0;
     },
     [](Scene& s, int) {
         EXPECT_TRUE(s.loaded.wasError);
         // Stops here when there is no config, since the next line looks inside it. The error
         // counts, but the configuration is still handed over.
         ASSERT_TRUE(s.loaded.config);
         EXPECT_EQ(s.loaded.config->sysop, "Me");
     }},
    {"loadConfigFile with null streams",
     [](Scene& s) {
         // The messages come from the included file, which shows that the null streams hold there
         // too.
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
         // Declared outside the block, because it is set inside and needed after the failing
         // allocator has gone.
         bool failed;
         {
             FailingAllocation failing(2);
             s.loaded = ostrel::loadConfigText("sysop Me\naddress 2:5020/1\nlink L\n", "config", s.streams.out,
                                               s.streams.err);
             // Has to be asked while the object still exists. The block ends right after it, so
             // that the checks and the test library can allocate again.
             failed = failing.failed();
         }
         // The captured text is read in the next step, so the streams are finished first.
         s.streams.finish();
         return failed ? 1 : 0;
     },
     [](Scene& s, int r) {
         // If no allocation failed, the checks below would say nothing about running out of
         // memory, so the row stops.
         ASSERT_EQ(r, 1);
         EXPECT_TRUE(s.loaded.outOfMemory);
         EXPECT_TRUE(s.loaded.wasError);
         // For a text there is no file to open: opened stays true even when the load fails.
         EXPECT_TRUE(s.loaded.opened);
         EXPECT_FALSE(s.loaded.config);
         EXPECT_EQ(s.streams.errText, "Out of memory!\n");
     }},
    {"loadConfigFile out of memory",
     [](Scene& s) { return !s.dir.write("main.cfg", "sysop Me\naddress 2:5020/1\nlink L\n").empty(); },
     [](Scene& s) {
         bool failed;
         {
             FailingAllocation failing(2);
             s.loaded = ostrel::loadConfigFile(s.path("main.cfg"), s.streams.out, s.streams.err);
             failed = failing.failed();
         }
         s.streams.finish();
         return failed ? 1 : 0;
     },
     [](Scene& s, int r) {
         // As above, the row counts only if an allocation did fail. Here the text comes from a
         // file, and the outcome has to be the same single report.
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
         // The source exists under the part before the NUL, so a name cut there would let this
         // copy succeed.
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(exists(s.path("target")));
     }},
    {"copyFile to such a name", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::copyFile(s.source(), s.path("target") + nul); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         // The shortened name is the one to look at: a call that stopped at the NUL would have
         // created the target there.
         EXPECT_FALSE(exists(s.path("target")));
     }},
    {"moveFile from such a name", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::moveFile(s.source() + nul, s.path("target")); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(exists(s.path("target")));
         // The shortened name is that of a real file, which a careless move would have taken away.
         EXPECT_TRUE(exists(s.source()));
     }},
    {"moveFile to such a name", [](Scene& s) { return !s.writeSource().empty(); },
     [](Scene& s) { return ostrel::moveFile(s.source(), s.path("target") + nul); },
     [](Scene& s, int r) {
         EXPECT_EQ(r, -1);
         EXPECT_FALSE(exists(s.path("target")));
         // The source is a good one here, so it is the bad target name that has to stop the move
         // before anything is removed.
         EXPECT_TRUE(exists(s.source()));
     }},
    {"loadConfigFile of such a name", [](Scene& s) { return !s.dir.write("main.cfg", "sysop Me\n").empty(); },
     [](Scene& s) {
         // main.cfg exists and is valid, so opened would be true if the name were cut at the NUL.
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
        // A fresh scene for each row: its directory, descriptors and streams go before the next
        // row starts.
        Scene scene;
        // Some rows need rights or system support that may be missing, as for device nodes. Such a
        // row is named in the output and passed over, not counted as a failure.
        if (!row.setup(scene)) {
            std::printf("skipped here: %s\n", row.what);
            continue;
        }
        // A call that waits for ever is a failure: it ends the test program,
        // which no correct call comes near.
        ::alarm(120);
        const int result = row.call(scene);
        ::alarm(0);
        // Runs after the alarm is switched off, so the time limit covers the call alone.
        row.holds(scene, result);
    }
}

// A configuration name, main or included, that is no plain file is refused
// without being opened, since opening is an action of some files: a tape
// rewinds, a writer waiting in a FIFO's open goes on. The main file is not
// opened, with the reason; an include of one is an error. Nothing waits.
TEST(HostileLibrary, ConfigurationNamesThatAreNoPlainFile) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;   // false: not possible here
        int openError;
    } cases[] = {
        {"a FIFO without a writer", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, EINVAL},
        {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, EISDIR},
        {"a socket", [](const std::string& p) { return ::mknod(p.c_str(), S_IFSOCK | 0600, 0) == 0; }, EINVAL},
        // A null device of our own: opens of the system's own are not ours to count.
        {"a device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         EINVAL},
        {"a link to a FIFO",
         [](const std::string& p) {
             if (::mkfifo((p + ".fifo").c_str(), 0600) != 0) return false;
             fs::create_symlink(p + ".fifo", p);
             return true;
         },
         EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir.str() + "/node";
        if (!c.make(name)) {
            std::printf("skipped here: %s\n", c.what);
            continue;
        }
        // What the link names is what must stay unopened.
        const std::string opened = fs::is_symlink(fs::symlink_status(name)) ? name + ".fifo" : name;
        ::alarm(120);   // a load that waits ends the test program
        ostrel::LoadResult main;
        const int mainOpens = opensDuring(opened, [&] { main = ostrel::loadConfigFile(name, nullptr, nullptr); });
        CapturedStreams streams;
        ostrel::LoadResult including;
        const int includeOpens = opensDuring(opened, [&] {
            including = ostrel::loadConfigText("include " + name + "\n", "config", streams.out, streams.err);
        });
        ::alarm(0);
        streams.finish();
        EXPECT_FALSE(main.opened);
        EXPECT_FALSE(main.config);
        EXPECT_EQ(main.openError, c.openError) << std::strerror(main.openError);
        EXPECT_TRUE(including.wasError);
        EXPECT_EQ(streams.outText, "Error 1 (line 1): include " + name + "\n");
        EXPECT_EQ(mainOpens, 0);
        EXPECT_EQ(includeOpens, 0);
    }
}

// Memory may run out at any allocation of a load: each one in turn fails.
// Whatever was printed before is the start of what the whole load prints,
// then comes the report, and nothing is thrown or leaked.
TEST(HostileLibrary, EveryAllocationOfALoadMayFail) {
    TempDir dir;
    // The included file defines a link and an area that uses it, and has an unknown line, so
    // allocations made while reading an include are among those that fail.
    const std::string included =
        dir.write("inc.cfg", "link Down\naka 2:5020/3\npassword secret\nbogus line\nfilearea F f 2:5020/3\n");
    // A broad mix of statements, so that many different parts of the loader allocate. The last
    // line is an error, which puts messages into the output that is compared below.
    const std::string text = "sysop Me\naddress 2:5020/1\naddress 2:5020/1.1@fidonet\nlink Up\naka 2:5020/2\n"
                             "pack zip zip -a $a $f\npacker zip\nunpack \"unzip $a\" 0 504b0304\n"
                             "echoarea FOO foo -b Squish -p 14 -d \"Foo area\" 2:5020/2 -r\nlocalarea LOC loc\n"
                             "netmailarea NET net\nbbsarea B b\nroute crash 2:5020/2 2:*\n"
                             "remap Sysop,0:345/7,2:345/6\ncarbonto Me\ncarbonarea FOO\ninbound " +
                             dir.str() + "\ninclude " + included + "\nname\n";
    const std::string mainFile = dir.write("main.cfg", text);
    // The same configuration through both entry points. The functions refer to the local strings,
    // which live until the end of the test.
    const std::function<ostrel::LoadResult(FILE*, FILE*)> loads[] = {
        [&](FILE* out, FILE* err) { return ostrel::loadConfigText(text, "main.cfg", out, err); },
        [&](FILE* out, FILE* err) { return ostrel::loadConfigFile(mainFile, out, err); },
    };
    for (const auto& load : loads) {
        CapturedStreams whole;
        // One load with memory to spare comes first and gives the output against which the failed
        // ones are measured.
        const ostrel::LoadResult complete = load(whole.out, whole.err);
        whole.finish();
        ASSERT_TRUE(complete.config);
        // Link Up is in the main text and Down in the included file, so a count of 2 shows that
        // the include was read.
        ASSERT_EQ(complete.config->linkCount, 2u);
        // With an empty reference the comparison of beginnings below would prove very little.
        ASSERT_NE(whole.outText, "");
        long failAt = 0;
        // The loop has no end of its own: it moves the failure one allocation further each time
        // and stops at the first load that completes without meeting it.
        for (;; ++failAt) {
            CapturedStreams streams;
            ostrel::LoadResult result;
            // The first flag needs a start value because it is set only in the handler; the second
            // is assigned below whether or not the load threw.
            bool threw = false, failed;
            {
                // Made after the streams and destroyed before they are finished, so that the
                // failure hits the load and not the test's own work.
                FailingAllocation failing(failAt);
                try {
                    result = load(streams.out, streams.err);
                } catch (...) {
                    // Caught here and noted, because reporting it needs memory and has to wait
                    // until the block is left.
                    threw = true;
                }
                failed = failing.failed();
            }
            streams.finish();
            EXPECT_FALSE(threw) << failAt;
            // The point of failure lies beyond the last allocation, so this load is complete and
            // the walk is over. The check for exceptions above still covers it.
            if (!failed) break;
            EXPECT_TRUE(result.outOfMemory) << failAt;
            EXPECT_TRUE(result.wasError) << failAt;
            EXPECT_FALSE(result.config) << failAt;
            // One report and nothing else: the error stream holds no half message from the
            // statement being read when memory ran out.
            EXPECT_EQ(streams.errText, "Out of memory!\n") << failAt;
            // A load that fails early may have printed nothing, which also passes as a beginning.
            // Text that the whole load does not print at that place would fail.
            EXPECT_TRUE(whole.outText.starts_with(streams.outText)) << failAt;
        }
        // Guards the loop itself: if no allocation were ever made to fail, it would end at 0 with
        // each check passed.
        EXPECT_GT(failAt, 20);   // the walk met the load's allocations
    }
}

}  // namespace
