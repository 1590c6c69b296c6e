// SPDX-License-Identifier: MIT
#include "diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

namespace ostrel {
namespace {

// Writes the unified diff of two texts. Both are split into lines, equal lines get equal numbers,
// Differ marks on those numbers which lines go and which come, and the marks are gathered into
// runs and printed as hunks with up to three lines of context. The lines are views into the
// caller's texts, which must stay alive and unchanged until the hunks are written. A work budget
// bounds the search, at the price of a longer diff when it runs out.
constexpr size_t kContext = 3;

// Each line with its line feed, if it has one.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        // "a\nb" gives "a\n" and "b"; an empty text gives no line. As the feed stays in the line,
        // "b" and "b\n" are different lines, and a lost final feed shows up as a change.
        const size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// Lines are compared as numbers; equal lines get equal numbers. The hash is
// keyed per process, so that lines written to collide cost no more than
// others.
struct LineHash {
    uint64_t key;
    size_t operator()(std::string_view line) const {
        // The length goes in because the tail is padded with zero bytes: without it "a" and "a"
        // followed by a zero byte would hash alike.
        uint64_t h = key ^ (line.size() * 0x9E3779B97F4A7C15ull);
        size_t i = 0;
        for (; i + 8 <= line.size(); i += 8) {
            uint64_t chunk;
            std::memcpy(&chunk, line.data() + i, 8);
            h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        uint64_t tail = 0;
        std::memcpy(&tail, line.data() + i, line.size() - i);
        h = (h ^ tail) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

uint64_t processKey() {
    static const uint64_t key = [] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }();
    return key;
}

void number(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
            std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
    std::unordered_map<std::string_view, uint32_t, LineHash> numbers(0, LineHash{processKey()});
    numbers.reserve(before.size() + after.size());
    auto numberOf = [&numbers](std::string_view line) {
        // size() is read before the insertion, so a new line gets the next free number and a known
        // one keeps its own. Both texts share the map: x y x against y z becomes 0 1 0 and 1 2.
        return numbers.emplace(line, static_cast<uint32_t>(numbers.size())).first->second;
    };
    a.reserve(before.size());
    b.reserve(after.size());
    for (std::string_view line : before) a.push_back(numberOf(line));
    for (std::string_view line : after) b.push_back(numberOf(line));
}

// Myers' difference in linear space: the middle of an optimal path splits
// the problem in two, until one side is empty. Marks the lines of `a` that
// go and the lines of `b` that come.
class Differ {
public:
    Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
        : a_(a), b_(b), removed_(a.size(), 0), added_(b.size(), 0),
          // Enough for the differences of an edit, and a bound for the rest.
          budget_(64 * (a.size() + b.size()) + (1u << 20)) {}

    void run() { compare(0, a_.size(), 0, b_.size()); }
    const std::vector<uint8_t>& removed() const { return removed_; }
    const std::vector<uint8_t>& added() const { return added_; }

private:
    // Trims equal lines from both ends, then cuts the rest at the point split finds and solves
    // both parts. A cut at a corner would hand the same box back to compare without end, so such a
    // box is replaced whole.
    void compare(size_t aLo, size_t aHi, size_t bLo, size_t bHi) {
        while (aLo < aHi && bLo < bHi && a_[aLo] == b_[bLo]) ++aLo, ++bLo;
        while (aLo < aHi && bLo < bHi && a_[aHi - 1] == b_[bHi - 1]) --aHi, --bHi;
        if (aLo == aHi || bLo == bHi || budget_ == 0) return replace(aLo, aHi, bLo, bHi);
        size_t x, y;
        if (!split(aLo, aHi, bLo, bHi, x, y) || (x == aLo && y == bLo) || (x == aHi && y == bHi))
            return replace(aLo, aHi, bLo, bHi);
        compare(aLo, x, bLo, y);
        compare(x, aHi, y, bHi);
    }

    void replace(size_t aLo, size_t aHi, size_t bLo, size_t bHi) {
        std::fill(removed_.begin() + static_cast<ptrdiff_t>(aLo), removed_.begin() + static_cast<ptrdiff_t>(aHi), 1);
        std::fill(added_.begin() + static_cast<ptrdiff_t>(bLo), added_.begin() + static_cast<ptrdiff_t>(bHi), 1);
    }

    // Stops at 0 instead of wrapping around, and the budget never rises again: from then on
    // compare still trims equal ends but replaces whatever is left.
    bool spend(size_t work) {
        budget_ = work < budget_ ? budget_ - work : 0;
        return budget_ != 0;
    }

    // A point (x, y) on an optimal path from (aLo, bLo) to (aHi, bHi), found
    // from both ends at once; false when there is none short of replacing
    // everything, or the budget ran out.
    bool split(size_t aLo, size_t aHi, size_t bLo, size_t bHi, size_t& splitX, size_t& splitY) {
        const ptrdiff_t n = static_cast<ptrdiff_t>(aHi - aLo);
        const ptrdiff_t m = static_cast<ptrdiff_t>(bHi - bLo);
        const ptrdiff_t maxD = (n + m + 1) / 2;
        // Diagonal k holds the points with x - y = k, and this shifts -maxD to index 0. For n = 4
        // and m = 3, maxD is 4 and the 10 slots hold diagonals -4 to 5.
        const ptrdiff_t offset = maxD;
        const size_t length = static_cast<size_t>(2 * maxD + 2);
        forward_.assign(length, -1);
        backward_.assign(length, -1);
        // Seeds diagonal 1 so that round 0, which takes its x from diagonal k + 1, starts at x =
        // 0. The -1 elsewhere means not reached yet.
        forward_[static_cast<size_t>(offset + 1)] = 0;
        backward_[static_cast<size_t>(offset + 1)] = 0;
        const ptrdiff_t delta = n - m;
        // Every path has the parity of n - m in its number of edits. When that is odd, the
        // searches meet with the forward one a step ahead, so only its loop tests for it; when
        // even, only the backward loop does.
        const bool front = (delta & 1) != 0;
        const uint32_t* a = a_.data() + aLo;
        const uint32_t* b = b_.data() + bLo;
        // Diagonals that ran off the grid on either side are not followed again.
        ptrdiff_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        auto at = [offset](std::vector<ptrdiff_t>& v, ptrdiff_t k) -> ptrdiff_t& {
            return v[static_cast<size_t>(offset + k)];
        };
        for (ptrdiff_t d = 0; d < maxD; ++d) {
            size_t work = 0;
            for (ptrdiff_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                // Coming from k + 1 keeps x and moves y, which adds a line of `b`; coming from k -
                // 1 moves x, which removes a line of `a`. The one that is further along wins, and
                // on a tie the removal.
                ptrdiff_t x1 = (k1 == -d || (k1 != d && at(forward_, k1 - 1) < at(forward_, k1 + 1)))
                                   ? at(forward_, k1 + 1)
                                   : at(forward_, k1 - 1) + 1;
                ptrdiff_t y1 = x1 - k1;
                const ptrdiff_t x0 = x1;
                while (x1 < n && y1 < m && a[x1] == b[y1]) ++x1, ++y1;
                work += static_cast<size_t>(x1 - x0) + 1;
                at(forward_, k1) = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    // The backward search counts from the far corner, so its x2 is n - x2 here and
                    // its diagonal k2 is delta - k2. The searches have met once the forward x is
                    // at or past that point.
                    const ptrdiff_t k2 = delta - k1;
                    if (k2 >= -maxD && k2 <= maxD && at(backward_, k2) != -1 && x1 >= n - at(backward_, k2)) {
                        splitX = aLo + static_cast<size_t>(x1);
                        splitY = bLo + static_cast<size_t>(y1);
                        return true;
                    }
                }
            }
            for (ptrdiff_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                ptrdiff_t x2 = (k2 == -d || (k2 != d && at(backward_, k2 - 1) < at(backward_, k2 + 1)))
                                   ? at(backward_, k2 + 1)
                                   : at(backward_, k2 - 1) + 1;
                ptrdiff_t y2 = x2 - k2;
                const ptrdiff_t x0 = x2;
                while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) ++x2, ++y2;
                work += static_cast<size_t>(x2 - x0) + 1;
                at(backward_, k2) = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const ptrdiff_t k1 = delta - k2;
                    if (k1 >= -maxD && k1 <= maxD && at(forward_, k1) != -1 && at(forward_, k1) >= n - x2) {
                        const ptrdiff_t x1 = at(forward_, k1);
                        splitX = aLo + static_cast<size_t>(x1);
                        splitY = bLo + static_cast<size_t>(x1 - k1);
                        return true;
                    }
                }
            }
            if (!spend(work)) return false;
        }
        // One line against a different one has maxD = 1: round 0 moves neither end, the two do not
        // meet, and compare replaces the line.
        return false;
    }

