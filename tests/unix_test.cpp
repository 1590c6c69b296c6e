// SPDX-License-Identifier: MIT
// Where the programs meet the system around them: an output that is an open
// descriptor, links, signals, pipes and file size limits, long names, the
// mode of a file of passwords, and every step of replacing a file failing in
// turn. The programs run as a shell would start them, with the descriptors,
// limits and signals of each case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/load.h"

using namespace testing_support;
namespace fs = std::filesystem;

extern char** environ;

namespace {

struct Program {
    const char* path;
    const char* faultsPath;   // the test build with the switches of output_posix.cpp
    const char* banner;
};
const Program golded{OSTREL2GOLDED_PATH, OSTREL2GOLDED_FAULTS_PATH, "ostrel2golded\n------------\n"};
const Program squish{OSTREL2SQUISH_PATH, OSTREL2SQUISH_FAULTS_PATH, "ostrel2squish\n------------\n"};
const Program msged{OSTREL2MSGED_PATH, OSTREL2MSGED_FAULTS_PATH, "ostrel2msged\n-----------\n"};
const Program json{OSTREL2JSON_PATH, OSTREL2JSON_FAULTS_PATH, "ostrel2json\n-----------\n"};

std::string head(const Program& program, const std::string& target) {
    return std::string(program.banner) + "Generating Config-file " + target + "\n";
}

// What the program's descriptors are when it starts. Every other descriptor
// is closed; standard output and error are otherwise captured in files.
struct Redirect {
    enum Kind { Append, Truncate, Read, Pipe, PipeWithoutReader } kind;
    int descriptor;
    std::string file = {};   // below the scene's directory
};

// The scene a program runs in: its directory, and descriptors the test
// holds on to while the program runs.
struct Scene {
    TempDir dir;
    std::vector<int> held;
    std::vector<pid_t> children;   // processes of the test's own, ended with the scene
    std::string path(const std::string& relative) const { return dir.str() + "/" + relative; }
    void file(const std::string& relative, const std::string& content, unsigned mode = 0644) const {
        dir.write(relative, content);
        ::chmod(path(relative).c_str(), mode);
    }
    void link(const std::string& relative, const std::string& target) const {
        fs::create_directories(fs::path(path(relative)).parent_path());
        fs::create_symlink(target, path(relative));
    }
    ~Scene() {
        for (int fd : held) ::close(fd);
        for (pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
};

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;   // besides OSTREL=config
    std::vector<Redirect> redirects;
    std::optional<rlim_t> fileSizeLimit;
    std::optional<rlim_t> openFileLimit;
};

struct Ended {
    std::string how;   // "exit <code>" or "signal <number>"
    std::string out;   // standard output, when it was captured
    std::string err;
};

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Starts a program in the scene's directory; `meanwhile` runs while it
// does, with its process id.
Ended runInScene(const Scene& scene, const Launch& launch, const std::function<void(pid_t)>& meanwhile = {}) {
    TempDir side;
    const std::string outFile = side.str() + "/stdout", errFile = side.str() + "/stderr";
    std::vector<Redirect> redirects = {
        {Redirect::Read, 0, "/dev/null"}, {Redirect::Truncate, 1, outFile}, {Redirect::Truncate, 2, errFile}};
    for (const Redirect& r : launch.redirects) {
        std::erase_if(redirects, [&](const Redirect& d) { return d.descriptor == r.descriptor; });
        redirects.push_back(r);
    }
    int pipeEnds[2] = {-1, -1};
    for (const Redirect& r : redirects) {
        if ((r.kind == Redirect::Pipe || r.kind == Redirect::PipeWithoutReader) && ::pipe(pipeEnds) != 0)
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
        // A pipe without a reader: its reading end is gone before the program
        // starts, so that no write of the program can come before it goes.
        if (r.kind == Redirect::PipeWithoutReader && pipeEnds[0] >= 0) {
            ::close(pipeEnds[0]);
            pipeEnds[0] = -1;
        }
    }

    // Everything the child needs is made before it is forked.
    std::vector<std::string> argumentTexts = {launch.program};
    argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environmentTexts = {"OSTREL=config"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "OSTREL", 6) != 0) environmentTexts.push_back(*e);
    environmentTexts.insert(environmentTexts.end(), launch.environment.begin(), launch.environment.end());
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& t : texts) list.push_back(t.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(argumentTexts), envp = pointers(environmentTexts);
    std::vector<std::string> redirectPaths;
    for (const Redirect& r : redirects)
        redirectPaths.push_back(r.file.empty() || r.file[0] == '/' ? r.file : scene.path(r.file));

    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != pipeEnds[0] && fd != pipeEnds[1]) ::close(fd);
        for (size_t i = 0; i < redirects.size(); ++i) {
            const Redirect& r = redirects[i];
            int fd = -1;
            switch (r.kind) {
            case Redirect::Append: fd = ::open(redirectPaths[i].c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644); break;
            case Redirect::Truncate: fd = ::open(redirectPaths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
            case Redirect::Read: fd = ::open(redirectPaths[i].c_str(), O_RDONLY); break;
            case Redirect::Pipe:
            case Redirect::PipeWithoutReader: fd = ::dup(pipeEnds[1]); break;
            }
            if (fd != r.descriptor) {
                if (fd < 0 || ::dup2(fd, r.descriptor) < 0) ::_exit(125);
                ::close(fd);
            }
        }
        for (int end : pipeEnds)
            if (end >= 0) ::close(end);
        // A test runner may have ignored or blocked some of these.
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::umask(022);
        for (auto [resource, limit] : {std::pair{RLIMIT_FSIZE, launch.fileSizeLimit},
                                       std::pair{RLIMIT_NOFILE, launch.openFileLimit}}) {
            if (!limit) continue;
            const rlimit value{*limit, *limit};
            if (::setrlimit(resource, &value) != 0) ::_exit(125);
        }
        if (::chdir(scene.dir.str().c_str()) != 0) ::_exit(125);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    Ended ended;
    const bool readsPipe = std::any_of(redirects.begin(), redirects.end(),
                                       [](const Redirect& r) { return r.kind == Redirect::Pipe; });
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    if (meanwhile) meanwhile(pid);
    if (readsPipe) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) ended.out.append(buffer, static_cast<size_t>(n));
        ::close(pipeEnds[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ended.how = describe(status);
    if (!readsPipe) ended.out = fs::exists(outFile) ? readFile(outFile) : "";
    ended.err = fs::exists(errFile) ? readFile(errFile) : "";
    return ended;
}

// The scene afterwards, "config" aside: each file with its bytes, each link
// with its target.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        if (name == "config") continue;
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (fs::is_directory(status)) entries[name] = "<directory>";
        else if (fs::is_fifo(status)) entries[name] = "<fifo>";
        else entries[name] = readFile(entry.path().string());
    }
    return entries;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

// Whether a temporary file of the output is anywhere below the directory.
bool holdsTemporaryFile(const fs::path& dir) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().find(".tmp-") != std::string::npos) return true;
    return false;
}

