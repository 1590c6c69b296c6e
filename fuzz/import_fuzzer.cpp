// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes through the import, in each of its four formats,
// and holds it to what it promises: no crash and no hang; statements and
// findings that grow no faster than the input; statements that load without
// an error or an unknown line; and, for the configuration they make, the
// round trip: each converter's output imports to statements that give that
// output again, with nothing to report.
//
// The first byte of an input chooses the format: "s" squish, "g" golded,
// "m" msged, "a" areasbbs (any other byte by its value modulo 4); the rest
// is the file.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "golded.h"
#include "import.h"
#include "msged.h"
#include "ostrel/config.h"
#include "squish.h"

namespace {

using ostrel::ImportFormat;

ImportFormat formatOf(uint8_t selector) {
    switch (selector) {
    case 's': return ImportFormat::Squish;
    case 'g': return ImportFormat::Golded;
    case 'm': return ImportFormat::Msged;
    case 'a': return ImportFormat::AreasBbs;
    default: {
        static constexpr ImportFormat kFormats[] = {ImportFormat::Squish, ImportFormat::Golded, ImportFormat::Msged,
                                                    ImportFormat::AreasBbs};
        return kFormats[selector % 4];
    }
    }
}

// The statements load without a word from the loader.
ostrel::LoadResult loadCleanly(const std::string& statements) {
    ostrel::LoadResult result = ostrel::loadConfigText(statements, "imported", nullptr, nullptr);
    if (!result.opened || result.wasError || !result.config) std::abort();
    for (const ostrel::Diagnostic& d : result.diagnostics)
        if (d.kind != ostrel::Diagnostic::Kind::Check) std::abort();
    return result;
}

struct Converter {
    ImportFormat format;
    std::function<void(const ostrel::Config&, std::string&)> write;
};

const Converter kConverters[] = {
    {ImportFormat::Golded, [](const ostrel::Config& c, std::string& out) { ostrel::writeGoldedConfig(c, false, out); }},
    {ImportFormat::Golded, [](const ostrel::Config& c, std::string& out) { ostrel::writeGoldedConfig(c, true, out); }},
    {ImportFormat::Squish, [](const ostrel::Config& c, std::string& out) { ostrel::writeSquishConfig(c, out, true); }},
    {ImportFormat::Squish, [](const ostrel::Config& c, std::string& out) { ostrel::writeSquishConfig(c, out, false); }},
    {ImportFormat::Msged, [](const ostrel::Config& c, std::string& out) { ostrel::writeMsgedConfig(c, out); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<ostrel::ImportFinding> findings;
    const std::string statements = ostrel::importConfig(formatOf(data[0]), input, findings);
    // Linear: an address of a node list may be a character or two, and its
    // statements some ninety.
    if (statements.size() > 128 * input.size() + 4096 || findings.size() > input.size() + 1) std::abort();
    const ostrel::LoadResult loaded = loadCleanly(statements);

    for (const Converter& converter : kConverters) {
        std::string written;
        converter.write(*loaded.config, written);
        std::vector<ostrel::ImportFinding> again;
        const std::string imported = ostrel::importConfig(converter.format, written, again);
        if (!again.empty()) std::abort();
        const ostrel::LoadResult reloaded = loadCleanly(imported);
        std::string rewritten;
        converter.write(*reloaded.config, rewritten);
        if (rewritten != written) std::abort();
    }
    return 0;
}
