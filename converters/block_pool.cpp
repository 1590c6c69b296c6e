#include "block_pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace ostrel {

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kLargeClass = 0;
// Slabs are whole large pages (2 MiB here), aligned to one, so that the
// system can back them with large pages.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;
constexpr std::size_t kLargestSlab = 16 * kLargePage;

std::size_t& headerOf(void* block) {
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader);
}

void*& linkOf(void* block) { return *static_cast<void**>(block); }

}  // namespace

void* BlockPool::allocate(std::size_t size) noexcept {
    if (size > kLargestSmallBlock) return allocateLarge(size);
    const std::size_t sizeClass = (size + kHeader + kAlignment - 1) / kAlignment;
    lock();
    void* block = free_[sizeClass];
    if (block)
        free_[sizeClass] = linkOf(block);
    else
        block = carve(sizeClass);
    unlock();
    return block;
}

void BlockPool::release(void* block) noexcept {
    if (!block) return;
    const std::size_t sizeClass = headerOf(block);
    if (sizeClass == kLargeClass) {
        std::free(static_cast<char*>(block) - kAlignment);
        return;
    }
    lock();
    linkOf(block) = free_[sizeClass];
    free_[sizeClass] = block;
    unlock();
}

// Only the header's 8 bytes go before the block; the other 8 keep it aligned.
void* BlockPool::allocateLarge(std::size_t size) noexcept {
    if (size > SIZE_MAX - kAlignment) return nullptr;
    char* base = static_cast<char*>(std::malloc(size + kAlignment));
    if (!base) return nullptr;
    void* block = base + kAlignment;
    headerOf(block) = kLargeClass;
    return block;
}

// Called with the lock held. A slab starts with the link to the slab before
// it; its first header follows, so every block lands on a 16-byte boundary.
void* BlockPool::carve(std::size_t sizeClass) noexcept {
    const std::size_t stride = sizeClass * kAlignment;
    if (static_cast<std::size_t>(end_ - next_) < stride) {
        const std::size_t slabSize = nextSlabSize_;
        char* slab = static_cast<char*>(std::aligned_alloc(kLargePage, slabSize));
        if (!slab) return nullptr;
        platform::adviseLargePages(slab, slabSize);
        linkOf(slab) = slabs_;
        slabs_ = slab;
        slabBytes_ += slabSize;
        if (nextSlabSize_ < kLargestSlab) nextSlabSize_ *= 2;
        next_ = slab + kHeader;
        end_ = slab + slabSize;
    }
    void* block = next_ + kHeader;
    next_ += stride;
    headerOf(block) = sizeClass;
    return block;
}

void BlockPool::releaseSlabs() noexcept {
    while (slabs_) {
        void* slab = slabs_;
        slabs_ = linkOf(slab);
        std::free(slab);
    }
    std::memset(free_, 0, sizeof free_);
    next_ = end_ = nullptr;
    slabBytes_ = 0;
}

}  // namespace ostrel