// Whether the process has ended; it is left for runInScene to collect.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits until the program's temporary file exists (the program waits in the
// step OSTREL_STALL_STEP names), never less. A program that waits without
// one is a failure, found long after any machine would have made it.
bool awaitTemporaryFile(const fs::path& dir, pid_t pid) {
    for (int waited = 0; !holdsTemporaryFile(dir); ++waited) {
        if (hasEnded(pid)) {
            ADD_FAILURE() << "the program ended before its temporary file appeared";
            return false;
        }
        if (waited == 120000) {
            ADD_FAILURE() << "no temporary file in two minutes";
            ::kill(pid, SIGKILL);
            return false;
        }
        ::usleep(1000);
    }
    return true;
}

// Sends `sig` once the program's temporary file exists, never before.
std::function<void(pid_t)> signalOnceTemporaryFileExists(const fs::path& dir, int sig) {
    return [dir, sig](pid_t pid) {
        if (awaitTemporaryFile(dir, pid)) ::kill(pid, sig);
    };
}

// Waits until the program has ended, which it does long before two minutes
// on any machine: a program that waits for ever is a failure, and is ended.
bool awaitEnd(pid_t pid) {
    for (int waited = 0; !hasEnded(pid); ++waited) {
        if (waited == 120000) {
            ADD_FAILURE() << "the program still runs after two minutes";
            ::kill(pid, SIGKILL);
            return false;
        }
        ::usleep(1000);
    }
    return true;
}

// The process's state as the system shows it ('R' running, 'S' asleep...).
char processState(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// Makes the FIFO `relative` and a process of the test that waits in its open
// of it for writing, which only an open for reading ends; the process then
// ends at once. Made to wait before the program starts, as far as the
// system shows that.
void fifoWithWaitingWriter(Scene& s, const std::string& relative) {
    const std::string path = s.path(relative);
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
    const pid_t writer = ::fork();
    if (writer == 0) ::_exit(::open(path.c_str(), O_WRONLY) >= 0 ? 0 : 1);
    if (writer < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return;
    }
    s.children.push_back(writer);
    for (int waited = 0; waited < 10000 && processState(writer) != 'S'; ++waited) ::usleep(1000);
}

// Once the program has ended, the writer that fifoWithWaitingWriter started
// must still be waiting: the program did not open the FIFO, now named
// `relative`. A writer that was let go is running or has ended; one that
// runs is followed until it either waits (it had not come to its open yet)
// or ends. The test's own open for reading then lets it go.
std::function<void(Scene&, pid_t)> writerStillWaits(const std::string& relative) {
    return [relative](Scene& s, pid_t pid) {
        if (!awaitEnd(pid) || s.children.empty()) return;
        const pid_t writer = s.children.back();
        char state = processState(writer);
        for (int waited = 0; state != 'S' && state != 'Z' && state != 'X' && waited < 120000; ++waited) {
            ::usleep(1000);
            state = processState(writer);
        }
        EXPECT_EQ(state, 'S') << "the program opened the FIFO, which let its waiting writer go";
        const int reader = ::open(s.path(relative).c_str(), O_RDONLY | O_NONBLOCK);
        if (reader >= 0) s.held.push_back(reader);
    };
}

// The environment of a program in which `with` is swapped in for `name`
// just before the program's open of that name.
std::vector<std::string> swapOnOpen(const std::string& name, const std::string& with,
                                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment = {"LD_PRELOAD=" SWAP_ON_OPEN_PATH, "SWAP_ON_OPEN=" + name,
                                            "SWAP_ON_OPEN_WITH=" + with};
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}
// Where /proc is missing, a name is opened a second time after the look at
// it: the swap comes just before that open.
const std::vector<std::string> withoutProc = {"SWAP_ON_OPEN_NO_PROC=1", "SWAP_ON_OPEN_CALL=2"};
// The loader reads LD_PRELOAD as a list of names, split at blanks and colons.
const std::string swapUnavailable = std::string(SWAP_ON_OPEN_PATH).find_first_of(" :") == std::string::npos
                                        ? ""
                                        : "the preloaded library's path holds a blank or a colon";

// ---------------------------------------------------------------- the table

const std::string config = "sysop Me\naddress 2:345/6\nechoarea FOO /m/foo -b Squish\n";
const std::string squishLines = "EchoArea FOO /m/foo -$ -p2:345/6.0\n";
const std::string goldedLines =
    "username Me\n\nAddress 2:345/6.0\n\nareadef FOO \"FOO\" 0 echo Squish /m/foo 2:345/6.0\n";

// `count` lines the loader reports as unrecognized, after `config`, and
// what it prints for them.
std::string junkLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "junk line " + std::to_string(i) + "\n";
    return text;
}
std::string junkMessages(int count, int firstLine) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Unrecognized line(" + std::to_string(firstLine + i) + "): junk line " + std::to_string(i) + "\n";
    return text;
}
// A configuration whose Squish output is about 60 bytes an area.
std::string manyAreas(int areas) {
    std::string text = "address 2:345/6\n";
    for (int i = 0; i < areas; ++i)
        text += "echoarea AREA." + std::to_string(i) + " /var/spool/mail/area" + std::to_string(i) + " -b Squish\n";
    return text;
}

// A configuration with a password, which ostrel2json -s writes out.
const std::string secretConfig = config + "link Up\naka 2:345/1\npassword secret1\n";

// Once the temporary file exists: renames the directory "out" to "moved",
// makes a new "out", and sends `sig`.
std::function<void(Scene&, pid_t)> moveDirectoryThenSignal(int sig) {
    return [sig](Scene& s, pid_t pid) {
        if (!awaitTemporaryFile(s.dir.path(), pid)) return;
        fs::rename(s.path("out"), s.path("moved"));
        fs::create_directory(s.path("out"));
        ::kill(pid, sig);
    };
}

// What a program writes into a fresh file with this configuration.
std::string freshOutput(const Program& program, const std::vector<std::string>& switches, const std::string& text) {
    Scene scene;
    scene.file("config", text);
    std::vector<std::string> arguments = switches;
    arguments.push_back("fresh");
    Launch launch;
    launch.program = program.path;
    launch.arguments = arguments;
    const Ended ended = runInScene(scene, launch);
    EXPECT_EQ(ended.how, "exit 0") << ended.out;
    return readFile(scene.path("fresh"));
}

