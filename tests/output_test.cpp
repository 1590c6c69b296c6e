// SPDX-License-Identifier: MIT
// How the programs produce their files: the atomic replacement with its
// permission bits and failures, the defaults copy, and the three converter
// programs run on fixture scenarios and on outputs they cannot write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "defaults.h"
#include "output.h"
#include "output_platform.h"
#include "support/load.h"

using namespace ostrel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

struct UmaskGuard {
    mode_t saved;
    explicit UmaskGuard(mode_t mask) : saved(::umask(mask)) {}
    ~UmaskGuard() { ::umask(saved); }
};

// A sink with a small buffer, so that every way of adding text meets a full
// buffer: pieces longer than the buffer, runs of one byte, room reserved
// beyond the buffer's size.
class SmallSink final : public TextSink {
public:
    SmallSink() : TextSink(8) {}
    ~SmallSink() override { flush(); }
    std::string text;

private:
    void take(const char* data, size_t size) override { text.append(data, size); }
};

TEST(TextSink, EveryWayOfAddingKeepsTheOrderOfTheBytes) {
    SmallSink sink;
    std::string expected;
    for (int round = 0; round < 3; ++round) {
        sink += "abc";
        sink.append(std::string(20, 'L'));
        sink += '!';
        sink.append(13, '-');
        appendNumber(sink, -1234567890123LL);
        appendNumber(sink, static_cast<uint8_t>(7));
        const std::string big(40, 'R');
        char* at = sink.reserve(big.size());
        std::memcpy(at, big.data(), big.size());
        sink.commit(at + big.size());
        expected += "abc" + std::string(20, 'L') + "!" + std::string(13, '-') + "-12345678901237" + big;
    }
    Address address;
    address.zone = 4294967295u;
    address.net = 0;
    address.node = 10;
    address.point = 99;
    appendAddress(sink, &address);
    appendAddress(sink, nullptr);
    expected += "4294967295:0/10.990:0/0.0";
    sink.flush();
    EXPECT_EQ(sink.text, expected);
}

// A writer that runs out of memory leaves the string as it was when the
// exception passed: the sink appends nothing more on its way out, where a
// second failure would end the process.
TEST(TextSink, AStringSinkAppendsNothingWhileAnExceptionPasses) {
    std::string out;
    try {
        StringSink sink(out);
        sink += "kept in the buffer";
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(out, "");
    {
        StringSink sink(out);
        sink += "flushed when it goes";
    }
    EXPECT_EQ(out, "flushed when it goes");
}

// Standard error through its buffer: every byte reaches the descriptor, in
// order, whether the stretch ends, the process exits or a signal ends it;
// a piece larger than the buffer included.
TEST(BufferedStandardError, NothingIsLostHoweverTheProcessEnds) {
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        expected += "message " + std::to_string(i) + "\n";
        if (i == 2500) expected += std::string(100000, 'x') + "\n";
    }
    for (const std::string end : {"end", "exit", "signal"}) {
        SCOPED_TRACE(end);
        TempDir dir;
        const std::string file = dir.str() + "/err";
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 2) != 2) ::_exit(125);
            ::signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            FILE* errors = outputplatform::beginBufferedStandardError();
            for (int i = 0; i < 5000; ++i) {
                std::fprintf(errors, "message %d\n", i);
                if (i == 2500) std::fputs((std::string(100000, 'x') + "\n").c_str(), errors);
            }
            if (end == "signal") ::raise(SIGTERM);
            if (end == "exit") std::exit(3);
            outputplatform::endBufferedStandardError();
            std::fputs("after\n", stderr);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (end == "signal") EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (end == "exit" ? 3 : 0)) << status;
        EXPECT_EQ(readFile(file), expected + (end == "end" ? "after\n" : ""));
    }
}

