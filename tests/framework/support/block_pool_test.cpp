// The block pool of the margin rows and their value blocks: blocks apart from each other, dropped ones
// reused, made again in order once all are back, and chunks kept while a block is in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/support/block_pool.h"

namespace {

constexpr size_t kBlock = 120;  // the size of a spot block: not a power of two
constexpr size_t kMany = 1000;  // blocks over several chunks

std::vector<char*> TakeBlocks(BLOCK_POOL& pool, size_t count) {
    std::vector<char*> blocks;
    for (size_t i = 0; i < count; ++i) {
        blocks.push_back(static_cast<char*>(pool.Allocate()));
        memset(blocks.back(), static_cast<int>(i & 0xFF), kBlock);
    }
    return blocks;
}

TEST(BlockPool, BlocksAreAlignedAndApartAcrossChunks) {
    BLOCK_POOL pool(kBlock, 8);
    std::vector<char*> blocks = TakeBlocks(pool, kMany);
    EXPECT_EQ(pool.InUse(), kMany);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 8, 0u) << i;
        // Each block still holds what was written into it: no later block overlapped it.
        EXPECT_EQ(blocks[i][0], static_cast<char>(i & 0xFF)) << i;
        EXPECT_EQ(blocks[i][kBlock - 1], static_cast<char>(i & 0xFF)) << i;
    }
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_GE(blocks[i] - blocks[i - 1], static_cast<ptrdiff_t>(kBlock));
    for (char* block : blocks) pool.Free(block);
    EXPECT_EQ(pool.InUse(), 0u);
}

TEST(BlockPool, DroppedBlocksAreReusedAndAllBackStartsOverInOrder) {
    BLOCK_POOL pool(kBlock, 8);
    const std::vector<char*> first = TakeBlocks(pool, kMany);
    // A block dropped while others are in use is the next one handed out.
    pool.Free(first[500]);
    EXPECT_EQ(pool.Allocate(), first[500]);
    // All back, in any order: the same blocks come again, in the order they came the first time.
    for (size_t i = kMany; i-- > 0;) pool.Free(first[i]);
    EXPECT_EQ(TakeBlocks(pool, kMany), first);
}

TEST(BlockPool, ChunksStayWhileABlockIsInUse) {
    BLOCK_POOL pool(kBlock, 8);
    std::vector<char*> blocks = TakeBlocks(pool, kMany);
    char* kept = blocks[kMany / 2];
    for (char* block : blocks) {
        if (block != kept) pool.Free(block);
    }
    pool.ReleaseUnused();
    memset(kept, 0x5A, kBlock);
    const std::vector<char*> again = TakeBlocks(pool, kMany);
    EXPECT_EQ(std::count(again.begin(), again.end(), kept), 0);
    EXPECT_EQ(kept[0], 0x5A);
    for (char* block : again) pool.Free(block);
    pool.Free(kept);
    pool.ReleaseUnused();
    EXPECT_EQ(pool.InUse(), 0u);
}

}  // namespace