struct Row {
    std::string name;
    const Program* program;
    std::vector<std::string> arguments;
    std::function<void(Scene&)> setup = {};
    std::vector<Redirect> redirects = {};
    // Switches of the test build (OSTREL_FAIL_STEP, OSTREL_STALL_STEP);
    // a row that sets any runs the program's test build.
    std::vector<std::string> environment = {};
    int signal = 0;   // sent once the temporary file exists
    std::optional<rlim_t> fileSizeLimit = {};
    std::optional<rlim_t> openFileLimit = {};
    std::string configText = config;
    std::function<void(Scene&, pid_t)> meanwhile = {};
    // False where the sanitizers' own needs spoil the case.
    bool underSanitizers = true;
    std::string unavailable = {};   // why the case cannot be set up here
    // What must hold afterwards.
    std::string ended = "exit 0";
    std::string out = {};
    std::string err = {};
    std::map<std::string, std::string> tree = {};
    std::map<std::string, unsigned> modes = {};
};

std::vector<Row> unixRows() {
    const std::string old = "old output\n";
    const std::string longName244(244, 'n'), longName255(255, 'n');
    const std::string jsonSecrets = freshOutput(json, {"-s"}, config);
    const std::string secretJson = freshOutput(json, {"-s"}, secretConfig);
    std::vector<Row> rows = {
        // An output that is an open descriptor.
        {.name = "/dev/stdout appended where the shell appends",
         .program = &squish, .arguments = {"/dev/stdout"},
         .setup = [](Scene& s) { s.file("cron.log", "earlier run\n"); },
         .redirects = {{Redirect::Append, 1, "cron.log"}},
         .tree = {{"cron.log", "earlier run\n" + head(squish, "/dev/stdout") + squishLines}}},
        {.name = "/dev/fd/1 into a file the shell emptied",
         .program = &golded, .arguments = {"/dev/fd/1"},
         .setup = [](Scene& s) { s.file("golded.cfg", "earlier run\n"); },
         .redirects = {{Redirect::Truncate, 1, "golded.cfg"}},
         .tree = {{"golded.cfg", head(golded, "/dev/fd/1") + goldedLines}}},
        {.name = "/proc/self/fd/1 into a pipe, after the banner",
         .program = &squish, .arguments = {"/proc/self/fd/1"}, .redirects = {{Redirect::Pipe, 1}},
         .out = head(squish, "/proc/self/fd/1") + squishLines},
        {.name = "/dev/stderr appended",
         .program = &squish, .arguments = {"/dev/stderr"},
         .setup = [](Scene& s) { s.file("err.log", "earlier run\n"); },
         .redirects = {{Redirect::Append, 2, "err.log"}},
         .out = head(squish, "/dev/stderr"),
         .tree = {{"err.log", "earlier run\n" + squishLines}}},
        {.name = "a closed descriptor",
         .program = &squish, .arguments = {"/dev/fd/5"},
         .ended = "exit 1", .out = head(squish, "/dev/fd/5") + "Could not write /dev/fd/5\n"},
        {.name = "a closed descriptor, with defaults",
         .program = &golded, .arguments = {"/dev/fd/5", "default.cfg"},
         .setup = [](Scene& s) { s.file("default.cfg", "; defaults\n"); },
         .ended = "exit 1", .out = head(golded, "/dev/fd/5") + "Could not write /dev/fd/5\n",
         .err = "Can't create dest. file!: Bad file descriptor\n",
         .tree = {{"default.cfg", "; defaults\n"}}},
        {.name = "/dev/stdin, open for reading only, leaves its file alone",
         .program = &msged, .arguments = {"/dev/stdin"},
         .setup = [](Scene& s) { s.file("msged.cfg", "earlier run\n"); },
         .redirects = {{Redirect::Read, 0, "msged.cfg"}},
         .ended = "exit 1", .out = head(msged, "/dev/stdin") + "Could not write /dev/stdin\n",
         .tree = {{"msged.cfg", "earlier run\n"}}},

        // Symbolic links stay links, also when they lead nowhere yet.
        {.name = "a dangling link: its target is created",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [](Scene& s) {
             fs::create_directory(s.path("real"));
             s.link("squish.cfg", "real/squish.cfg");
         },
         .out = head(squish, "squish.cfg"),
         .tree = {{"squish.cfg", "-> real/squish.cfg"}, {"real", "<directory>"}, {"real/squish.cfg", squishLines}}},
        // Each relative target counts from its own link's directory.
        {.name = "a chain of relative links, the last one dangling",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [](Scene& s) {
             s.link("squish.cfg", "sub/hop");
             s.link("sub/hop", "../final.cfg");
         },
         .out = head(squish, "squish.cfg"),
         .tree = {{"squish.cfg", "-> sub/hop"}, {"sub", "<directory>"}, {"sub/hop", "-> ../final.cfg"},
                  {"final.cfg", squishLines}}},
        {.name = "a loop of links",
         .program = &squish, .arguments = {"a.cfg"},
         .setup = [](Scene& s) {
             s.link("a.cfg", "b.cfg");
             s.link("b.cfg", "a.cfg");
         },
         .ended = "exit 1", .out = head(squish, "a.cfg") + "Could not write a.cfg\n",
         .tree = {{"a.cfg", "-> b.cfg"}, {"b.cfg", "-> a.cfg"}}},
        {.name = "a link to itself, with defaults",
         .program = &golded, .arguments = {"golded.cfg", "default.cfg"},
         .setup = [](Scene& s) {
             s.file("default.cfg", "; defaults\n");
             s.link("golded.cfg", "golded.cfg");
         },
         .ended = "exit 1", .out = head(golded, "golded.cfg") + "Could not write golded.cfg\n",
         .err = "Can't create dest. file!: Too many levels of symbolic links\n",
         .tree = {{"default.cfg", "; defaults\n"}, {"golded.cfg", "-> golded.cfg"}}},
        {.name = "SIGTERM in a dangling link's directory",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [](Scene& s) {
             fs::create_directory(s.path("sub"));
             s.link("squish.cfg", "sub/squish.cfg");
         },
         .environment = {"OSTREL_STALL_STEP=write"}, .signal = SIGTERM,
         .ended = "signal 15", .out = head(squish, "squish.cfg"),
         .tree = {{"squish.cfg", "-> sub/squish.cfg"}, {"sub", "<directory>"}}},
        {.name = "a link to /dev/stdout",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [](Scene& s) {
             s.file("cron.log", "earlier run\n");
             s.link("squish.cfg", "/dev/stdout");
         },
         .redirects = {{Redirect::Append, 1, "cron.log"}},
         .tree = {{"cron.log", "earlier run\n" + head(squish, "squish.cfg") + squishLines},
                  {"squish.cfg", "-> /dev/stdout"}}},

        // Signals while the temporary file exists: it goes, the old output
        // stays, and the program ends as the signal ends it.
        {.name = "SIGINT while writing",
         .program = &msged, .arguments = {"msged.cfg"},
         .setup = [old](Scene& s) { s.file("msged.cfg", old); },
         .environment = {"OSTREL_STALL_STEP=write"}, .signal = SIGINT,
         .ended = "signal 2", .out = head(msged, "msged.cfg"), .tree = {{"msged.cfg", old}}},
        {.name = "SIGHUP while writing, with defaults",
         .program = &golded, .arguments = {"golded.cfg", "default.cfg"},
         .setup = [old](Scene& s) {
             s.file("golded.cfg", old);
             s.file("default.cfg", "; defaults\n");
         },
         .environment = {"OSTREL_STALL_STEP=write"}, .signal = SIGHUP,
         .ended = "signal 1", .out = head(golded, "golded.cfg"),
         .tree = {{"golded.cfg", old}, {"default.cfg", "; defaults\n"}}},
        {.name = "SIGTERM while the passwords are written",
         .program = &json, .arguments = {"-s", "node.json"},
         .setup = [old](Scene& s) { s.file("node.json", old, 0600); },
         .environment = {"OSTREL_STALL_STEP=write"}, .signal = SIGTERM,
         .ended = "signal 15", .out = head(json, "node.json"), .tree = {{"node.json", old}}},
        // A hub's areas are written in pieces on threads of their own: the
        // signal comes while they write, and the file goes all the same.
        {.name = "SIGTERM while a hub's areas are written in pieces",
         .program = &json, .arguments = {"-s", "node.json"},
         .setup = [old](Scene& s) { s.file("node.json", old, 0600); },
         .environment = {"OSTREL_STALL_STEP=write", "OSTREL_THREADS=4"}, .signal = SIGTERM,
         .configText = manyAreas(12000),
         .ended = "signal 15", .out = head(json, "node.json"), .tree = {{"node.json", old}}},

        // The output's directory renamed, and another put in its place, while
        // the temporary file exists: the clean-up, after a failure or a
        // signal, removes the file where it was made, and a write that goes
        // on ends there too. SIGUSR1 lets the stalled step go on.
        {.name = "the directory renamed during the write, then SIGTERM",
         .program = &json, .arguments = {"-s", "out/node.json"},
         .setup = [old](Scene& s) { s.file("out/node.json", old, 0600); },
         .environment = {"OSTREL_STALL_STEP=write"}, .configText = secretConfig,
         .meanwhile = moveDirectoryThenSignal(SIGTERM),
         .ended = "signal 15", .out = head(json, "out/node.json"),
         .tree = {{"moved", "<directory>"}, {"moved/node.json", old}, {"out", "<directory>"}}},
        {.name = "the directory renamed during the write, then the write fails",
         .program = &json, .arguments = {"-s", "out/node.json"},
         .setup = [old](Scene& s) { s.file("out/node.json", old, 0600); },
         .environment = {"OSTREL_STALL_STEP=write", "OSTREL_FAIL_STEP=write:1"}, .configText = secretConfig,
         .meanwhile = moveDirectoryThenSignal(SIGUSR1),
         .ended = "exit 1", .out = head(json, "out/node.json") + "Could not write out/node.json\n",
         .tree = {{"moved", "<directory>"}, {"moved/node.json", old}, {"out", "<directory>"}}},
        {.name = "the directory renamed during the write, which goes on",
         .program = &json, .arguments = {"-s", "out/node.json"},
         .setup = [old](Scene& s) { s.file("out/node.json", old, 0600); },
         .environment = {"OSTREL_STALL_STEP=write"}, .configText = secretConfig,
         .meanwhile = moveDirectoryThenSignal(SIGUSR1),
         .out = head(json, "out/node.json"),
         .tree = {{"moved", "<directory>"}, {"moved/node.json", secretJson}, {"out", "<directory>"}},
         .modes = {{"moved/node.json", 0600}}},

        // Pipes whose reader is gone, and the limits of the process.
        {.name = "a named pipe whose reader quits",
         .program = &squish, .arguments = {"fifo"},
         .setup = [](Scene& s) {
             ::mkfifo(s.path("fifo").c_str(), 0600);
             s.held.push_back(::open(s.path("fifo").c_str(), O_RDONLY | O_NONBLOCK));
         },
         .configText = manyAreas(40000),
         // The reader takes the first bytes and goes; the program still has
         // more than a pipe holds to write.
         .meanwhile = [](Scene& s, pid_t pid) {
             pollfd reader{s.held[0], POLLIN, 0};
             while (::poll(&reader, 1, 10) == 0 && !hasEnded(pid)) {}
             char byte;
             [[maybe_unused]] const ssize_t taken = ::read(s.held[0], &byte, 1);
             ::close(s.held[0]);
             s.held.clear();
         },
         .ended = "exit 1", .out = head(squish, "fifo") + "Could not write fifo\n", .tree = {{"fifo", "<fifo>"}}},
        {.name = "/dev/stdout is a pipe without a reader",
         .program = &squish, .arguments = {"/dev/stdout"}, .redirects = {{Redirect::PipeWithoutReader, 1}},
         .ended = "exit 1"},
        // "-" leaves standard output to the document, so the report of its
        // failure goes where the banner went.
        {.name = "ostrel2json - into a pipe without a reader",
         .program = &json, .arguments = {"-"}, .redirects = {{Redirect::PipeWithoutReader, 1}},
         .ended = "exit 1", .err = head(json, "-") + "Could not write -\n"},
        {.name = "standard output is a pipe without a reader",
         .program = &squish, .arguments = {"squish.cfg"}, .redirects = {{Redirect::PipeWithoutReader, 1}},
         .configText = config + junkLines(300), .tree = {{"squish.cfg", squishLines}}},
        {.name = "the file size limit reached on the log",
         .program = &squish, .arguments = {"squish.cfg"}, .redirects = {{Redirect::Truncate, 1, "run.log"}},
         .fileSizeLimit = 1000, .configText = config + junkLines(300),
         .tree = {{"squish.cfg", squishLines},
                  {"run.log", (head(squish, "squish.cfg") + junkMessages(300, 4)).substr(0, 1000)}}},
        // The output takes two file handles, its directory's and the file's.
        // (The undefined-behaviour sanitizer's check of a dynamic type opens
        // a pipe of its own, for which five handles leave no room.)
        {.name = "five file handles",
         .program = &msged, .arguments = {"msged.cfg"},
         .setup = [old](Scene& s) { s.file("msged.cfg", old); },
         .openFileLimit = 5, .underSanitizers = false,
         .out = head(msged, "msged.cfg"), .tree = {{"msged.cfg", freshOutput(msged, {}, config)}}},

        // The configuration as editors and shells leave it.
        {.name = "a configuration saved with a byte-order mark",
         .program = &squish, .arguments = {"squish.cfg"}, .configText = "\xEF\xBB\xBF" + config,
         .out = head(squish, "squish.cfg"), .tree = {{"squish.cfg", squishLines}}},
        {.name = "a password statement spoilt by a vertical tab shows no password",
         .program = &squish, .arguments = {"squish.cfg"},
         .configText = config + "link Up\npassword\vsecret1\n",
         .out = head(squish, "squish.cfg") + "Unrecognized line(5): password\v***\n",
         .tree = {{"squish.cfg", squishLines}}},
        // Names swapped for another file just before the program opens them
        // (a preloaded library swaps them there). A FIFO swapped in is
        // refused without being opened, so that a writer waiting in its open
        // waits on; so is the FIFO of a file of defaults.
        {.name = "an included file swapped for a FIFO with a waiting writer",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [](Scene& s) {
             s.file("inc.cfg", "sysop Checked\n");
             fifoWithWaitingWriter(s, "swapped.fifo");
         },
         .environment = swapOnOpen("inc.cfg", "swapped.fifo"), .configText = config + "include inc.cfg\n",
         .meanwhile = writerStillWaits("inc.cfg"), .unavailable = swapUnavailable,
         .ended = "exit 1",
         .out = head(squish, "squish.cfg") + "Error 1 (line 4): include inc.cfg\n" +
                "Please correct above error(s) first!\n",
         .tree = {{"inc.cfg", "<fifo>"}}},
        {.name = "a file of defaults swapped for a FIFO with a waiting writer",
         .program = &golded, .arguments = {"golded.cfg", "default.cfg"},
         .setup = [](Scene& s) {
             s.file("default.cfg", "; defaults\n");
             fifoWithWaitingWriter(s, "swapped.fifo");
         },
         .environment = swapOnOpen("default.cfg", "swapped.fifo"),
         .meanwhile = writerStillWaits("default.cfg"), .unavailable = swapUnavailable,
         .ended = "exit 1", .out = head(golded, "golded.cfg"), .err = "Orig. file not found!: Invalid argument\n",
         .tree = {{"default.cfg", "<fifo>"}}},
        // Where /proc is missing (a chroot) the name is opened once more: a
        // file swapped in before that open is not what was looked at, and is
        // not read. Without a swap, everything reads as ever.
        {.name = "an included file swapped where /proc is missing",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [](Scene& s) {
             s.file("inc.cfg", "sysop Checked\n");
             s.file("swapped.cfg", "bogus swapped line\n");
         },
         .environment = swapOnOpen("inc.cfg", "swapped.cfg", withoutProc), .configText = config + "include inc.cfg\n",
         .unavailable = swapUnavailable,
         .ended = "exit 1",
         .out = head(squish, "squish.cfg") + "Error 1 (line 4): include inc.cfg\n" +
                "Please correct above error(s) first!\n",
         .tree = {{"inc.cfg", "bogus swapped line\n"}}},
        {.name = "a file of defaults swapped where /proc is missing",
         .program = &golded, .arguments = {"golded.cfg", "default.cfg"},
         .setup = [](Scene& s) {
             s.file("default.cfg", "; defaults\n");
             s.file("swapped.cfg", "; swapped\n");
         },
         .environment = swapOnOpen("default.cfg", "swapped.cfg", withoutProc), .unavailable = swapUnavailable,
         .ended = "exit 1", .out = head(golded, "golded.cfg"),
         .err = "Orig. file not found!: Resource temporarily unavailable\n",
         .tree = {{"default.cfg", "; swapped\n"}}},
        {.name = "an include and a file of defaults where /proc is missing",
         .program = &golded, .arguments = {"golded.cfg", "default.cfg"},
         .setup = [](Scene& s) {
             s.file("inc.cfg", "echoarea BAR /m/bar -b Squish\n");
             s.file("default.cfg", "; defaults\n");
         },
         .environment = {"LD_PRELOAD=" SWAP_ON_OPEN_PATH, "SWAP_ON_OPEN_NO_PROC=1"}, .configText = config + "include inc.cfg\n",
         .unavailable = swapUnavailable,
         .out = head(golded, "golded.cfg"),
         .tree = {{"inc.cfg", "echoarea BAR /m/bar -b Squish\n"}, {"default.cfg", "; defaults\n"},
                  {"golded.cfg", "; defaults\n" + goldedLines + "areadef BAR \"BAR\" 0 echo Squish /m/bar 2:345/6.0\n"}}},
        // A directory is checked without a file handle of its own; the
        // output, standard output, needs none either.
        {.name = "an existing inbound with four file handles",
         .program = &squish, .arguments = {"/dev/stdout"},
         .setup = [](Scene& s) { fs::create_directory(s.path("in")); },
         .redirects = {{Redirect::Truncate, 1, "squish.log"}},
         .openFileLimit = 4, .configText = config + "inbound in\n", .underSanitizers = false,
         .tree = {{"in", "<directory>"}, {"squish.log", head(squish, "/dev/stdout") + squishLines}}},

        // Names as long as the file system allows.
        {.name = "a name of 244 bytes",
         .program = &squish, .arguments = {longName244}, .out = head(squish, longName244),
         .tree = {{longName244, squishLines}}},
        {.name = "a name of 255 bytes replacing a file",
         .program = &squish, .arguments = {longName255},
         .setup = [=](Scene& s) { s.file(longName255, old); },
         .out = head(squish, longName255), .tree = {{longName255, squishLines}}},
        {.name = "SIGTERM while a name of 255 bytes is written",
         .program = &squish, .arguments = {longName255},
         .setup = [=](Scene& s) { s.file(longName255, old); },
         .environment = {"OSTREL_STALL_STEP=write"}, .signal = SIGTERM,
         .ended = "signal 15", .out = head(squish, longName255), .tree = {{longName255, old}}},
        {.name = "a name of 255 bytes in a subdirectory",
         .program = &squish, .arguments = {"sub/" + longName255},
         .setup = [](Scene& s) { fs::create_directory(s.path("sub")); },
         .out = head(squish, "sub/" + longName255),
         .tree = {{"sub", "<directory>"}, {"sub/" + longName255, squishLines}}},

        // A file of passwords is never readable by others.
        {.name = "-s onto a file of mode 0644",
         .program = &json, .arguments = {"-s", "node.json"},
         .setup = [](Scene& s) { s.file("node.json", "old", 0644); },
         .out = head(json, "node.json"), .tree = {{"node.json", jsonSecrets}}, .modes = {{"node.json", 0600}}},
        {.name = "-s onto a file of mode 0754 keeps the owner's bits",
         .program = &json, .arguments = {"-s", "node.json"},
         .setup = [](Scene& s) { s.file("node.json", "old", 0754); },
         .out = head(json, "node.json"), .tree = {{"node.json", jsonSecrets}}, .modes = {{"node.json", 0700}}},
        {.name = "-s through a link onto a file of mode 0666",
         .program = &json, .arguments = {"-S", "node.json"},
         .setup = [](Scene& s) {
             s.file("real.json", "old", 0666);
             s.link("node.json", "real.json");
         },
         .out = head(json, "node.json"), .tree = {{"node.json", "-> real.json"}, {"real.json", jsonSecrets}},
         .modes = {{"real.json", 0600}}},

        // Durable: the file is synced before the rename, its directory after.
        {.name = "a failed sync of the file keeps the old output",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [old](Scene& s) { s.file("squish.cfg", old); },
         .environment = {"OSTREL_FAIL_STEP=sync:1"},
         .ended = "exit 1", .out = head(squish, "squish.cfg") + "Could not write squish.cfg\n",
         .tree = {{"squish.cfg", old}}},
        // The rename is done and cannot be undone: the new file stays, and
        // the caller learns that it may not survive a crash.
        {.name = "a failed sync of the directory",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [old](Scene& s) { s.file("squish.cfg", old); },
         .environment = {"OSTREL_FAIL_STEP=dirsync:1"},
         .ended = "exit 1", .out = head(squish, "squish.cfg") + "Could not write squish.cfg\n",
         .tree = {{"squish.cfg", squishLines}}},
    };
    // A signal at each step of replacing the file.
    for (const std::string step : {"write", "chmod", "sync", "close", "rename"})
        rows.push_back({.name = "SIGTERM at the " + step + " step",
                        .program = &squish, .arguments = {"squish.cfg"},
                        .setup = [old](Scene& s) { s.file("squish.cfg", old); },
                        .environment = {"OSTREL_STALL_STEP=" + step}, .signal = SIGTERM,
                        .ended = "signal 15", .out = head(squish, "squish.cfg"), .tree = {{"squish.cfg", old}}});
    return rows;
}

