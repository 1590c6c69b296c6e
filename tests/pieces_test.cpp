// SPDX-License-Identifier: MIT
// A hub's areas go into the JSON document and the Squish configuration in
// pieces written by several threads at once: the text is the one a single
// thread writes, whatever the pieces and however many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <random>
#include <string>

#include "golded.h"
#include "json.h"
#include "msged.h"
#include "squish.h"
#include "support/load.h"

namespace {

using namespace ostrel;
using testing_support::loadText;

std::string inPieces(const Config& config, bool withSecrets, unsigned threads, size_t from, size_t areas) {
    std::string out;
    {
        StringSink sink(out);
        writeJsonInPieces(config, withSecrets, sink, threads, from, areas);
    }
    return out;
}

// The three configurations the other programs write, one after the other.
std::string othersInPieces(const Config& config, unsigned threads, size_t from, size_t areas) {
    std::string out;
    {
        StringSink sink(out);
        writeSquishConfigInPieces(config, sink, {threads, from, areas});
        writeSquishConfigInPieces(config, sink, {threads, from, areas}, true);
        writeGoldedConfigInPieces(config, false, sink, {threads, from, areas});
        writeMsgedConfigInPieces(config, sink, {threads, from, areas});
    }
    return out;
}

// Shows where two documents part, not both of them.
void expectSameDocument(const std::string& pieces, const std::string& whole) {
    if (pieces == whole) return;
    const size_t at = static_cast<size_t>(std::mismatch(pieces.begin(), pieces.end(), whole.begin(), whole.end()).first -
                                          pieces.begin());
    const size_t from = at < 60 ? 0 : at - 60;
    ADD_FAILURE() << "the documents part at byte " << at << ":\n  in pieces:   " << pieces.substr(from, 120)
                  << "\n  one thread: " << whole.substr(from, 120);
}

// Echo and local areas of every form, links and the carbon rules that point
// at areas by position.
std::string configuration(std::mt19937& random, int echoAreas, int localAreas) {
    std::string text = "address 2:5020/1\naddress 2:5020/2\nlink Up\naka 2:5020/100\npassword secret\n"
                       "link Down\naka 2:5020/101\noptgrp A\n";
    for (int i = 0; i < echoAreas; ++i) {
        text += "echoarea E" + std::to_string(i) + (random() % 5 ? " e" + std::to_string(i) : " Passthrough");
        if (random() % 3 == 0) text += " -d \"a back\\slash, a \"quote, \x01 \xFF " + std::to_string(i) + "\"";
        if (random() % 4 == 0) text += " -a 2:5020/2 -g B -p 9";
        text += random() % 2 ? " 2:5020/100 -r 2:5020/101" : " 2:5020/101 -mn";
        text += "\n";
    }
    for (int i = 0; i < localAreas; ++i) text += "localarea L" + std::to_string(i) + " l" + std::to_string(i) + "\n";
    text += "carbonto Joe\ncarbonarea E" + std::to_string(echoAreas / 2) + "\ncarbonfrom Ann\ncarbonarea L0\n";
    return text;
}

TEST(Pieces, TheTextIsTheOneOfOneThread) {
    std::mt19937 random(13);
    const int sizes[][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 3}, {7, 1}, {40, 9}, {301, 17}};
    for (const auto& size : sizes) {
        const auto loaded = loadText(configuration(random, size[0], size[1]));
        ASSERT_FALSE(loaded.result.wasError) << loaded.out;
        for (const bool withSecrets : {false, true}) {
            std::string whole;
            writeJson(loaded.config(), withSecrets, whole);
            for (unsigned threads : {2u, 3u, 5u, 9u})
                for (size_t areas : {size_t{1}, size_t{2}, size_t{7}, size_t{64}}) {
                    SCOPED_TRACE(testing::Message() << size[0] << " echo areas, " << size[1] << " local areas, "
                                                    << threads << " threads, pieces of " << areas);
                    expectSameDocument(inPieces(loaded.config(), withSecrets, threads, 0, areas), whole);
                }
            // Below the areas it takes pieces from, and on one thread, as it was.
            expectSameDocument(inPieces(loaded.config(), withSecrets, 4, 1000, 1), whole);
            expectSameDocument(inPieces(loaded.config(), withSecrets, 1, 0, 1), whole);
        }
        const std::string lines = othersInPieces(loaded.config(), 1, 0, 1);
        for (unsigned threads : {2u, 3u, 9u})
            for (size_t areas : {size_t{1}, size_t{3}, size_t{64}}) {
                SCOPED_TRACE(testing::Message() << "Squish, GoldEd and Msged, " << threads << " threads, pieces of "
                                                << areas);
                expectSameDocument(othersInPieces(loaded.config(), threads, 0, areas), lines);
            }
    }
}

// A piece that fails (memory, most likely) fails the writing: the caller
// gets its exception once every thread has ended, and nothing after it was
// handed to the output.
TEST(Pieces, AFailedPieceEndsTheWriting) {
    Config config;
    for (int i = 0; i < 100; ++i) config.echoarea.add(config.arena).group = static_cast<char>('0' + i % 10);
    for (const size_t failing : {size_t{0}, size_t{7}, size_t{99}}) {
        std::string out;
        StringSink sink(out);
        const auto write = [&](List<Area>::const_iterator area, size_t count, size_t index, TextSink& piece) {
            for (size_t i = 0; i < count; ++i, ++area) {
                if (index + i == failing) throw std::bad_alloc();
                piece += area->group;
            }
        };
        EXPECT_THROW(writeAreasInPieces(config.echoarea, sink, {4, 0, 3}, write), std::bad_alloc) << failing;
        sink.flush();
        std::string whole;
        for (int i = 0; i < 100; ++i) whole += static_cast<char>('0' + i % 10);
        EXPECT_LE(out.size(), failing) << failing;
        EXPECT_EQ(out, whole.substr(0, out.size())) << failing;
    }
}

// A destination that refuses everything, as a full disk does; its buffer
// holds a few bytes, so that the first refusal comes early.
class RefusingSink final : public TextSink {
public:
    RefusingSink() : TextSink(4) {}
    size_t taken = 0;

private:
    void take(const char*, size_t) override {
        ++taken;
        markFailed();
    }
};

// Once the output has failed, the pieces not yet begun are not written, on
// one thread or on several: only those already under way (as many as there
// are buffers, one a thread) are.
TEST(Pieces, AFailedOutputLeavesTheOtherPiecesUnwritten) {
    Config config;
    for (int i = 0; i < 1000; ++i) config.echoarea.add(config.arena).group = 'x';
    for (const unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RefusingSink sink;
        std::atomic<size_t> written{0};
        const auto write = [&](List<Area>::const_iterator area, size_t count, size_t, TextSink& piece) {
            ++written;
            for (size_t i = 0; i < count; ++i, ++area) piece += area->group;
        };
        writeAreasInPieces(config.echoarea, sink, {threads, 0, 2}, write);
        EXPECT_TRUE(sink.failed());
        EXPECT_EQ(sink.taken, 1u);
        // One thread: the three pieces that fill the buffer and the one that
        // meets it full. More: the first piece and those in the other buffers.
        EXPECT_LE(written.load(), threads == 1 ? 3u : threads) << "of 500";
    }
}

}  // namespace
