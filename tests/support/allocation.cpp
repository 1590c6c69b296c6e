// SPDX-License-Identifier: MIT
#include "allocation.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so that a failure meant for one call cannot strike another.
thread_local long allocationsToFailure = -1;   // -1: none is to fail
thread_local bool allocationFailed = false;

}  // namespace

namespace testing_support {

FailingAllocation::FailingAllocation(long failAt) {
    allocationFailed = false;
    allocationsToFailure = failAt;
}

FailingAllocation::~FailingAllocation() { allocationsToFailure = -1; }

bool FailingAllocation::failed() const { return allocationFailed; }

}  // namespace testing_support

// The replaceable allocation functions of the whole test program. The array
// and aligned forms end up here or in the runtime's own, each paired with
// its own release.
void* operator new(std::size_t size) {
    if (allocationsToFailure >= 0 && allocationsToFailure-- == 0) {
        allocationFailed = true;
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* block = std::malloc(size != 0 ? size : 1)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

// The nothrow forms (std::stable_sort's buffer comes from them) too, so that
// every block the program takes through these functions comes from malloc and
// goes back to free; a sanitizer's own nothrow form would pair its block
// with a release of another kind.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