void runRow(Row& row) {
    Scene scene;
    scene.file("config", row.configText);
    if (row.setup) row.setup(scene);
    const Program& program = *row.program;
    Launch launch{row.environment.empty() ? program.path : program.faultsPath, row.arguments, row.environment,
                  row.redirects, row.fileSizeLimit, row.openFileLimit};
    std::function<void(pid_t)> meanwhile;
    if (row.signal) meanwhile = signalOnceTemporaryFileExists(scene.dir.path(), row.signal);
    if (row.meanwhile) meanwhile = [&](pid_t pid) { row.meanwhile(scene, pid); };
    const Ended ended = runInScene(scene, launch, meanwhile);
    EXPECT_EQ(ended.how, row.ended);
    EXPECT_EQ(ended.out, row.out);
    EXPECT_EQ(ended.err, row.err);
    EXPECT_EQ(tree(scene.dir.path()), row.tree);
    for (const auto& [name, mode] : row.modes) EXPECT_EQ(modeOf(scene.path(name)), mode) << std::oct << name;
}

TEST(Unix, ProgramsMeetTheSystem) {
    for (Row& row : unixRows()) {
        SCOPED_TRACE(row.name);
        if (underAddressSanitizer() && !row.underSanitizers) continue;
        if (!row.unavailable.empty()) {
            std::printf("skipped here: %s: %s\n", row.name.c_str(), row.unavailable.c_str());
            continue;
        }
        runRow(row);
    }
}

