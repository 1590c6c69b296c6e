// SPDX-License-Identifier: MIT
// The record's store: the arena's slabs, and the record's empty state.
#include <algorithm>

#include "ostrel/config.h"
#include "platform.h"

namespace ostrel {
namespace {

// Slabs start small, so that a node's few hundred lines take little, and
// double up to a size where taking a new one costs next to nothing.
constexpr std::size_t kFirstSlabSize = 64 * 1024;
constexpr std::size_t kLargestSlabSize = 32 * 1024 * 1024;
constexpr std::size_t kLargeBlock = 1024 * 1024;
// No request comes near it but a wrong one: refusing what lies beyond keeps
// the sums and the rounding below from wrapping to a small slab.
constexpr std::size_t kLargestRequest = std::size_t{PTRDIFF_MAX} / 2;
constexpr std::size_t kPageSize = 4096;

}  // namespace

// Each slab begins with this header; its memory follows.
struct Arena::Slab {
    Slab* next;
    std::size_t size;   // the whole slab, header included
};

void* Arena::allocateInNewSlab(std::size_t size, std::size_t alignment) {
    if (size > kLargestRequest || alignment > kLargestRequest) throw std::bad_alloc();
    const std::size_t needed = sizeof(Slab) + alignment + size;
    // A large block (the later blocks of a long list) gets a slab of its
    // own, and the small ones go on filling the current slab: leaving its
    // rest unused would waste the last page begun in it.
    const bool large = size >= kLargeBlock;
    std::size_t slabSize = kFirstSlabSize;
    if (large)
        slabSize = needed;
    else if (bumpSlabSize_)
        slabSize = std::min(bumpSlabSize_, kLargestSlabSize / 2) * 2;   // doubled, never past the largest
    if (slabSize < needed) slabSize = needed;
    slabSize = (slabSize + kPageSize - 1) / kPageSize * kPageSize;
    void* memory = platform::allocatePages(slabSize);
    if (!memory) throw std::bad_alloc();
    Slab* slab = new (memory) Slab{slabs_, slabSize};
    slabs_ = slab;
    reserved_ += slabSize;
    if (large) {
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(slab + 1) + (alignment - 1)) & ~(alignment - 1);
        return reinterpret_cast<void*>(at);
    }
    bumpSlabSize_ = slabSize;
    next_ = reinterpret_cast<char*>(slab + 1);
    end_ = reinterpret_cast<char*>(slab) + slabSize;
    return allocate(size, alignment);
}

void Arena::release() noexcept {
    for (Slab* slab = slabs_; slab;) {
        Slab* next = slab->next;
        platform::releasePages(slab, slab->size);
        slab = next;
    }
    slabs_ = nullptr;
    next_ = end_ = nullptr;
    reserved_ = 0;
    bumpSlabSize_ = 0;
}

void Arena::adopt(Arena& other) noexcept {
    if (!other.slabs_) return;
    if (!slabs_) {
        take(other);
        return;
    }
    // Behind the slab this arena allocates from, which stays the first.
    Slab* last = other.slabs_;
    while (last->next) last = last->next;
    last->next = slabs_->next;
    slabs_->next = other.slabs_;
    reserved_ += other.reserved_;
    other.next_ = other.end_ = nullptr;
    other.slabs_ = nullptr;
    other.reserved_ = 0;
    other.bumpSlabSize_ = 0;
}

// Every text and list of the record lives in its arena: destroying the
// record gives back the arena's slabs and walks nothing.
void freeConfig(std::unique_ptr<Config> config) { config.reset(); }

// The fields go back to the state of a new record; the arena keeps what it
// holds until the record goes.
void clearConfig(Config& config) { static_cast<ConfigFields&>(config) = ConfigFields(); }

}  // namespace ostrel