TEST(OutputFile, NewFileGetsTheUmaskModeOrTheAskedOne) {
    struct Case {
        std::optional<unsigned> newFileMode;
        mode_t mask;
        unsigned mode;
    } cases[] = {{std::nullopt, 022, 0644}, {std::nullopt, 027, 0640}, {0600u, 022, 0600}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.str() + "/out.cfg";
        UmaskGuard guard(c.mask);
        OutputResult result = writeOutputFile(target, "new\n", c.newFileMode);
        ASSERT_TRUE(result.ok()) << std::strerror(result.errorNumber);
        EXPECT_EQ(readFile(target), "new\n");
        EXPECT_EQ(modeOf(target), c.mode) << std::oct << c.mask;
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"out.cfg"});
    }
}

TEST(OutputFile, ReplacesAnExistingFileKeepingItsMode) {
    for (const std::string& content : {std::string("replaced\n"), std::string()}) {
        TempDir dir;
        const std::string target = dir.write("out.cfg", "a longer old content\n");
        ::chmod(target.c_str(), 0751);
        // A mode for new files does not apply to an existing one.
        ASSERT_TRUE(writeOutputFile(target, content, 0600u).ok());
        EXPECT_EQ(readFile(target), content);
        EXPECT_EQ(modeOf(target), 0751u);
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"out.cfg"});
    }
}

TEST(OutputFile, FailureLeavesEverythingAsItWas) {
    TempDir dir;
    dir.write("old.cfg", "old\n");
    fs::create_directory(dir.path() / "adir");
    struct Case {
        std::string target;
        OutputFailure failure;
        int errorNumber;
    } cases[] = {
        {dir.str() + "/missing/out.cfg", OutputFailure::Create, ENOENT},
        // The final rename cannot put a file in a directory's place.
        {dir.str() + "/adir", OutputFailure::Write, EISDIR},
    };
    for (const Case& c : cases) {
        OutputResult result = writeOutputFile(c.target, "new\n");
        EXPECT_EQ(result.failure, c.failure) << c.target;
        EXPECT_EQ(result.errorNumber, c.errorNumber) << std::strerror(result.errorNumber);
        EXPECT_EQ(directoryEntries(dir.path()), (std::vector<std::string>{"adir", "old.cfg"}));
        EXPECT_TRUE(fs::is_empty(dir.path() / "adir"));
        EXPECT_EQ(readFile(dir.str() + "/old.cfg"), "old\n");
    }
}

TEST(OutputFile, SymbolicLinkStaysALink) {
    TempDir dir;
    const std::string real = dir.write("dotfiles/golded.cfg", "old\n");
    const std::string link = dir.str() + "/golded.cfg";
    fs::create_symlink(real, link);
    ASSERT_TRUE(writeOutputFile(link, "new\n").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "new\n");
    EXPECT_EQ(directoryEntries(dir.path() / "dotfiles"), std::vector<std::string>{"golded.cfg"});
}

// A device or a pipe cannot be replaced by a file: the text goes into it.
// The devices are made here, so that a fault cannot replace the system's own.
TEST(OutputFile, DevicesAndPipesAreWrittenInPlace) {
    TempDir dir;
    const std::string null = dir.str() + "/null", full = dir.str() + "/full", pipe = dir.str() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const bool devices = ::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                         ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    auto isCharacterDevice = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    };
    if (devices) {
        EXPECT_TRUE(writeOutputFile(null, "new\n").ok());
        const OutputResult result = writeOutputFile(full, "new\n");
        EXPECT_EQ(result.failure, OutputFailure::Write);
        EXPECT_EQ(result.errorNumber, ENOSPC);
        EXPECT_TRUE(isCharacterDevice(null));
        EXPECT_TRUE(isCharacterDevice(full));
    }

    // No reader: a failure at once, not a wait.
    const OutputResult alone = writeOutputFile(pipe, "new\n");
    EXPECT_EQ(alone.failure, OutputFailure::Create);
    EXPECT_EQ(alone.errorNumber, ENXIO);
    // With a reader the text arrives whole.
    RunResult reader;
    std::thread readerThread([&] { reader = run("cat " + shellQuote(pipe)); });
    OutputResult sent;
    for (int attempt = 0; attempt < 500; ++attempt) {
        sent = writeOutputFile(pipe, std::string(100000, 'x') + "\n");
        if (sent.failure != OutputFailure::Create) break;
        ::usleep(10000);   // until the reader has opened the pipe
    }
    readerThread.join();
    EXPECT_TRUE(sent.ok());
    EXPECT_EQ(reader.out, std::string(100000, 'x') + "\n");
    EXPECT_TRUE(fs::is_fifo(pipe));
    if (!devices) GTEST_SKIP() << "no device nodes can be made here; only the pipe was tested";
}