// ---------------------------------------------------------------- links in sticky directories

// A directory anyone may write to and only the owner of an entry may remove
// it from (/tmp), owned by `owner`.
void makeStickyDirectory(const Scene& s, const std::string& relative, uid_t owner) {
    fs::create_directories(s.path(relative));
    ::chmod(s.path(relative).c_str(), 01777);
    if (::chown(s.path(relative).c_str(), owner, owner) != 0) ADD_FAILURE() << "chown: " << std::strerror(errno);
}
// A link as user `owner` would have made it.
void makeLinkOf(const Scene& s, const std::string& relative, const std::string& target, uid_t owner) {
    s.link(relative, target);
    if (::lchown(s.path(relative).c_str(), owner, owner) != 0) ADD_FAILURE() << "lchown: " << std::strerror(errno);
}

// Run as root, the programs follow a link in such a directory only when it
// is root's own or the directory owner's, as the system's protection of
// these directories does; another user's link would let that user choose
// which of root's files is replaced or created.
TEST(Unix, LinksInStickyDirectories) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make links that another user (65534) owns";
    const uid_t nobody = 65534;
    const std::string old = "old output\n";
    const std::string jsonFresh = freshOutput(json, {}, config);
    const std::string refused = "Could not write sticky/node.json\n";
    std::vector<Row> rows = {
        {.name = "root's own link is followed",
         .program = &json, .arguments = {"sticky/node.json"},
         .setup = [old](Scene& s) {
             s.file("private/node.json", old);
             makeStickyDirectory(s, "sticky", 0);
             makeLinkOf(s, "sticky/node.json", "../private/node.json", 0);
         },
         .out = head(json, "sticky/node.json"),
         .tree = {{"private", "<directory>"}, {"private/node.json", jsonFresh}, {"sticky", "<directory>"},
                  {"sticky/node.json", "-> ../private/node.json"}}},
        {.name = "the link of the directory's owner is followed",
         .program = &json, .arguments = {"sticky/node.json"},
         .setup = [old](Scene& s) {
             s.file("private/node.json", old);
             makeStickyDirectory(s, "sticky", nobody);
             makeLinkOf(s, "sticky/node.json", "../private/node.json", nobody);
         },
         .out = head(json, "sticky/node.json"),
         .tree = {{"private", "<directory>"}, {"private/node.json", jsonFresh}, {"sticky", "<directory>"},
                  {"sticky/node.json", "-> ../private/node.json"}}},
        {.name = "another user's link is not followed: the file stays",
         .program = &json, .arguments = {"sticky/node.json"},
         .setup = [old](Scene& s) {
             s.file("private/node.json", old);
             makeStickyDirectory(s, "sticky", 0);
             makeLinkOf(s, "sticky/node.json", "../private/node.json", nobody);
         },
         .ended = "exit 1", .out = head(json, "sticky/node.json") + refused,
         .tree = {{"private", "<directory>"}, {"private/node.json", old}, {"sticky", "<directory>"},
                  {"sticky/node.json", "-> ../private/node.json"}}},
        {.name = "another user's dangling link creates nothing",
         .program = &golded, .arguments = {"sticky/golded.cfg", "default.cfg"},
         .setup = [](Scene& s) {
             s.file("default.cfg", "; defaults\n");
             fs::create_directory(s.path("private"));
             makeStickyDirectory(s, "sticky", 0);
             makeLinkOf(s, "sticky/golded.cfg", "../private/golded.cfg", nobody);
         },
         .ended = "exit 1", .out = head(golded, "sticky/golded.cfg") + "Could not write sticky/golded.cfg\n",
         .err = "Can't create dest. file!: Permission denied\n",
         .tree = {{"default.cfg", "; defaults\n"}, {"private", "<directory>"}, {"sticky", "<directory>"},
                  {"sticky/golded.cfg", "-> ../private/golded.cfg"}}},
        // Each link of a chain is judged where it lies.
        {.name = "a chain whose second link is another user's",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [old](Scene& s) {
             s.file("private/squish.cfg", old);
             makeStickyDirectory(s, "sticky", 0);
             s.link("squish.cfg", "sticky/hop");
             makeLinkOf(s, "sticky/hop", "../private/squish.cfg", nobody);
         },
         .ended = "exit 1", .out = head(squish, "squish.cfg") + "Could not write squish.cfg\n",
         .tree = {{"private", "<directory>"}, {"private/squish.cfg", old}, {"squish.cfg", "-> sticky/hop"},
                  {"sticky", "<directory>"}, {"sticky/hop", "-> ../private/squish.cfg"}}},
        // A link to a directory on the way to the file is followed as well.
        {.name = "another user's link to a directory on the way is not followed",
         .program = &json, .arguments = {"sticky/dir/node.json"},
         .setup = [old](Scene& s) {
             s.file("private/node.json", old);
             makeStickyDirectory(s, "sticky", 0);
             makeLinkOf(s, "sticky/dir", "../private", nobody);
         },
         .ended = "exit 1", .out = head(json, "sticky/dir/node.json") + "Could not write sticky/dir/node.json\n",
         .tree = {{"private", "<directory>"}, {"private/node.json", old}, {"sticky", "<directory>"},
                  {"sticky/dir", "-> ../private"}}},
        {.name = "a chain that leads through another user's link to a directory creates nothing",
         .program = &squish, .arguments = {"squish.cfg"},
         .setup = [](Scene& s) {
             fs::create_directory(s.path("private"));
             makeStickyDirectory(s, "sticky", 0);
             s.link("squish.cfg", "sticky/dir/squish.cfg");
             makeLinkOf(s, "sticky/dir", "../private", nobody);
         },
         .ended = "exit 1", .out = head(squish, "squish.cfg") + "Could not write squish.cfg\n",
         .tree = {{"private", "<directory>"}, {"squish.cfg", "-> sticky/dir/squish.cfg"}, {"sticky", "<directory>"},
                  {"sticky/dir", "-> ../private"}}},
        {.name = "root's own link to a directory on the way is followed",
         .program = &json, .arguments = {"sticky/dir/node.json"},
         .setup = [old](Scene& s) {
             s.file("private/node.json", old);
             makeStickyDirectory(s, "sticky", nobody);
             makeLinkOf(s, "sticky/dir", "../private", 0);
         },
         .out = head(json, "sticky/dir/node.json"),
         .tree = {{"private", "<directory>"}, {"private/node.json", jsonFresh}, {"sticky", "<directory>"},
                  {"sticky/dir", "-> ../private"}}},
        // A file planted there is no better than a link: the new file would
        // keep its owner, who would then read the passwords.
        {.name = "another user's file in a sticky directory is not replaced",
         .program = &json, .arguments = {"-s", "sticky/node.json"},
         .setup = [old](Scene& s) {
             makeStickyDirectory(s, "sticky", 0);
             s.file("sticky/node.json", old);
             if (::chown(s.path("sticky/node.json").c_str(), nobody, nobody) != 0) ADD_FAILURE() << "chown";
         },
         .ended = "exit 1", .out = head(json, "sticky/node.json") + refused,
         .tree = {{"sticky", "<directory>"}, {"sticky/node.json", old}}},
        {.name = "the directory owner's file in a sticky directory is replaced",
         .program = &json, .arguments = {"sticky/node.json"},
         .setup = [old](Scene& s) {
             makeStickyDirectory(s, "sticky", nobody);
             s.file("sticky/node.json", old);
             if (::chown(s.path("sticky/node.json").c_str(), nobody, nobody) != 0) ADD_FAILURE() << "chown";
         },
         .out = head(json, "sticky/node.json"),
         .tree = {{"sticky", "<directory>"}, {"sticky/node.json", jsonFresh}}},
        // Where entries are not protected from the other users anyway, the
        // link is theirs to change whoever made it.
        {.name = "another user's link in a directory that is not sticky is followed",
         .program = &squish, .arguments = {"open/squish.cfg"},
         .setup = [old](Scene& s) {
             s.file("private/squish.cfg", old);
             fs::create_directory(s.path("open"));
             ::chmod(s.path("open").c_str(), 0777);
             makeLinkOf(s, "open/squish.cfg", "../private/squish.cfg", nobody);
         },
         .out = head(squish, "open/squish.cfg"),
         .tree = {{"open", "<directory>"}, {"open/squish.cfg", "-> ../private/squish.cfg"}, {"private", "<directory>"},
                  {"private/squish.cfg", squishLines}}},
    };
    // A file read through such a link would show root's file to the link's
    // owner: in the output, in messages, in a file of 0644. The same four
    // reads through root's own link show that only the owner is refused.
    const Program import{OSTREL_IMPORT_PATH, OSTREL_IMPORT_PATH, ""};
    const std::string secretArea = "echoarea SECRET /m/secret -b Squish\n";
    const std::string squishSecret = squishLines + "EchoArea SECRET /m/secret -$ -p2:345/6.0\n";
    for (const uid_t owner : {nobody, uid_t{0}}) {
        const bool read = owner == 0;
        const std::string whose = read ? "root's own link: " : "another user's link: ";
        auto plantLink = [owner](const std::string& secret, const std::string& link, const std::string& target) {
            return [=](Scene& s) {
                s.file("private/" + target, secret, 0600);
                makeStickyDirectory(s, "sticky", 0);
                makeLinkOf(s, "sticky/" + link, "../private/" + target, owner);
            };
        };
        auto treeWith = [](const std::string& link, const std::string& target, const std::string& secret) {
            return std::map<std::string, std::string>{{"private", "<directory>"}, {"private/" + target, secret},
                                                      {"sticky", "<directory>"},
                                                      {"sticky/" + link, "-> ../private/" + target}};
        };
        Row include{.name = whose + "an include",
                    .program = &squish, .arguments = {"squish.cfg"},
                    .setup = plantLink(secretArea, "inc.cfg", "inc.cfg"),
                    .configText = config + "include sticky/inc.cfg\n",
                    .out = head(squish, "squish.cfg"), .tree = treeWith("inc.cfg", "inc.cfg", secretArea)};
        if (read) {
            include.tree["squish.cfg"] = squishSecret;
        } else {
            include.ended = "exit 1";
            include.out += "Error 1 (line 4): include sticky/inc.cfg\nPlease correct above error(s) first!\n";
        }
        const std::string defaults = "; SECRET defaults\n";
        Row defaultsFile{.name = whose + "the defaults file",
                         .program = &golded, .arguments = {"golded.cfg", "sticky/default.cfg"},
                         .setup = plantLink(defaults, "default.cfg", "default.cfg"),
                         .out = head(golded, "golded.cfg"),
                         .tree = treeWith("default.cfg", "default.cfg", defaults)};
        if (read) {
            defaultsFile.tree["golded.cfg"] = defaults + freshOutput(golded, {}, config);
        } else {
            defaultsFile.ended = "exit 1";
            defaultsFile.err = "Orig. file not found!: Permission denied\n";
        }
        // $OSTREL names "config": here a link to the planted one, which the
        // listing of the scene leaves out.
        Row mainFile{.name = whose + "the main file named by $OSTREL",
                     .program = &squish, .arguments = {"squish.cfg"},
                     .setup = [plant = plantLink(config + secretArea, "config", "config")](Scene& s) {
                         plant(s);
                         fs::remove(s.path("config"));
                         s.link("config", "sticky/config");
                     },
                     .out = head(squish, "squish.cfg"), .tree = treeWith("config", "config", config + secretArea)};
        if (read) {
            mainFile.tree["squish.cfg"] = squishSecret;
        } else {
            mainFile.ended = "exit 1";
            mainFile.out += "Could not find Config-file\n";
        }
        Row importInput{.name = whose + "ostrel-import's input",
                        .program = &import, .arguments = {"--from=squish", "sticky/squish.cfg"},
                        .setup = plantLink(squishSecret, "squish.cfg", "squish.cfg"),
                        .tree = treeWith("squish.cfg", "squish.cfg", squishSecret)};
        if (read) {
            importInput.out = "address 2:345/6\n\nechoarea FOO /m/foo -b Squish\n" + secretArea;
        } else {
            importInput.ended = "exit 2";
            importInput.err = "ostrel-import: cannot read sticky/squish.cfg: Permission denied\n";
        }
        for (Row* row : {&include, &defaultsFile, &mainFile, &importInput}) rows.push_back(std::move(*row));
    }
    // Another user's own file there, swapped for that user's link between
    // the look at the name and its open.
    auto swappedForLink = [nobody](const std::string& secret) {
        return [=](Scene& s) {
            s.file("private/in.cfg", secret, 0600);
            makeStickyDirectory(s, "sticky", 0);
            s.file("sticky/in.cfg", "");
            makeLinkOf(s, "sticky/swap", "../private/in.cfg", nobody);
            if (::lchown(s.path("sticky/in.cfg").c_str(), nobody, nobody) != 0) ADD_FAILURE() << "lchown";
        };
    };
    const std::map<std::string, std::string> swappedTree = {{"private", "<directory>"}, {"private/in.cfg", secretArea},
                                                            {"sticky", "<directory>"},
                                                            {"sticky/in.cfg", "-> ../private/in.cfg"}};
    rows.push_back({.name = "an include swapped for another user's link meanwhile",
                    .program = &squish, .arguments = {"squish.cfg"},
                    .setup = swappedForLink(secretArea),
                    .environment = swapOnOpen("sticky/in.cfg", "sticky/swap"),
                    .configText = config + "include sticky/in.cfg\n",
                    .unavailable = swapUnavailable,
                    .ended = "exit 1",
                    .out = head(squish, "squish.cfg") +
                           "Error 1 (line 4): include sticky/in.cfg\nPlease correct above error(s) first!\n",
                    .tree = swappedTree});
    rows.push_back({.name = "ostrel-import's input swapped for another user's link meanwhile",
                    .program = &import, .arguments = {"--from=squish", "sticky/in.cfg"},
                    .setup = swappedForLink(secretArea),
                    .environment = swapOnOpen("sticky/in.cfg", "sticky/swap"),
                    .unavailable = swapUnavailable,
                    .ended = "exit 2",
                    .err = "ostrel-import: cannot read sticky/in.cfg: Resource temporarily unavailable\n",
                    .tree = swappedTree});
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.unavailable.empty()) {
            std::printf("skipped here: %s: %s\n", row.name.c_str(), row.unavailable.c_str());
            continue;
        }
        runRow(row);
    }
}

