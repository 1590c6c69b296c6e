// The programs' operator new and delete: every C++ allocation of a program
// goes through one BlockPool (see block_pool.h for why). Linked into the four
// programs only; the library and its callers keep the standard allocator,
// and so do sanitizer builds, where the sanitizer must see every block.
#include <cstdlib>
#include <new>

#include "block_pool.h"

namespace {

// Built on first use and never destroyed: blocks may still be released by
// destructors that run after every static object's.
ostrel::BlockPool& pool() {
    alignas(ostrel::BlockPool) static unsigned char storage[sizeof(ostrel::BlockPool)];
    static ostrel::BlockPool* const instance = new (storage) ostrel::BlockPool;
    return *instance;
}

constexpr std::align_val_t kDefaultAlignment{ostrel::BlockPool::kAlignment};

bool overAligned(std::align_val_t alignment) {
    return static_cast<std::size_t>(alignment) > ostrel::BlockPool::kAlignment;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    if (!overAligned(alignment)) return pool().allocate(size);
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (size == 0) size = 1;
    if (size > SIZE_MAX - align) return nullptr;
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

// As the standard operator new: the new handler is called until memory is
// found, and without one the request fails with std::bad_alloc.
void* allocateOrThrow(std::size_t size, std::align_val_t alignment = kDefaultAlignment) {
    for (;;) {
        if (void* block = allocateAligned(size, alignment)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocateOrNull(std::size_t size, std::align_val_t alignment = kDefaultAlignment) noexcept {
    try {
        return allocateOrThrow(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void releaseAligned(void* block, std::align_val_t alignment) noexcept {
    if (overAligned(alignment))
        std::free(block);
    else
        pool().release(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* block) noexcept { pool().release(block); }
void operator delete[](void* block) noexcept { pool().release(block); }
void operator delete(void* block, std::size_t) noexcept { pool().release(block); }
void operator delete[](void* block, std::size_t) noexcept { pool().release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { pool().release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { pool().release(block); }

void* operator new(std::size_t size, std::align_val_t alignment) { return allocateOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, alignment);
}
void operator delete(void* block, std::align_val_t alignment) noexcept { releaseAligned(block, alignment); }
void operator delete[](void* block, std::align_val_t alignment) noexcept { releaseAligned(block, alignment); }
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept { releaseAligned(block, alignment); }
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept { releaseAligned(block, alignment); }
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    releaseAligned(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    releaseAligned(block, alignment);
}