    const std::vector<uint32_t>& a_;
    const std::vector<uint32_t>& b_;
    std::vector<uint8_t> removed_;
    std::vector<uint8_t> added_;
    // Scratch space of split, refilled on each call. compare needs nothing from it once split has
    // returned, so the recursive calls may overwrite it.
    std::vector<ptrdiff_t> forward_;
    std::vector<ptrdiff_t> backward_;
    size_t budget_;
};

// One run of changed lines: before[removeFrom, removeTo) goes and
// after[addFrom, addTo) comes in its place.
struct Change {
    size_t removeFrom, removeTo, addFrom, addTo;
};

std::vector<Change> changesOf(const std::vector<uint8_t>& removed, const std::vector<uint8_t>& added) {
    std::vector<Change> changes;
    size_t i = 0, j = 0;
    // Counts on the unmarked lines pairing up one to one, as Differ leaves them; otherwise a pass
    // could advance neither index. Removed 0 1 0 with added 0 1 1 0 gives the one change {1, 2, 1,
    // 3}.
    while (i < removed.size() || j < added.size()) {
        if (i < removed.size() && j < added.size() && !removed[i] && !added[j]) {
            ++i, ++j;
            continue;
        }
        Change change{i, i, j, j};
        while (i < removed.size() && removed[i]) ++i;
        while (j < added.size() && added[j]) ++j;
        change.removeTo = i;
        change.addTo = j;
        changes.push_back(change);
    }
    return changes;
}

// "start,count" as diff writes it: the count alone is left out when it is
// 1, and an empty range names the line before it.
void appendRange(TextSink& out, size_t from, size_t count) {
    // `from` counts from 0. With from = 4, count 3 gives "5,3", count 1 gives "5" and count 0
    // gives "4,0".
    appendNumber(out, count == 0 ? from : from + 1);
    if (count != 1) {
        out += ',';
        appendNumber(out, count);
    }
}

void appendLine(TextSink& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

void writeHunks(TextSink& out, const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
                const std::vector<Change>& changes) {
    for (size_t first = 0; first < changes.size();) {
        // Changes whose contexts touch or overlap make one hunk.
        size_t last = first;
        // A change ending at 10 and the next starting at 16 leave 6 common lines and share a hunk;
        // with a start of 17 a second hunk begins.
        while (last + 1 < changes.size() && changes[last + 1].removeFrom - changes[last].removeTo <= 2 * kContext)
            ++last;
        const Change& head = changes[first];
        const Change& tail = changes[last];
        const size_t lead = std::min(kContext, head.removeFrom);
        const size_t trail = std::min(kContext, before.size() - tail.removeTo);
        const size_t beforeFrom = head.removeFrom - lead;
        const size_t afterFrom = head.addFrom - lead;
        out += "@@ -";
        // For ten lines with the fifth replaced, lead and trail are 3 and beforeFrom is 1, so the
        // count is 5 + 3 - 1 = 7 and the header reads "@@ -2,7 +2,7 @@".
        appendRange(out, beforeFrom, tail.removeTo + trail - beforeFrom);
        out += " +";
        appendRange(out, afterFrom, tail.addTo + trail - afterFrom);
        out += " @@\n";
        size_t i = beforeFrom;
        for (size_t c = first; c <= last; ++c) {
            for (; i < changes[c].removeFrom; ++i) appendLine(out, ' ', before[i]);
            for (; i < changes[c].removeTo; ++i) appendLine(out, '-', before[i]);
            for (size_t j = changes[c].addFrom; j < changes[c].addTo; ++j) appendLine(out, '+', after[j]);
        }
        for (; i < tail.removeTo + trail; ++i) appendLine(out, ' ', before[i]);
        first = last + 1;
    }
}

}  // namespace

std::string diffLabel(std::string_view prefix, std::string_view name) {
    std::string label(prefix);
    label += name.substr(!name.empty() && name[0] == '/' ? 1 : 0);
    const bool plain = std::none_of(label.begin(), label.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '"' || c == '\\';
    });
    if (plain) return label;
    std::string quoted = "\"";
    static constexpr char kOctal[] = "01234567";
    for (char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                quoted += '\\';
                // Three octal digits: byte 0x1B is 27, which gives 0, 3 and 3, so \033. Bytes from
                // 0x80 up are kept as they are.
                quoted += kOctal[byte >> 6];
                quoted += kOctal[(byte >> 3) & 7];
                quoted += kOctal[byte & 7];
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

bool writeUnifiedDiff(std::string_view before, std::string_view after, bool beforeExists, const DiffLabels& labels,
                      TextSink& out) {
    // When the file does not exist yet, even an empty `after` gets the two header lines and true,
    // with no hunk below if `before` is empty too.
    if (beforeExists && before == after) return false;
    out += "--- ";
    out += labels.before;
    out += "\n+++ ";
    out += labels.after;
    out += '\n';
    const std::vector<std::string_view> beforeLines = splitLines(before);
    const std::vector<std::string_view> afterLines = splitLines(after);
    std::vector<uint32_t> a, b;
    number(beforeLines, afterLines, a, b);
    Differ differ(a, b);
    differ.run();
    writeHunks(out, beforeLines, afterLines, changesOf(differ.removed(), differ.added()));
    return true;
}

}  // namespace ostrel
