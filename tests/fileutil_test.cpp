// SPDX-License-Identifier: MIT
// File utilities: moving and copying, existence and size, and the stream
// functions on exact byte sequences.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ostrel/config.h"
#include "support/load.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;

// Every byte value, line ends and NULs included, so any translation shows.
std::string pattern(std::size_t size) {
    // The size is given to the constructor so that the string can hold NUL bytes.
    std::string bytes(size, '\0');
    // Since 7 is odd, 256 bytes in a row take each value once. Adding i / 256 shifts each block by
    // one: byte 0 is 0 and byte 256 is 1, so a block that is repeated, dropped or swapped with its
    // neighbour shows up as well.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Returns 0 when the file cannot be looked up. The number tells a renamed file, which keeps its
// inode, from a copy under the new name.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FileUtil, CopyAndMoveKeepEveryByte) {
    // An empty file, a file of 2^14 bytes and one that is a single byte longer, so that a copy
    // done in power-of-two blocks is tried with no data, with full blocks and with a remainder.
    for (std::size_t size : {std::size_t{0}, std::size_t{16384}, std::size_t{16385}}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const std::string content = pattern(size);
        const std::string source = dir.write("source.bin", content);

        // The copy goes to a name that does not exist yet, and the source must come through
        // unchanged because the move below still needs it.
        EXPECT_EQ(ostrel::copyFile(source, dir.str() + "/copy.bin"), 0);
        EXPECT_EQ(readFile(dir.str() + "/copy.bin"), content);
        EXPECT_EQ(readFile(source), content);

        // Onto an existing target: the copy path replaces it, then drops the source.
        const std::string target = dir.write("target.bin", "older and longer contents");
        // The old target holds 25 bytes. With the empty source none of them may remain, which
        // shows that the target is emptied and not merely written over from its start.
        EXPECT_EQ(ostrel::moveFile(source, target), 0);
        EXPECT_EQ(readFile(target), content);
        EXPECT_FALSE(fs::exists(source));
    }
}

TEST(FileUtil, MoveToAFreeNameRenames) {
    TempDir dir;
    const std::string source = dir.write("a.pkt", "packet");
    // Taken before the move, since the source name is gone afterwards.
    const ino_t before = inodeOf(source);
    // Configuration-style name with backslashes.
    std::string target = dir.str() + "\\b.pkt";
    // On this system a backslash is an ordinary character in a file name. Finding the packet under
    // /b.pkt therefore shows that the separator was converted.
    EXPECT_EQ(ostrel::moveFile(source, target), 0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readFile(dir.str() + "/b.pkt"), "packet");
    // The same inode shows that the file was renamed. A copy followed by a delete would give the
    // same name and contents.
    EXPECT_EQ(inodeOf(dir.str() + "/b.pkt"), before);
}

TEST(FileUtil, FailuresLeaveNoTargetAndKeepTheSource) {
    TempDir dir;
    const std::string source = dir.write("source.bin", pattern(100));
    const std::string missingDir = dir.str() + "/missing/target.bin";
    const std::string aDirectory = dir.str() + "/sub";
    fs::create_directory(aDirectory);

    // The directory of the target does not exist, so opening the target fails before any byte is
    // copied.
    EXPECT_EQ(ostrel::copyFile(source, missingDir), -1);
    EXPECT_EQ(ostrel::moveFile(source, missingDir), -1);
    EXPECT_FALSE(fs::exists(missingDir));
    // A directory cannot be replaced by a file: the move is refused and the directory stays.
    EXPECT_EQ(ostrel::moveFile(source, aDirectory), -1);
    EXPECT_TRUE(fs::is_directory(aDirectory));
    // Checked after all three failures, so none of them may have touched the source.
    EXPECT_EQ(readFile(source), pattern(100));

    // A missing source never creates the target.
    EXPECT_EQ(ostrel::copyFile(dir.str() + "/nothing", dir.str() + "/t1"), -1);
    // The two calls use different target names, so that a stray file can be traced to the call
    // that made it.
    EXPECT_EQ(ostrel::moveFile(dir.str() + "/nothing", dir.str() + "/t2"), -1);
    EXPECT_FALSE(fs::exists(dir.str() + "/t1"));
    EXPECT_FALSE(fs::exists(dir.str() + "/t2"));

    // Copying or moving a file onto itself, under any of its names, would
    // empty it: refused, and the file keeps every byte.
    const std::string sameByLink = dir.str() + "/source-link.bin";
    // The link gives the file a second name. Comparing the two names as text would not catch it.
    fs::create_symlink(source, sameByLink);
    EXPECT_EQ(ostrel::copyFile(source, source), -1);
    EXPECT_EQ(ostrel::copyFile(source, sameByLink), -1);
    // The backslash form also differs as text and leads to the same file once the separator is
    // converted.
    EXPECT_EQ(ostrel::moveFile(source, dir.str() + "\\source.bin"), -1);
    EXPECT_EQ(readFile(source), pattern(100));
}