// ---------------------------------------------------------------- every step failing

// Each step of replacing a file fails at its first call, then at its second
// and so on, until the program makes no more calls of it: every time the run
// ends with "Could not write" and exit code 1, and the old output is there
// byte for byte with no temporary file beside it. Only the directory's sync
// comes after the rename, when the new file is in place already.
TEST(Unix, EveryFailingStepOfReplacingAFile) {
    const struct {
        const Program* program;
        std::vector<std::string> arguments;
        bool defaults;
    } runs[] = {
        {&golded, {"out.cfg"}, false}, {&golded, {"-a", "out.cfg", "default.cfg"}, true},
        {&squish, {"out.cfg"}, false}, {&squish, {"out.cfg", "default.cfg"}, true},
        {&msged, {"out.cfg"}, false},  {&json, {"-s", "out.cfg"}, false},
    };
    // Several buffers of output, so that there are several writes.
    const std::string text = manyAreas(12000);
    const std::string old = "old output\n", defaults = "; defaults\n";
    for (const auto& r : runs) {
        std::vector<std::string> switches(r.arguments.begin(), r.arguments.end() - (r.defaults ? 2 : 1));
        const std::string fresh = (r.defaults ? defaults : "") + freshOutput(*r.program, switches, text);
        for (const char* step : {"create", "chmod", "write", "sync", "close", "rename", "dirsync"}) {
            for (int call = 1; call <= 100; ++call) {
                const std::string fault = std::string(step) + ":" + std::to_string(call);
                SCOPED_TRACE(std::string(r.program->path) + (r.defaults ? " with defaults" : "") + ", " + fault);
                Scene scene;
                scene.file("config", text);
                scene.file("out.cfg", old);
                if (r.defaults) scene.file("default.cfg", defaults);
                Launch launch;
                launch.program = r.program->faultsPath;
                launch.arguments = r.arguments;
                // Four threads, so that the areas are written in pieces on any machine.
                launch.environment = {"OSTREL_FAIL_STEP=" + fault, "OSTREL_THREADS=4"};
                const Ended ended = runInScene(scene, launch);
                std::map<std::string, std::string> expected = {{"out.cfg", old}};
                if (r.defaults) expected["default.cfg"] = defaults;
                if (ended.how == "exit 0") {
                    EXPECT_GT(call, 1) << "the step is never taken";
                    expected["out.cfg"] = fresh;
                    EXPECT_EQ(tree(scene.dir.path()), expected);
                    break;
                }
                EXPECT_EQ(ended.how, "exit 1");
                EXPECT_EQ(ended.out, head(*r.program, "out.cfg") + "Could not write out.cfg\n");
                // With defaults, a file that cannot be made is the copy's failure too.
                const bool notCreated = r.defaults && std::string(step) == "create";
                EXPECT_EQ(ended.err, notCreated ? "Can't create dest. file!: No space left on device\n" : "");
                if (std::string(step) == "dirsync") expected["out.cfg"] = fresh;
                EXPECT_EQ(tree(scene.dir.path()), expected);
            }
        }
    }
}

// The switches are the test build's alone.
TEST(Unix, TheInstalledProgramsHaveNoSwitches) {
    for (const Program* program : {&golded, &squish, &msged, &json}) {
        for (const char* name : {"OSTREL_FAIL_STEP", "OSTREL_STALL_STEP"}) {
            EXPECT_EQ(readFile(program->path).find(name), std::string::npos) << program->path;
            EXPECT_NE(readFile(program->faultsPath).find(name), std::string::npos) << program->faultsPath;
        }
    }
}

}  // namespace
