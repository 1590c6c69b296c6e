// SPDX-License-Identifier: MIT
// The scans of a statement's words, 16 bytes at a time on lines with room
// after them, and one byte at a time elsewhere: both give the same, on random
// and edge inputs placed at every alignment, and so does the tokenizer built
// on them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "address.h"
#include "area.h"
#include "context.h"
#include "scan.h"

namespace {

using namespace ostrel;

// A line at `offset` bytes into a block, with the padding after it that the
// read loop leaves; the bytes after the terminator are `fill`.
struct PaddedLine {
    std::vector<char> block;
    char* line;
    PaddedLine(const std::string& text, size_t offset, char fill)
        : block(offset + text.size() + 1 + kLinePadding, fill) {
        line = block.data() + offset;
        std::copy(text.begin(), text.end(), line);
        line[text.size()] = '\0';
    }
};

// Texts made of the bytes the scans tell apart, and their neighbours.
std::string randomText(std::mt19937& random, size_t length) {
    // The digits with their high bit set, and the bytes next to '0', '9',
    // ':' and '/', are among them.
    static const char bytes[] = {' ', '\t', ' ', ' ', '0', '9', '5', ':', '/', '.', '@', '-', 'a', 'Z', '"', '\n',
                                 '\x01', '\x7F', '\x80', '\xFF', '\xA0', '\x89', '\xB0', '\xB9', ';', '1', '2',
                                 '3', '4', '\xBA'};
    std::string text;
    for (size_t i = 0; i < length; ++i) text += bytes[random() % sizeof bytes];
    return text;
}

std::vector<std::string> edgeTexts() {
    std::vector<std::string> texts = {"", " ", "\t", "  \t  x", "x", std::string(40, ' ') + "x", std::string(40, 'x'),
                                      "2:5020/1", "2:5020/1.0", "2:5020/1@fidonet", "2:5020/1.12@x y",
                                      "123456789:123456789/123456789.123456789", "1234567890:1/1", "1:1/1.",
                                      "1:1/", "1::1/1", "1:1/1 -r", "1:1/1\t2:2/2", "4294967295:1/1",
                                      "999999999:999999999/999999999", "0:0/0", "01:002/0003.00004", "1:1/1x",
                                      "1:1/1.1.1", "1:1/1@", "1:1/1@a@b", "2:5020/1.9 2:5020/1.16", "7:7/7 "};
    for (size_t n = 1; n <= 20; ++n) texts.push_back(std::string(n, '9') + ":1/1");
    for (size_t n = 1; n <= 12; ++n)
        texts.push_back("1:" + std::string(n, '8') + "/" + std::string(n, '7') + "." + std::string(n, '6'));
    return texts;
}

std::string describeAddress(const char* start, const char* end, const AddressNumbers& n) {
    if (!end) return "none";
    return std::to_string(end - start) + " " + std::to_string(n.zone) + ":" + std::to_string(n.net) + "/" +
           std::to_string(n.node) + "." + std::to_string(n.point);
}

void expectScansAgree(const std::string& text) {
    for (size_t offset = 0; offset < 16; ++offset)
        for (char fill : {'\0', ' ', '7'}) {
            SCOPED_TRACE(testing::Message() << "\"" << text << "\" at offset " << offset << ", then "
                                            << static_cast<int>(fill));
            PaddedLine padded(text, offset, fill);
            for (size_t at = 0; at <= text.size(); ++at) {
                char* p = padded.line + at;
                ASSERT_EQ(scan::skipBlanksPadded(p), scan::skipBlanks(p)) << "from " << at;
                ASSERT_EQ(scan::wordEndPadded(p), scan::wordEnd(p)) << "from " << at;
                AddressNumbers plain{}, fast{};
                const char* plainEnd = readPlainAddressWord(p, plain);
                const char* fastEnd = readPlainAddressWordPadded(p, fast);
                ASSERT_EQ(describeAddress(p, fastEnd, fast), describeAddress(p, plainEnd, plain)) << "from " << at;
            }
        }
}

TEST(Scans, SixteenBytesAtATimeAgreeWithOneAtATime) {
    for (const std::string& text : edgeTexts()) expectScansAgree(text);
    std::mt19937 random(5);
    for (int i = 0; i < 400; ++i) expectScansAgree(randomText(random, random() % 48));
    // Link words of random parts: lengths from 0 to 11 digits each.
    for (int i = 0; i < 300; ++i) {
        auto digits = [&] { return std::to_string(random() % 100000) + std::string(random() % 7 == 0 ? 6 : 0, '0'); };
        std::string word = digits() + ":" + digits() + "/" + digits();
        if (random() % 2) word += "." + digits();
        if (random() % 4 == 0) word += "@fidonet";
        expectScansAgree(word + (random() % 2 ? " -r" : ""));
    }
}

// The tokenizer on a padded line and on a plain one: the same words, the
// same cuts, the same place to go on from.
TEST(Scans, TheTokenizerReadsPaddedLinesAsPlainOnes) {
    std::mt19937 random(9);
    for (int i = 0; i < 300; ++i) {
        const std::string text = randomText(random, random() % 60);
        std::vector<std::string> words[2];
        for (bool padded : {false, true}) {
            std::mt19937 choices(static_cast<uint32_t>(i));   // the same for both
            PaddedLine line(text, static_cast<size_t>(i % 16), 'q');
            Config config;
            LoadContext ctx(config, nullptr, nullptr);
            ctx.paddedLine = padded;
            for (char* word = nextWord(ctx, line.line); word; word = choices() % 5 ? nextWord(ctx) : nullptr) {
                words[padded].push_back(std::string(word) + "|" + std::to_string(word - line.line));
                if (char* ahead = peekWord(ctx)) words[padded].push_back("peek " + std::to_string(ahead - line.line));
            }
            words[padded].push_back("next " + std::to_string(ctx.tokenNext ? ctx.tokenNext - line.line : -1));
            words[padded].push_back(std::string(line.line, text.size()));
        }
        EXPECT_EQ(words[1], words[0]) << text;
    }
}

// A description after "-d", 16 bytes at a time on a padded line and a byte
// at a time on another: the same text, the same diagnostics, the tokenizer
// left at the same place, the line cut the same.
TEST(Scans, DescriptionsReadOnPaddedLinesAsOnPlainOnes) {
    std::mt19937 random(17);
    std::vector<std::string> texts = {"\"\"", "\"", "\"a\"", "  \"two  words\" 2:1/1", "\"open", "\"a\\\"b\" x",
                                      "\"" + std::string(78, 'x') + "\"", "\"" + std::string(79, 'x') + "\"",
                                      "\"" + std::string(40, 'x') + " " + std::string(39, 'y') + "\" z",
                                      "\"tab\tin\" -p 1", "\"quote\"inside\" -x", "", "   ", "\" lone \""};
    static const char bytes[] = {' ', ' ', ' ', '"', 'a', 'b', '\t', 'x', '-'};
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const size_t length = random() % 120;
        for (size_t k = 0; k < length; ++k) text += bytes[random() % sizeof bytes];
        texts.push_back(text);
    }
    for (const std::string& text : texts)
        for (size_t offset : {size_t{0}, size_t{7}, size_t{15}}) {
            std::string seen[2];
            for (bool padded : {false, true}) {
                PaddedLine line(text, offset, 'q');
                Config config;
                LoadContext ctx(config, nullptr, nullptr);
                ctx.paddedLine = padded;
                ctx.tokenNext = line.line;
                const Text read = parseAreaDescription(ctx);
                seen[padded] = (read ? "\"" + std::string(read.view()) + "\"" : std::string("none")) + " next " +
                               std::to_string(ctx.tokenNext ? ctx.tokenNext - line.line : -1) + " said " +
                               std::to_string(ctx.diagnostics->diagnostics.size()) + " " +
                               (ctx.diagnostics->diagnostics.empty()
                                    ? ""
                                    : std::to_string(static_cast<int>(ctx.diagnostics->diagnostics[0].say))) +
                               " line " + std::string(line.line, text.size());
            }
            ASSERT_EQ(seen[1], seen[0]) << "\"" << text << "\" at offset " << offset;
        }
}

}  // namespace
