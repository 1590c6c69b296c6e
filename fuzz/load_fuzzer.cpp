// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes through the whole load, "include" statements and all,
// and a record that loaded without error through the four programs' writers.
//
// The input is the main file "config"; every line that is exactly "@@" starts
// the next companion file, named "a", "b", ... "h" in turn, so "include a" in
// the main file reads the second piece. The files live in a private directory
// that is the current directory (and $HOME, for "~" lines) only while one
// input is loaded, so the fuzzer's own relative paths keep their meaning.
//
// Inputs that could name a file outside that directory (an absolute path, or
// "..") are skipped: the load would then read whatever the machine holds,
// and a finding would depend on the machine rather than on the input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "golded.h"
#include "json.h"
#include "msged.h"
#include "ostrel/config.h"
#include "squish.h"

namespace {

constexpr std::string_view kMarker = "\n@@\n";
constexpr const char* kMainName = "config";
constexpr const char* kCompanionNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};

// What every input shares, made once per process.
struct Harness {
    std::string directory;
    int originalDirectory = -1;
    FILE* sink = nullptr;   // the load's messages: formatted, then dropped
};

Harness& harness() {
    static Harness instance;
    return instance;
}

void removeWorkDirectory() {
    Harness& h = harness();
    if (h.directory.empty()) return;
    unlink((h.directory + "/" + kMainName).c_str());
    for (const char* name : kCompanionNames) unlink((h.directory + "/" + name).c_str());
    rmdir(h.directory.c_str());
}

bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '~' || c == ':';
}

// A separator after a name byte continues a relative name; anywhere else it
// may start an absolute one. A leading "~/" is the private directory.
bool staysInWorkDirectory(std::string_view data) {
    if (data.find("..") != std::string_view::npos) return false;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '/' && data[i] != '\\') continue;
        if (i == 0 || !isNameByte(data[i - 1])) return false;
    }
    return true;
}

bool writeWholeFile(const char* name, std::string_view content) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == content.size();
}

// Splits the input into the main file and its companions and writes them;
// companions the input does not hold are removed, so that including them fails.
void writeFiles(std::string_view data) {
    std::vector<std::string_view> pieces;
    const size_t maxPieces = 1 + std::size(kCompanionNames);
    while (pieces.size() + 1 < maxPieces) {
        size_t marker = data.find(kMarker);
        if (marker == std::string_view::npos) break;
        pieces.push_back(data.substr(0, marker + 1));   // the line feed before the marker stays
        data.remove_prefix(marker + kMarker.size());
    }
    pieces.push_back(data);
    if (!writeWholeFile(kMainName, pieces[0])) std::abort();
    for (size_t i = 0; i < std::size(kCompanionNames); ++i) {
        if (i + 1 < pieces.size()) {
            if (!writeWholeFile(kCompanionNames[i], pieces[i + 1])) std::abort();
        } else {
            unlink(kCompanionNames[i]);
        }
    }
}

// Every count equals its list, and every reference between records points at
// a live element (reading through it lets the address checker see a dangling one).
template <class List>
void checkCount(const List& list, uint32_t count) {
    if (list.size() != count) std::abort();
}

// Keeps a read that nothing else uses.
void keep(size_t value) { asm volatile("" : : "r"(value)); }

void touch(const ostrel::Address* address) {
    if (address) keep(address->zone);
}

void checkAreaLinks(const ostrel::List<ostrel::AreaLink>& downlinks, uint32_t count) {
    checkCount(downlinks, count);
    for (const ostrel::AreaLink& areaLink : downlinks) {
        if (!areaLink.link) std::abort();
        touch(&areaLink.link->aka);
    }
}

template <class AreaList>
void checkAreas(const AreaList& areas, uint32_t count) {
    checkCount(areas, count);
    for (const auto& area : areas) {
        touch(area.useAka);
        checkAreaLinks(area.downlinks, area.downlinkCount);
    }
}

