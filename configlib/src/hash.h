// SPDX-License-Identifier: MIT
// Keyed hashing for the tables of a load. The key is drawn once per process,
// so that a configuration written by someone who has read this code still
// cannot choose keys that collide: each table keeps its expected cost.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel {

struct HashKey {
    uint64_t k0, k1, k2, k3;
};

// Drawn from std::random_device; where it has no source, from the clock and
// where the process lies in memory. Throws only std::bad_alloc.
HashKey drawHashKey();

// The process's key, drawn on first use (once, also when threads race).
inline const HashKey& hashKey() {
    static const HashKey key = drawHashKey();
    return key;
}

// SipHash-1-3 of the bytes under the process's key.
uint64_t hashBytes(std::string_view bytes);
// The same of the bytes with the ASCII letters lower-cased: equal for names
// that differ only in letter case.
uint64_t hashBytesNoCase(std::string_view bytes);

// The low and the high half of the 128-bit product, folded into one word.
inline uint64_t multiplyFold(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
    __extension__ typedef unsigned __int128 Wide;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t low = aLow * bLow, cross1 = aHigh * bLow, cross2 = aLow * bHigh;
    const uint64_t middle = (low >> 32) + (cross1 & 0xFFFFFFFFu) + (cross2 & 0xFFFFFFFFu);
    const uint64_t high = aHigh * bHigh + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32);
    return ((middle << 32) | (low & 0xFFFFFFFFu)) ^ high;
#endif
}

// Two words (an address's four numbers) under the key: two keyed
// multiply-folds, which cost a few cycles on the path of every link lookup
// where SipHash's rounds would cost several times as much. Without the key
// no pair of inputs can be told to collide, and the second fold carries every
// bit of the first into the low bits that pick a slot.
inline uint64_t hashWords(uint64_t a, uint64_t b, const HashKey& key) {
    return multiplyFold(multiplyFold(a ^ key.k0, b ^ key.k1) ^ key.k2, key.k3);
}

}  // namespace ostrel
