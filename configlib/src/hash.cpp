// SPDX-License-Identifier: MIT
// The process's hash key and the keyed hash of texts.
#include "hash.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <random>

namespace ostrel {
namespace {

struct SipState {
    uint64_t v0, v1, v2, v3;

    explicit SipState(const HashKey& key)
        : v0(key.k0 ^ 0x736f6d6570736575ull),
          v1(key.k1 ^ 0x646f72616e646f6dull),
          v2(key.k0 ^ 0x6c7967656e657261ull),
          v3(key.k1 ^ 0x7465646279746573ull) {}
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void take(uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
    uint64_t finish() {
        v2 ^= 0xff;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// The bytes 'A' to 'Z' of a word made lower case, all eight at once.
uint64_t lowerWord(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t low7 = word & (0x7f * ones);
    const uint64_t fromA = low7 + (0x80 - 'A') * ones;        // high bit set from 'A' on
    const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * ones;    // and from past 'Z' on
    const uint64_t upper = (fromA ^ pastZ) & ~word & (0x80 * ones);
    return word | upper >> 2;   // 0x80 >> 2 is the case bit 0x20
}

template <bool FoldCase>
uint64_t sipHash(std::string_view bytes) {
    SipState state(hashKey());
    const char* p = bytes.data();
    size_t left = bytes.size();
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        state.take(FoldCase ? lowerWord(word) : word);
    }
    uint64_t last = 0;
    if (left) std::memcpy(&last, p, left);   // the rest fill the low bytes here
    if (FoldCase) last = lowerWord(last);
    state.take(last ^ uint64_t{bytes.size()} << 56);
    return state.finish();
}

}  // namespace

HashKey drawHashKey() {
    HashKey key{};
    try {
        std::random_device device;
        auto word = [&device] { return uint64_t{device()} << 32 | device(); };
        key = {word(), word(), word(), word()};
    } catch (const std::bad_alloc&) {
        throw;   // the next use tries again
    } catch (...) {
        // No source of randomness here (a bare chroot): what differs from
        // one run to the next is still better than a key all can know.
        const HashKey fixed{0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                            0x082efa98ec4e6c89ull};
        const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const uint64_t wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        const auto here = reinterpret_cast<uintptr_t>(&key);
        const auto code = reinterpret_cast<uintptr_t>(&drawHashKey);
        key = {hashWords(now, here, fixed), hashWords(wall, code, fixed), hashWords(here, now ^ wall, fixed),
               hashWords(code, wall - now, fixed)};
    }
    key.k3 |= 1;   // the last fold multiplies by it
    return key;
}

uint64_t hashBytes(std::string_view bytes) { return sipHash<false>(bytes); }

uint64_t hashBytesNoCase(std::string_view bytes) { return sipHash<true>(bytes); }

}  // namespace ostrel