void checkRecord(const ostrel::Config& config) {
    if (config.configFiles.empty()) std::abort();
    checkCount(config.configFiles, config.configFileCount);
    checkCount(config.address, config.addressCount);
    checkCount(config.publicDir, config.publicDirCount);
    checkCount(config.link, config.linkCount);
    for (const ostrel::Link& link : config.link) {
        touch(link.ouraka);
        if (link.packer) keep(link.packer->packer.size());
    }
    for (const ostrel::Area* area : {&config.netMailArea, &config.dupearea, &config.badarea}) {
        touch(area->useAka);
        checkAreaLinks(area->downlinks, area->downlinkCount);
    }
    checkAreas(config.echoarea, config.echoareaCount);
    checkAreas(config.localarea, config.localareaCount);
    checkAreas(config.filearea, config.fileareaCount);
    checkCount(config.bbsarea, config.bbsareaCount);
    for (const auto* routes : {&config.route, &config.routefile, &config.routemail})
        for (const ostrel::Route& route : *routes)
            if (route.target) touch(&route.target->aka);
    checkCount(config.route, config.routeCount);
    checkCount(config.routefile, config.routefileCount);
    checkCount(config.routemail, config.routemailCount);
    checkCount(config.pack, config.packCount);
    checkCount(config.unpack, config.unpackCount);
    for (const ostrel::Unpack& unpack : config.unpack) {
        checkCount(unpack.matchCode, unpack.codeSize);
        checkCount(unpack.mask, unpack.codeSize);
    }
    checkCount(config.carbon, config.carbonCount);
    for (const ostrel::Carbon& carbon : config.carbon)
        if (carbon.area) touch(carbon.area->useAka);
    checkCount(config.remap, config.remapCount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    Harness& h = harness();
    std::string pattern = "/tmp/ostrel-fuzz-XXXXXX";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) pattern = std::string(tmp) + "/ostrel-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    h.directory = pattern;
    std::atexit(removeWorkDirectory);
    h.originalDirectory = open(".", O_RDONLY | O_DIRECTORY);
    h.sink = std::fopen("/dev/null", "w");
    if (h.originalDirectory < 0 || !h.sink) {
        std::perror("ostrel fuzz set-up");
        std::exit(1);
    }
    setenv("HOME", h.directory.c_str(), 1);
    unsetenv("OSTREL");

    // A crash is written while the private directory is current: unless told
    // otherwise, put the crashing input where the fuzzer was started instead.
    bool hasPrefix = false;
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) hasPrefix = true;
    if (!hasPrefix) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            static std::vector<char*> arguments;
            static std::string prefix;
            prefix = std::string("-artifact_prefix=") + cwd + "/";
            arguments.assign(*argv, *argv + *argc);
            arguments.push_back(prefix.data());
            arguments.push_back(nullptr);
            *argc += 1;
            *argv = arguments.data();
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    if (!staysInWorkDirectory(data)) return -1;
    Harness& h = harness();
    if (chdir(h.directory.c_str()) != 0) std::abort();
    writeFiles(data);
    {
        ostrel::LoadResult result = ostrel::loadConfigFile(kMainName, h.sink, h.sink);
        if (!result.opened) std::abort();
        // Only a load that ran out of memory gives no record.
        if (!result.config && !result.outOfMemory) std::abort();
        if (result.config) {
            // The record must be whole however the load went: walk what
            // points between its lists.
            checkRecord(*result.config);
            if (!result.wasError) {
                std::string out;
                for (bool flag : {false, true}) {
                    ostrel::writeGoldedConfig(*result.config, flag, out);
                    ostrel::writeJson(*result.config, flag, out);
                    keep(out.size());
                    out.clear();
                }
                ostrel::writeSquishConfig(*result.config, out);
                ostrel::writeMsgedConfig(*result.config, out);
                keep(out.size());
            }
            ostrel::freeConfig(std::move(result.config));
        }
    }
    std::fflush(h.sink);
    if (fchdir(h.originalDirectory) != 0) std::abort();
    return 0;
}
