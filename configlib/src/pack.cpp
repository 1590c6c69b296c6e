// SPDX-License-Identifier: MIT
// pack, unpack and the per-link packer: the outside programs that pack and
// unpack mail, and how an archive is recognised by its signature.
#include <cstring>

#include "numbers.h"
#include "pack.h"
#include "readers.h"

namespace ostrel {

int addPack(LoadContext& ctx, Value value, Config& config) {
    char* name = value ? nextWord(ctx, value) : nullptr;
    char* call = name ? restOfLine(ctx) : nullptr;
    if (!call || !*call) return parameterMissing(ctx);
    Pack& pack = appendTo(ctx, config.pack, config.packCount);
    pack.packer = keep(ctx, name);
    pack.call = keep(ctx, call);
    // Kept also when the checks below fail, and the first of a name stays
    // the one a "packer" statement finds.
    ctx.packers.try_emplace(name, &pack);
    if (!std::strstr(call, "$a")) {
        say(ctx, Say::PackWithoutA);
        return 2;
    }
    if (!std::strstr(call, "$f")) {
        say(ctx, Say::PackWithoutF);
        return 2;
    }
    return 0;
}

int addUnpack(LoadContext& ctx, Value value, Config& config) {
    if (!value) return parameterMissing(ctx);
    // Blanks and tabs are passed over, not taken out: the line is cut into
    // tokens where it lies and must stay as it was read around them.
    auto skipBlanks = [](char* p) { return p + std::strspn(p, " \t"); };
    char* call = skipBlanks(value);
    char* rest;
    if (*call == '"') {
        ++call;
        char* end = std::strchr(call, '"');
        rest = end ? end + 1 : call + std::strlen(call);
        if (end) cutAt(ctx, end);
    } else {
        size_t length = std::strcspn(call, " \t");
        rest = call + length;
        if (*rest) cutAt(ctx, rest++);
    }
    rest = skipBlanks(rest);

    Unpack& unpack = appendTo(ctx, config.unpack, config.unpackCount);
    unpack.call = keep(ctx, call);
    if (!std::strstr(call, "$a")) {
        say(ctx, Say::UnpackWithoutA);
        return 2;
    }

    char* offsetWord = nextWord(ctx, rest);
    char* codeWord = offsetWord ? nextWord(ctx) : nullptr;
    if (!codeWord) {
        say(ctx, Say::UnpackCodeMissing);
        return 1;
    }
    const std::optional<int32_t> offset = autoBaseClamped(offsetWord);
    if (!offset) {
        say(ctx, Say::UnpackOffsetWrong);
        return 1;
    }
    unpack.offset = *offset;

    // Two characters per byte, high half first; "?" is a half byte that
    // matches anything.
    const size_t length = std::strlen(codeWord);
    std::vector<uint8_t> matchCode((length + 1) / 2), mask((length + 1) / 2);
    for (size_t i = 0; i < length; ++i) {
        const char c = codeWord[i];
        uint8_t half = 0, halfMask = 0;
        if (c != '?') {
            const int digit = hexDigitValue(c);
            if (digit < 0) {
                say(ctx, Say::MatchCodeCharacter, {.number = static_cast<unsigned char>(c)});
                return 1;
            }
            half = static_cast<uint8_t>(digit);
            halfMask = 0xF;
        }
        const int shift = i % 2 == 0 ? 4 : 0;
        matchCode[i / 2] |= static_cast<uint8_t>(half << shift);
        mask[i / 2] |= static_cast<uint8_t>(halfMask << shift);
    }
    if (length % 2 != 0) {
        say(ctx, Say::MatchCodeOdd);
        return 1;
    }
    unpack.matchCode.assign(ctx.config.arena, matchCode.data(), matchCode.size());
    unpack.mask.assign(ctx.config.arena, mask.data(), mask.size());
    unpack.codeSize = static_cast<uint32_t>(length / 2);
    return 0;
}

int setLinkPacker(LoadContext& ctx, Value value, Link& link) {
    if (!value) return parameterMissing(ctx);
    if (const auto found = ctx.packers.find(std::string_view(value)); found != ctx.packers.end()) {
        link.packer = found->second;
        return 0;
    }
    say(ctx, Say::PackerNotFound, {.words = {value}});
    return 2;
}

}  // namespace ostrel
