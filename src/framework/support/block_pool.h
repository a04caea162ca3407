// Blocks of one size for objects that are made and dropped in great numbers, such as the margin rows of
// a pass and their value blocks: the blocks are cut from chunks of many, one after the other, so that
// objects made one after the other lie one after the other in memory, and a block costs neither a call
// of the heap nor its header. A dropped block is reused for the next one asked for; once every block is
// back, blocks are cut from the first chunk's start again, in order. The chunks stay until the pool is
// told to let them go while no block is in use, or goes itself: objects dropped all at once (the rows of
// a reconnection) come back with the next pass, which then takes no fresh memory. For the host's
// user-interface thread only.
#pragma once

#include <cstddef>
#include <vector>

class BLOCK_POOL {
public:
    // Blocks of at least `blockSize` bytes at the alignment given (a power of two, at most the heap's).
    BLOCK_POOL(size_t blockSize, size_t alignment);
    ~BLOCK_POOL();
    BLOCK_POOL(const BLOCK_POOL&) = delete;
    BLOCK_POOL& operator=(const BLOCK_POOL&) = delete;

    // Throws std::bad_alloc, as operator new does, when no chunk can be had.
    void* Allocate();
    void Free(void* block);
    // The chunks go back to the heap, unless a block is in use.
    void ReleaseUnused();
    size_t BlockSize() const { return m_blockSize; }
    // Blocks handed out and not yet back.
    size_t InUse() const { return m_inUse; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    size_t m_blockSize;
    std::vector<char*> m_chunks;
    // Where the next block is cut when no dropped one waits: in chunk m_chunk, at m_offset.
    size_t m_chunk = 0;
    size_t m_offset = 0;
    FreeBlock* m_free = nullptr;
    size_t m_inUse = 0;
};
