#include "framework/support/block_pool.h"

#include <new>

namespace {

// A chunk of 16 KiB: about a hundred rows each, so that a pool of a few rows holds little memory they do
// not use.
constexpr size_t kChunkBytes = 16 * 1024;

// A dropped block holds the link to the next one.
size_t RoundedBlockSize(size_t size, size_t alignment) {
    if (alignment < alignof(void*)) alignment = alignof(void*);
    const size_t atLeast = size < sizeof(void*) ? sizeof(void*) : size;
    return (atLeast + alignment - 1) / alignment * alignment;
}

}  // namespace

BLOCK_POOL::BLOCK_POOL(size_t blockSize, size_t alignment) : m_blockSize(RoundedBlockSize(blockSize, alignment)) {}

BLOCK_POOL::~BLOCK_POOL() {
    for (char* chunk : m_chunks) ::operator delete(chunk);
}

void* BLOCK_POOL::Allocate() {
    if (m_free) {
        FreeBlock* block = m_free;
        m_free = block->next;
        ++m_inUse;
        return block;
    }
    const size_t chunkBytes = m_blockSize > kChunkBytes ? m_blockSize : kChunkBytes - kChunkBytes % m_blockSize;
    if (m_chunk < m_chunks.size() && m_offset + m_blockSize > chunkBytes) {
        ++m_chunk;
        m_offset = 0;
    }
    if (m_chunk == m_chunks.size()) {
        char* chunk = static_cast<char*>(::operator new(chunkBytes));
        try {
            m_chunks.push_back(chunk);
        } catch (...) {
            ::operator delete(chunk);
            throw;
        }
        m_offset = 0;
    }
    void* block = m_chunks[m_chunk] + m_offset;
    m_offset += m_blockSize;
    ++m_inUse;
    return block;
}

void BLOCK_POOL::Free(void* block) {
    if (!block) return;
    if (--m_inUse == 0) {
        // Every block is back: the next ones are cut from the first chunk again, in order.
        m_free = nullptr;
        m_chunk = 0;
        m_offset = 0;
        return;
    }
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_free;
    m_free = freed;
}

void BLOCK_POOL::ReleaseUnused() {
    if (m_inUse != 0) return;
    for (char* chunk : m_chunks) ::operator delete(chunk);
    m_chunks.clear();
    m_chunk = 0;
    m_offset = 0;
    m_free = nullptr;
}
