// SPDX-License-Identifier: MIT
// A hub's areas are most of what a writer writes: a long list of them is
// written in pieces by several threads at once, each piece into a buffer of
// its own, while the caller's thread hands the buffers to the output in
// order and as they are. The text is the one a single thread writes.
#pragma once

#include <cstddef>
#include <functional>

#include "ostrel/config.h"
#include "output.h"

namespace ostrel {

// How a list of areas is written: by how many threads at most, from how
// many areas on, in pieces of how many.
struct Pieces {
    unsigned threads = 1;
    size_t from = 4096;
    size_t areas = 256;
};

// Writes `count` areas from `first`, the first of them the list's element
// `index`, into `out`; called on any thread, so it only reads.
using AreaPieceWriter =
    std::function<void(List<Area>::const_iterator first, size_t count, size_t index, TextSink& out)>;

// Writes the whole list through `write`: in pieces when `pieces` says so,
// else (or when no thread is to be had) piece after piece into `out`. Once
// `out` has failed, the pieces not yet begun are left out. An exception of
// a piece (running out of memory) ends the writing and is thrown here, once
// every thread has ended.
void writeAreasInPieces(const List<Area>& areas, TextSink& out, const Pieces& pieces, const AreaPieceWriter& write);

}  // namespace ostrel
