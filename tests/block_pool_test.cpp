#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "block_pool.h"

using ostrel::BlockPool;

namespace {

struct Block {
    unsigned char* data;
    size_t size;
    unsigned char pattern;
};

bool intact(const Block& block) {
    for (size_t i = 0; i < block.size; ++i)
        if (block.data[i] != block.pattern) return false;
    return true;
}

}  // namespace

// Blocks of every size class and beyond, around the class boundaries, taken
// and given back in random order: each is aligned, holds all its bytes
// without touching another's, and a released block is handed out again.
TEST(BlockPool, BlocksAreAlignedApartAndReused) {
    BlockPool pool;
    std::mt19937 random(7);
    const std::vector<size_t> sizes = {0, 1, 7, 8, 9, 15, 16, 17, 24, 25, 100, 328, 1000, 1015, 1016, 1017, 1024, 5000, 200000};
    std::vector<Block> live;
    unsigned char next = 1;
    auto take = [&] {
        const size_t size = random() % 4 == 0 ? sizes[random() % sizes.size()] : random() % 1100;
        auto* data = static_cast<unsigned char*>(pool.allocate(size));
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % BlockPool::kAlignment, 0u) << size;
        std::memset(data, next, size);
        live.push_back({data, size, next});
        next = static_cast<unsigned char>(next % 250 + 1);
    };
    auto give = [&] {
        const size_t i = random() % live.size();
        ASSERT_TRUE(intact(live[i])) << live[i].size;
        pool.release(live[i].data);
        live[i] = live.back();
        live.pop_back();
    };
    for (int i = 0; i < 20000; ++i) {
        if (live.empty() || random() % 3 != 0)
            take();
        else
            give();
    }
    while (!live.empty()) give();

    // Everything is free again: the same work once more needs no new slab.
    const size_t slabs = pool.slabBytes();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2000; ++i) take();
        while (!live.empty()) give();
    }
    EXPECT_EQ(pool.slabBytes(), slabs);
}

TEST(BlockPool, ImpossibleSizesAreRefusedAndNullIsNoBlock) {
    BlockPool pool;
    EXPECT_EQ(pool.allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(pool.allocate(SIZE_MAX - 8), nullptr);
    pool.release(nullptr);
    void* block = pool.allocate(10);
    ASSERT_NE(block, nullptr);
    pool.release(block);
    EXPECT_EQ(pool.allocate(10), block);
}