// A file size limit makes the copy fail part-way: in a write, or only when
// the last buffered bytes are flushed on closing.
TEST(FileUtil, APartialCopyIsDeleted) {
    // The limit is the largest file the child may write, and it is below the size in both rows.
    struct Case {
        rlim_t limit;
        std::size_t size;
    };
    // In the first row the limit is passed half-way through the data. In the second, 200 bytes are
    // left after the first 16384 and the limit allows 100 of them, so the failure comes with that
    // last remainder.
    for (const Case& c : {Case{20000, 40000}, Case{16484, 16584}}) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        const std::string content = pattern(c.size);
        const std::string source = dir.write("source.bin", content);
        const std::string copyTarget = dir.str() + "/copy.bin";
        // The target has to exist: moving to a free name would be a rename, which writes no data
        // and never meets the limit.
        const std::string moveTarget = dir.write("existing.bin", "old");

        // The limit is set in a child process, so that the test program and the tests after this
        // one can still write files of any size.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // By default this signal kills a process that writes past its limit. Once it is
            // ignored, the write fails with an error that the copy can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            // Exit code 10 stands apart from the sums of the bits used below, so a limit that
            // could not be set is not taken for a wrong result.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
            // One bit for each call: 1 for the copy, 2 for the move, 3 for both, 0 when both
            // failed as they should. The child leaves through _exit so that it does not flush
            // output buffers inherited from the parent or run its exit handlers.
            int code = 0;
            if (ostrel::copyFile(source, copyTarget) != -1) code |= 1;
            if (ostrel::moveFile(source, moveTarget) != -1) code |= 2;
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(fs::exists(copyTarget));
        // The old contents are gone too: the target had been emptied before the copy failed, so
        // there was nothing whole left to keep.
        EXPECT_FALSE(fs::exists(moveTarget));
        EXPECT_EQ(readFile(source), content);
    }
}

TEST(FileUtil, FileExistsAndFileSize) {
    TempDir dir;
    const std::string file = dir.write("node.cfg", "12345");
    fs::create_directory(dir.path() / "sub");
    fs::create_directory(dir.path() / "sub.cfg");   // a directory that matches the pattern
    // The same path with each slash turned into a backslash, as a configuration may spell it.
    std::string backslashed = file;
    for (char& ch : backslashed)
        if (ch == '/') ch = '\\';

    struct Case {
        std::string name;
        int exists;
        int32_t size;
    };
    // The pattern *.cfg matches both node.cfg and the directory sub.cfg, and must give the file
    // whichever comes first. sub.* matches the directory alone and so finds nothing. A size of -1
    // goes with each name that does not exist as a file.
    const Case cases[] = {
        {file, 1, 5},
        {backslashed, 1, 5},
        {dir.str() + "/*.cfg", 1, 5},
        {dir.str() + "/n?de.*", 1, 5},
        {dir.str() + "/sub", 0, -1},
        {dir.str() + "/sub.*", 0, -1},
        {dir.str() + "/missing.cfg", 0, -1},
        {dir.str() + "/*.none", 0, -1},
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ostrel::fileExists(c.name), c.exists) << c.name;
        EXPECT_EQ(ostrel::fileSize(c.name), c.size) << c.name;
    }
}

TEST(FileUtil, FileSizeKeepsTheLow32BitsSigned) {
    TempDir dir;
    const std::string big = dir.write("big", "");
    const std::string huge = dir.write("huge", "");
    // With an error object the resize reports failure instead of throwing, so a file system that
    // refuses such sizes leads to a skip and not to a failed test.
    std::error_code error;
    fs::resize_file(big, 3000000000u, error);   // sparse
    if (error) GTEST_SKIP() << "no sparse files here";
    fs::resize_file(huge, (uint64_t{1} << 32) + 7, error);
    if (error) GTEST_SKIP() << "no sparse files here";
    // 3000000000 does not fit a signed 32-bit number and comes out as 3000000000 - 4294967296 =
    // -1294967296. For the other file the 2^32 is cut off and 7 remains.
    EXPECT_EQ(ostrel::fileSize(big), static_cast<int32_t>(3000000000u - (uint64_t{1} << 32)));
    EXPECT_EQ(ostrel::fileSize(huge), 7);
}

TEST(FileUtil, DirectoryExists) {
    TempDir dir;
    fs::create_directories(dir.path() / "mail" / "out");
    const std::string file = dir.write("mail/file.txt", "x");
    const std::string out = dir.str() + "/mail/out";
    std::string outBackslashed = out;
    for (char& ch : outBackslashed)
        if (ch == '/') ch = '\\';

    struct Case {
        std::string name;
        int expected;
    };
    // A letter, a colon and a separator count as a root without a look at the disk. A digit in
    // place of the letter, or no separator after the colon, does not. Closing separators of either
    // kind are accepted after a directory, but do not turn a file into one.
    const Case cases[] = {
        {"c:\\", 1}, {"c:/", 1}, {"Z:\\", 1},   // roots, not looked up
        {"\\", 1}, {"/", 1},
        {out, 1}, {out + "/", 1}, {out + "\\", 1}, {outBackslashed, 1}, {outBackslashed + "\\", 1},
        {file, 0}, {file + "/", 0}, {dir.str() + "/missing", 0}, {"", 0},
        {"c:", 0}, {"1:\\", 0}, {"c:\\nowhere", 0},   // not roots: asked, and absent
    };
    for (const Case& c : cases) EXPECT_EQ(ostrel::directoryExists(c.name), c.expected) << c.name;
}

