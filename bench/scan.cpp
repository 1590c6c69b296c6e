// SPDX-License-Identifier: MIT
// ostrel-bench-scan <file>: reads the file once and counts its lines and its
// words (runs of characters other than blank, tab, CR and LF), building
// nothing. bench/run times it beside the programs as their floor: what looking
// at every byte of a configuration once costs when it is done about as fast as
// the machine allows, with vector instructions (AVX2 where the processor has
// it, else SSE2, which every x86-64 has; the plain loop on other machines).
//
// ostrel-bench-scan --check [<file>...]: compares every counting routine the
// machine can run with the plain byte-at-a-time loop, on random texts cut at
// random places and on the files given; bench/run calls it before timing, so
// a floor that counts wrong never gets timed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

struct Counts {
    uint64_t lines = 0;
    uint64_t words = 0;
    bool inWord = false;  // the last byte counted belongs to a word
};

bool operator==(const Counts& a, const Counts& b) {
    return a.lines == b.lines && a.words == b.words && a.inWord == b.inWord;
}

// Adds size bytes to the counts; the calls for consecutive pieces of a file
// give the counts of the whole file.
using CountFunction = void (*)(const unsigned char* data, size_t size, Counts& counts);

// The reference: one byte at a time. Every other routine must agree with it.
void countPlain(const unsigned char* data, size_t size, Counts& counts) {
    unsigned inWord = counts.inWord;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        const unsigned separator = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        counts.lines += c == '\n';
        counts.words += !separator & !inWord;
        inWord = !separator;
    }
    counts.inWord = inWord;
}

#if defined(__x86_64__)

// 16 bytes at a time: the newlines and the word starts (a byte that is no
// separator after one that is) are counted in byte lanes, summed every 255
// blocks before a lane can overflow. Plain SSE2, without popcnt, which not
// every x86-64 has.
void countSse2(const unsigned char* data, size_t size, Counts& counts) {
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    // Only its last lane is read: all ones when the byte before is a separator.
    __m128i previous = counts.inWord ? zero : _mm_set1_epi8(-1);
    const auto laneSum = [&](__m128i lanes) {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    };
    size_t i = 0;
    while (size - i >= 16) {
        const size_t blocks = std::min<size_t>((size - i) / 16, 255);
        __m128i lines = zero, words = zero;
        for (size_t b = 0; b < blocks; ++b, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i newline = _mm_cmpeq_epi8(v, lf);
            const __m128i separator = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, tab)),
                                                   _mm_or_si128(_mm_cmpeq_epi8(v, cr), newline));
            const __m128i separatorBefore = _mm_or_si128(_mm_slli_si128(separator, 1), _mm_srli_si128(previous, 15));
            lines = _mm_sub_epi8(lines, newline);
            words = _mm_sub_epi8(words, _mm_andnot_si128(separator, separatorBefore));
            previous = separator;
        }
        counts.lines += laneSum(lines);
        counts.words += laneSum(words);
    }
    counts.inWord = !(_mm_movemask_epi8(previous) & 0x8000);
    countPlain(data + i, size - i, counts);
}

// 64 bytes at a time as bit masks, one bit a byte, counted with popcnt.
__attribute__((target("avx2,popcnt"))) void countAvx2(const unsigned char* data, size_t size, Counts& counts) {
    const __m256i blank = _mm256_set1_epi8(' '), tab = _mm256_set1_epi8('\t');
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    uint64_t lines = 0, words = 0;
    uint64_t separatorBefore = !counts.inWord;  // bit 0: the byte before the block
    size_t i = 0;
    for (; size - i >= 64; i += 64) {
        uint64_t separators = 0, newlines = 0;
        for (int half = 0; half < 2; ++half) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32 * half));
            const __m256i newline = _mm256_cmpeq_epi8(v, lf);
            const __m256i separator =
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, blank), _mm256_cmpeq_epi8(v, tab)),
                                _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), newline));
            separators |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(separator))) << (32 * half);
            newlines |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(newline))) << (32 * half);
        }
        lines += static_cast<uint64_t>(_mm_popcnt_u64(newlines));
        words += static_cast<uint64_t>(_mm_popcnt_u64(~separators & (separators << 1 | separatorBefore)));
        separatorBefore = separators >> 63;
    }
    counts.lines += lines;
    counts.words += words;
    counts.inWord = !separatorBefore;
    countPlain(data + i, size - i, counts);
}

#endif

struct Counter {
    const char* name;
    CountFunction count;
};

// What this machine can run, the fastest last.
std::vector<Counter> availableCounters() {
    std::vector<Counter> counters{{"plain", countPlain}};
#if defined(__x86_64__)
    counters.push_back({"sse2", countSse2});
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) counters.push_back({"avx2", countAvx2});
#endif
    return counters;
}

// Large reads into a buffer that stays in the cache, so that the scan costs
// what wc -l pays for reading, not a system call per few KiB. The buffer is
// page-aligned: one that starts a few bytes into a page (as a heap block of
// this size does) makes the kernel's copy out of the page cache more than
// twice as slow, its loads and stores aliasing 4 KiB apart.
constexpr size_t kBlockSize = 256 * 1024;
alignas(4096) unsigned char block[kBlockSize];

