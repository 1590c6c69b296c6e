// A pool for the many small blocks a loaded record is made of.
//
// A hub's record is about a million small blocks (names, file names,
// descriptions, link lists, list nodes) that all live until the program
// ends. The C library's allocator spends a good part of a run sorting and
// merging such blocks; here a block of up to 1016 bytes is cut from a large
// slab, and a released one goes onto the free list of its size class, ready
// for the next request of that class. Larger blocks are the C library's.
//
// Every block carries its size class in the 8 bytes before it, so a block
// can be released without its size. Blocks are aligned to 16 bytes, as the
// default operator new promises.
#pragma once

#include <atomic>
#include <cstddef>

namespace ostrel {

class BlockPool {
public:
    static constexpr std::size_t kAlignment = 16;
    static constexpr std::size_t kLargestSmallBlock = 1016;

    constexpr BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() { releaseSlabs(); }

    // A block of at least `size` bytes, or null when memory ran out.
    void* allocate(std::size_t size) noexcept;
    // `block` came from allocate() of this pool, or is null.
    void release(void* block) noexcept;

    // The bytes the pool has taken from the C library for its slabs.
    std::size_t slabBytes() const noexcept { return slabBytes_; }

private:
    static constexpr std::size_t kClasses = (kLargestSmallBlock + 8) / kAlignment;   // 64

    void* allocateLarge(std::size_t size) noexcept;
    void* carve(std::size_t sizeClass) noexcept;
    void releaseSlabs() noexcept;

    void lock() noexcept {
        while (busy_.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() noexcept { busy_.clear(std::memory_order_release); }

    std::atomic_flag busy_;
    void* free_[kClasses + 1] = {};   // by size class; 0 is unused
    char* next_ = nullptr;            // the next block's header in the current slab
    char* end_ = nullptr;
    void* slabs_ = nullptr;           // every slab, the newest first
    std::size_t nextSlabSize_ = 2 * 1024 * 1024;   // doubled up to 32 MiB
    std::size_t slabBytes_ = 0;
};

}  // namespace ostrel