TEST(OutputFile, WriteProtectedFileIsNotReplaced) {
    TempDir dir;
    const std::string target = dir.write("out.cfg", "protected\n");
    ::chmod(dir.str().c_str(), 0777);
    ::chmod(target.c_str(), 0444);
    ::chown(target.c_str(), 65534, 65534);
    // As an ordinary user: root may write anything.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!becomeAnotherUser()) ::_exit(126);
        OutputResult result = writeOutputFile(target, "new\n");
        ::_exit(result.failure == OutputFailure::Create && result.errorNumber == EACCES ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(target), "protected\n");
    EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"out.cfg"});
}

// One may write into a directory one may not list: the file is made there,
// and only the directory's sync is left out.
TEST(OutputFile, DirectoryThatMayNotBeListed) {
    TempDir dir;
    ::chmod(dir.str().c_str(), 0755);
    const std::string drop = dir.str() + "/drop";
    ASSERT_EQ(::mkdir(drop.c_str(), 0700), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(drop.c_str(), 65534, 65534), 0);
    }
    ::chmod(drop.c_str(), 0300);
    // As an ordinary user: root may list anything.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!becomeAnotherUser()) ::_exit(126);
        const OutputResult result = writeOutputFile(drop + "/out.cfg", "new\n");
        ::_exit(result.ok() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::chmod(drop.c_str(), 0700);
    EXPECT_EQ(readFile(drop + "/out.cfg"), "new\n");
    EXPECT_EQ(directoryEntries(drop), std::vector<std::string>{"out.cfg"});
}

// "Could not write" for every failure; the copy's own report only when the
// content came from a defaults file and the file could not be created.
TEST(ProgramOutput, MessagesPerFailure) {
    TempDir dir;
    fs::create_directory(dir.path() / "adir");
    const std::string missing = dir.str() + "/missing/out.cfg";
    const std::string directory = dir.str() + "/adir";
    struct Case {
        std::string target;
        bool fromDefaults;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {dir.str() + "/out.cfg", true, 0, "", ""},
        {missing, false, 1, "Could not write " + missing + "\n", ""},
        {missing, true, 1, "Could not write " + missing + "\n", "Can't create dest. file!: No such file or directory\n"},
        {directory, true, 1, "Could not write " + directory + "\n", ""},
    };
    for (const Case& c : cases) {
        CapturedStreams streams;
        OutputOptions options;
        options.fromDefaults = c.fromDefaults;
        EXPECT_EQ(writeProgramOutput(c.target, "x\n", options, streams.out, streams.err), c.exitCode);
        streams.finish();
        EXPECT_EQ(streams.outText, c.out);
        EXPECT_EQ(streams.errText, c.err);
    }
}

TEST(DefaultsFile, CopiedByteForByteAfterWhatIsThere) {
    TempDir dir;
    std::string bytes = "; defaults\r\n\tTab\0Nul\xff\n";
    bytes += std::string(5000, 'x') + "\nno line feed at the end";
    const std::string name = dir.write("default.cfg", bytes);
    std::string content = "start\n";
    CapturedStreams streams;
    EXPECT_EQ(copyDefaultsFile(name, content, streams.err), 0);
    streams.finish();
    EXPECT_EQ(content, "start\n" + bytes);
    EXPECT_EQ(streams.errText, "");
}