bool countFile(const char* name, CountFunction count, Counts& counts) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        count(block, static_cast<size_t>(n), counts);
    }
    ::close(fd);
    return true;
}

// splitmix64: the same numbers on every machine, so a failing case repeats.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

// A random text: runs of separators and of other bytes, among them those that
// differ from a separator in one bit or only in the high bit, and NUL.
std::vector<unsigned char> randomText(Random& random, size_t size) {
    static const unsigned char separators[] = {' ', '\t', '\r', '\n'};
    static const unsigned char nearMisses[] = {0x00, 0x08, 0x0b, 0x0c, 0x0e, 0x21, 0x2a, 0x8a, 0x89, 0x8d, 0xa0, 0xff};
    const size_t separatorShare = random.below(101);  // percent, so that some texts are all words or all blanks
    std::vector<unsigned char> text(size);
    for (size_t i = 0; i < size;) {
        const bool separator = random.below(100) < separatorShare;
        for (size_t run = 1 + random.below(random.below(4) ? 6 : 200); run > 0 && i < size; --run, ++i) {
            if (separator)
                text[i] = separators[random.below(sizeof separators)];
            else if (random.below(8) == 0)
                text[i] = nearMisses[random.below(sizeof nearMisses)];
            else
                text[i] = static_cast<unsigned char>(random.next());
        }
    }
    return text;
}

void describe(const char* what, const char* counter, const Counts& got, const Counts& expected) {
    std::fprintf(stderr, "%s: %s counts %llu lines, %llu words (in a word: %d), the plain loop %llu, %llu (%d)\n", what,
                 counter, static_cast<unsigned long long>(got.lines), static_cast<unsigned long long>(got.words),
                 got.inWord, static_cast<unsigned long long>(expected.lines),
                 static_cast<unsigned long long>(expected.words), expected.inWord);
}

// Every counter against the plain loop: whole texts at every alignment and
// cut into random pieces (the carry from one piece to the next), texts longer
// than a lane can count, and each given file read as bench/run reads it.
int check(int fileCount, char** files) {
    const std::vector<Counter> counters = availableCounters();
    Random random{20240917};
    int cases = 0, failures = 0;
    std::vector<unsigned char> padded;
    for (int n = 0; n < 3000 && failures < 10; ++n) {
        // Sizes 0 to 199 in turn, then mostly short texts and now and then
        // one longer than a byte lane can count without its sums.
        const bool isLong = n >= 200 && n % 25 == 0;
        const size_t size = n < 200 ? static_cast<size_t>(n) : isLong ? 4000 + random.below(40000) : random.below(1500);
        std::vector<unsigned char> text = randomText(random, size);
        if (n % 75 == 0) std::fill(text.begin(), text.end(), '\n');  // every lane counts every block
        if (n % 75 == 25)
            for (size_t i = 0; i < size; ++i) text[i] = i % 2 ? ' ' : 'w';  // a word start every other byte
        Counts start;
        start.inWord = random.below(2);
        Counts expected = start;
        countPlain(text.data(), text.size(), expected);
        // Copied to a random offset, so that loads cross every alignment.
        const size_t offset = random.below(64);
        padded.assign(offset + size, 0);
        std::copy(text.begin(), text.end(), padded.begin() + offset);
        const unsigned char* data = padded.data() + offset;
        for (const Counter& counter : counters) {
            Counts whole = start;
            counter.count(data, size, whole);
            Counts pieces = start;
            for (size_t done = 0; done < size;) {
                const size_t piece = std::min(size - done, random.below(4) ? random.below(130) : random.below(5000));
                counter.count(data + done, piece, pieces);
                done += piece;
            }
            cases += 2;
            for (const Counts* got : {&whole, &pieces}) {
                if (*got == expected) continue;
                char what[80];
                std::snprintf(what, sizeof what, "random text %d (%zu bytes at offset %zu%s)", n, size, offset,
                              got == &whole ? "" : ", in pieces");
                describe(what, counter.name, *got, expected);
                ++failures;
            }
        }
    }
    for (int f = 0; f < fileCount; ++f) {
        Counts expected;
        if (!countFile(files[f], countPlain, expected)) {
            std::perror(files[f]);
            return 1;
        }
        for (const Counter& counter : counters) {
            Counts got;
            if (!countFile(files[f], counter.count, got)) {
                std::perror(files[f]);
                return 1;
            }
            ++cases;
            if (!(got == expected)) {
                describe(files[f], counter.name, got, expected);
                ++failures;
            }
        }
    }
    std::string names;
    for (const Counter& counter : counters) names += std::string(names.empty() ? "" : ", ") + counter.name;
    if (failures) {
        std::fprintf(stderr, "scan check FAILED: %d of the %d cases run differ from the plain loop\n", failures, cases);
        return 1;
    }
    std::printf("scan check: %s agree on %d cases; the scan uses %s\n", names.c_str(), cases, counters.back().name);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) return check(argc - 2, argv + 2);
    if (argc != 2) {
        std::fputs("usage: ostrel-bench-scan <file> | --check [<file>...]\n", stderr);
        return 2;
    }
    Counts counts;
    if (!countFile(argv[1], availableCounters().back().count, counts)) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%llu lines, %llu words\n", static_cast<unsigned long long>(counts.lines),
                static_cast<unsigned long long>(counts.words));
    return 0;
}
