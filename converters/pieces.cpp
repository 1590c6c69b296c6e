// SPDX-License-Identifier: MIT
#include "pieces.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ostrel {

namespace {

// On the caller's thread alone, piece after piece into `out`, until the
// output fails: what would follow would go nowhere.
void writeHere(const List<Area>& areas, TextSink& out, size_t perPiece, const AreaPieceWriter& write) {
    if (areas.empty()) return write(areas.begin(), 0, 0, out);
    auto at = areas.begin();
    for (size_t index = 0; index < areas.size() && !out.failed(); index += perPiece) {
        const size_t count = std::min(areas.size() - index, perPiece);
        write(at, count, index, out);
        std::advance(at, count);
    }
}

}  // namespace

void writeAreasInPieces(const List<Area>& areas, TextSink& out, const Pieces& pieces, const AreaPieceWriter& write) {
    const size_t perPiece = std::max<size_t>(pieces.areas, 1);
    if (pieces.threads < 2 || areas.size() < std::max<size_t>(pieces.from, 1))
        return writeHere(areas, out, perPiece, write);
    struct Piece {
        List<Area>::const_iterator first;
        size_t count;
        size_t index;
        bool done = false;
    };
    std::vector<Piece> cut;
    auto at = areas.begin();
    for (size_t index = 0; index < areas.size(); index += perPiece) {
        const size_t count = std::min(areas.size() - index, perPiece);
        cut.push_back({at, count, index});
        std::advance(at, count);
    }
    const size_t workers = pieces.threads - 1;   // the caller's thread writes the output
    // Piece k goes into buffer k % buffers.size() once piece k -
    // buffers.size() has gone to the output: the buffers are used again and
    // again, and so few of them stay small.
    std::vector<std::string> buffers(workers + 1);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;      // the next piece to be written into its buffer
    size_t handed = 0;    // the pieces gone to the output
    bool stop = false;
    std::exception_ptr failure;
    auto work = [&] {
        for (;;) {
            size_t k;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next == cut.size() || next < handed + buffers.size(); });
                if (stop || next == cut.size()) return;
                k = next++;
            }
            try {
                StringSink sink(buffers[k % buffers.size()]);
                write(cut[k].first, cut[k].count, cut[k].index, sink);
            } catch (...) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    if (!failure) failure = std::current_exception();
                    stop = true;
                }
                changed.notify_all();
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                cut[k].done = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    // Every thread ends, however this ends.
    struct Join {
        std::vector<std::thread>& threads;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Join() {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (std::thread& thread : threads) thread.join();
        }
    } join{threads, mutex, changed, stop};
    for (size_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // as many as the system gives
        }
    }
    if (threads.empty()) return writeHere(areas, out, perPiece, write);
    for (size_t k = 0; k < cut.size(); ++k) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return cut[k].done || failure; });
            if (failure) std::rethrow_exception(failure);
        }
        std::string& text = buffers[k % buffers.size()];
        out.appendUnbuffered(text);
        // The pieces not yet begun are not begun (join stops them).
        if (out.failed()) return;
        text.clear();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++handed;
        }
        changed.notify_all();
    }
}

}  // namespace ostrel