// A directory or a FIFO is refused without being opened: a writer waiting
// in the FIFO's open would go on.
TEST(DefaultsFile, UnreadableFileIsReportedAndAddsNothing) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.str() + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::string err;
    } cases[] = {
        {dir.str() + "/missing.cfg", "Orig. file not found!: No such file or directory\n"},
        {dir.str(), "Orig. file not found!: Is a directory\n"},
        {dir.str() + "/fifo", "Orig. file not found!: Invalid argument\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = "start\n";
        CapturedStreams streams;
        int copied = 0;
        const int opens = opensDuring(c.name, [&] { copied = copyDefaultsFile(c.name, content, streams.err); });
        EXPECT_EQ(copied, -1);
        EXPECT_LE(opens, 0);   // -1: nothing there to watch
        streams.finish();
        EXPECT_EQ(content, "start\n");
        EXPECT_EQ(streams.errText, c.err);
    }
}

// ---------------------------------------------------------------- programs

std::string programPath(const std::string& program) {
    if (program == "golded") return OSTREL2GOLDED_PATH;
    if (program == "squish") return OSTREL2SQUISH_PATH;
    return OSTREL2MSGED_PATH;
}

// `path` runs another copy of the program than the build tree's.
std::string commandLine(const TempDir& dir, const std::string& program, const std::string& arguments,
                        const std::string& path = "") {
    return "cd " + shellQuote(dir.str()) + " && OSTREL=" + shellQuote(dir.str() + "/config") + " " +
           shellQuote(path.empty() ? programPath(program) : path) + " " + arguments;
}

std::string fileOrEmpty(const fs::path& path) { return fs::exists(path) ? readFile(path.string()) : ""; }

// Each scenario directory holds the configuration ("config"), the files the
// program finds beside it (a defaults file, an old output), what it must print
// ("expected.stdout", "expected.stderr") and, when the output must exist
// afterwards, its bytes ("expected.out"). Nothing else may be left behind.
TEST(Programs, FixtureScenarios) {
    struct Case {
        const char* scenario;
        const char* program;
        const char* arguments;
        int exitCode;
        const char* output;
    } cases[] = {
        {"golded-complete", "golded", "out.cfg", 0, "out.cfg"},
        {"golded-areas-defaults", "golded", "-A out.cfg default.cfg", 0, "out.cfg"},
        {"golded-defaults-missing", "golded", "out.cfg missing.cfg", 1, "out.cfg"},
        {"golded-config-error", "golded", "out.cfg", 1, "out.cfg"},
        {"golded-lone-a", "golded", "-a", 1, "-a"},
        {"golded-usage", "golded", "", 1, "out.cfg"},
        {"squish-complete", "squish", "squish.cfg default.cfg extra words", 0, "squish.cfg"},
        {"squish-dash-a", "squish", "-a", 0, "-a"},
        {"squish-defaults-missing", "squish", "squish.cfg missing.cfg", 1, "squish.cfg"},
        {"squish-usage", "squish", "", 1, "squish.cfg"},
        {"msged-complete", "msged", "msged.cfg ignored", 0, "msged.cfg"},
        {"msged-usage", "msged", "", 1, "msged.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const fs::path fixture = fs::path(FIXTURES_DIR) / c.scenario;
        TempDir dir;
        fs::copy(fixture, dir.path(), fs::copy_options::recursive);
        std::vector<std::string> expectedEntries = directoryEntries(dir.path());
        const bool outputExpected = fs::exists(fixture / "expected.out");
        if (outputExpected && !fs::exists(fixture / c.output)) expectedEntries.push_back(c.output);
        std::sort(expectedEntries.begin(), expectedEntries.end());

        RunResult r = run(commandLine(dir, c.program, c.arguments));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, fileOrEmpty(fixture / "expected.stdout"));
        EXPECT_EQ(r.err, fileOrEmpty(fixture / "expected.stderr"));
        EXPECT_EQ(directoryEntries(dir.path()), expectedEntries);
        if (outputExpected) {
            EXPECT_EQ(readFile((dir.path() / c.output).string()), readFile((fixture / "expected.out").string()));
        }
    }
}

// Runs a command line as a user who cannot write into root's directories when
// the tests run as root (root ignores permission bits).
RunResult runUnprivileged(const std::string& commandLine) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!becomeAnotherUser()) ::_exit(126);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    RunResult result;
    // The outputs are a few lines, far below a pipe's buffer: reading one
    // stream after the other cannot block the child.
    for (auto [fd, text] : {std::pair{outPipe[0], &result.out}, std::pair{errPipe[0], &result.err}}) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
        ::close(fd);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