// A stream positioned at the start of the given bytes.
FILE* streamOf(const std::string& bytes) {
    // The temporary file disappears when the stream is closed, which is left to the caller.
    FILE* stream = std::tmpfile();
    if (stream == nullptr) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // A stream open for both directions must be repositioned between writing and reading.
    std::rewind(stream);
    return stream;
}

TEST(FileUtil, ReadUint16) {
    struct Case {
        std::string bytes;
        int expected;
    };
    // The low byte comes first: 02 01 is 2 + 256 * 1 = 258. An end of file counts as byte 255, so
    // an empty stream gives 65535 and cannot be told from the bytes ff ff; a single 05 gives 5 +
    // 65280 = 65285.
    const Case cases[] = {
        {std::string("\x02\x01", 2), 258},
        {std::string("\xff\xff", 2), 65535},
        {std::string("\x00\x00\x07", 3), 0},
        {std::string("\x05", 1), 5 + 256 * 255},   // the missing byte reads as 255
        {std::string(), 65535},
    };
    for (const Case& c : cases) {
        FILE* stream = streamOf(c.bytes);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(ostrel::readUint16(stream), c.expected) << c.bytes.size();
        std::fclose(stream);
    }
}

TEST(FileUtil, WriteUint16) {
    struct Case {
        unsigned number;
        std::string bytes;
        int result;
    };
    // On success the result is the high byte, which is written last: 1 for 258, 0 for 0, and 255
    // for 0x1ff02, whose low 16 bits are ff02. Zero is therefore a success and -1 is the failure.
    const Case cases[] = {
        {258, std::string("\x02\x01", 2), 1},
        {0, std::string("\x00\x00", 2), 0},
        {0x1ff02, std::string("\x02\xff", 2), 255},   // only the low 16 bits
    };
    for (const Case& c : cases) {
        FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(ostrel::writeUint16(stream, c.number), c.result) << c.number;
        std::rewind(stream);
        char back[4] = {};
        // Four bytes are asked for and two must come, which shows that nothing more was written.
        EXPECT_EQ(std::fread(back, 1, sizeof back, stream), 2u);
        EXPECT_EQ(std::string(back, 2), c.bytes) << c.number;
        std::fclose(stream);
    }

    // A stream opened for reading refuses the write, which gives the failing case.
    FILE* readOnly = std::fopen("/dev/null", "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(ostrel::writeUint16(readOnly, 258), -1);
    std::fclose(readOnly);
}

TEST(FileUtil, ReadNulTerminated) {
    struct Case {
        int size;
        std::string bytes;
        int result;
        std::string stored;   // the first `result` places
        int nextByte;         // what the stream gives afterwards
    };
    // The end-of-file value stored as a character: it lands in the buffer like a byte that was
    // read.
    const std::string eof = "\xff";
    // The result counts the stored places, the closing NUL included. At the end of the stream a ff
    // byte is stored before the NUL, so "AB" gives 4. With size 8 at most seven bytes are read: of
    // ten letters A to G are stored and H is still in the stream. Size 1 leaves room for the NUL
    // alone, so nothing is read.
    const Case cases[] = {
        {8, std::string("AB\0C", 4), 3, std::string("AB\0", 3), 'C'},
        {8, "AB", 4, "AB" + eof + std::string(1, '\0'), EOF},
        {8, "ABCDEFGHIJ", 8, std::string("ABCDEFG\0", 8), 'H'},
        {8, "ABCDEFG", 8, std::string("ABCDEFG\0", 8), EOF},
        {8, "ABCDEF", 8, "ABCDEF" + eof + std::string(1, '\0'), EOF},   // the end just fits
        {1, "A", 1, std::string(1, '\0'), 'A'},
        {2, "", 2, eof + std::string(1, '\0'), EOF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        FILE* stream = streamOf(c.bytes);
        ASSERT_NE(stream, nullptr);
        // Four places more than the function is told about, filled with x, so that a write past
        // the given size can be seen.
        std::string buffer(static_cast<std::size_t>(c.size) + 4, 'x');
        EXPECT_EQ(ostrel::readNulTerminated(buffer.data(), c.size, stream), c.result);
        EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(c.result)), c.stored);
        EXPECT_EQ(buffer.substr(static_cast<std::size_t>(c.size)), "xxxx");   // nothing past the buffer
        // The next byte shows that nothing was read beyond what was stored, not even when the
        // buffer filled up.
        EXPECT_EQ(std::fgetc(stream), c.nextByte);
        std::fclose(stream);
    }
}

}  // namespace