struct FailureCase {
    const char* program;
    const char* arguments;   // the output is out/out.cfg
    const char* err;         // standard error when the file cannot be created
};
const FailureCase failureCases[] = {
    {"golded", "out/out.cfg", ""},
    {"golded", "-a out/out.cfg default.cfg", "Can't create dest. file!: Permission denied\n"},
    {"squish", "out/out.cfg default.cfg", "Can't create dest. file!: Permission denied\n"},
    {"squish", "out/out.cfg", ""},
    {"msged", "out/out.cfg", ""},
};

// A configuration of `areas` echo areas, about 60 bytes of output each.
std::string configWithAreas(int areas) {
    std::string text = "sysop John Doe\naddress 2:345/6\n";
    for (int i = 0; i < areas; ++i)
        text += "echoarea AREA." + std::to_string(i) + " /var/spool/mail/area" + std::to_string(i) + " -b Squish\n";
    return text;
}

void prepare(const TempDir& dir, int areas = 10) {
    dir.write("config", configWithAreas(areas));
    dir.write("default.cfg", "; defaults\n");
    dir.write("out/out.cfg", "old output\n");
    ::chmod(dir.str().c_str(), 0755);
    ::chmod((dir.str() + "/config").c_str(), 0644);
    ::chmod((dir.str() + "/default.cfg").c_str(), 0644);
}

void expectOldOutputIntact(const TempDir& dir) {
    EXPECT_EQ(directoryEntries(dir.path() / "out"), std::vector<std::string>{"out.cfg"});
    EXPECT_EQ(readFile(dir.str() + "/out/out.cfg"), "old output\n");
}

TEST(Programs, UnwritableOutputDirectoryLeavesOldOutput) {
    for (const FailureCase& c : failureCases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        TempDir dir;
        prepare(dir);
        ::chmod((dir.str() + "/out").c_str(), 0555);
        std::string whyNot;
        const std::optional<std::string> program = programForAnotherUser(dir, programPath(c.program), whyNot);
        if (!program) GTEST_SKIP() << whyNot;
        RunResult r = runUnprivileged(commandLine(dir, c.program, c.arguments, *program));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("Generating Config-file out/out.cfg\nCould not write out/out.cfg\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, c.err);
        expectOldOutputIntact(dir);
    }
}

// Under a limit of one block (512 or 1024 bytes, as the shell counts). With
// 40 areas the whole output still fits the stream's buffer, so only the
// flush at the close fails; with 500 areas a write itself fails. The ignored
// signal lets the write fail instead of killing the program.
TEST(Programs, FileSizeLimitLeavesOldOutput) {
    for (int areas : {40, 500}) {
        for (const FailureCase& c : failureCases) {
            SCOPED_TRACE(std::string(c.program) + " " + c.arguments + ", areas " + std::to_string(areas));
            TempDir dir;
            prepare(dir, areas);
            RunResult r = run("trap '' XFSZ; ulimit -f 1 && " + commandLine(dir, c.program, c.arguments));
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.out.find("Generating Config-file out/out.cfg\nCould not write out/out.cfg\n"), std::string::npos)
                << r.out;
            EXPECT_EQ(r.err, "");
            expectOldOutputIntact(dir);
        }
    }
}

// The programs do not rely on the caller to ignore the signal of the file
// size limit: without it they still report the failure and clean up.
TEST(Programs, FileSizeLimitWithoutIgnoredSignal) {
    for (const char* program : {"golded", "squish", "msged"}) {
        SCOPED_TRACE(program);
        TempDir dir;
        prepare(dir, 500);
        RunResult r = run("ulimit -f 1 && " + commandLine(dir, program, "out/out.cfg"));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("Could not write out/out.cfg\n"), std::string::npos) << r.out;
        expectOldOutputIntact(dir);
    }
}

}  // namespace
