/*
 * Hands out 8-aligned blocks by bumping a cursor through chunks chained newest first. Each chunk's
 * header saves the cursor and end of the chunk before it, so giving back a newest block that
 * opened a chunk frees that chunk and resumes the older one.
 */
#include "dictionary/KeyArena.h"

#include <algorithm>
#include <new>

namespace corvantis {
namespace {

constexpr std::size_t RoundUp(std::size_t bytes, std::size_t alignment) {
    return (bytes + alignment - 1) & ~(alignment - 1);
}

}  // namespace

void* KeyArena::Allocate(std::size_t bytes) {
    // Zero bytes still take 8, so each block is distinct; 13 bytes take 16.
    bytes = RoundUp(std::max<std::size_t>(bytes, 1), kAlignment);
    if (static_cast<std::size_t>(m_end - m_cursor) < bytes) {
        const std::size_t size = std::max(m_nextChunkBytes, kHeaderBytes + bytes);
        auto* chunk = static_cast<Chunk*>(::operator new(size));
        *chunk = Chunk{m_chunks, m_cursor, m_end};
        m_chunks = chunk;
        m_cursor = reinterpret_cast<char*>(chunk) + kHeaderBytes;
        m_end = reinterpret_cast<char*>(chunk) + size;
        // Chunk sizes run 64, 128, 256, 512 KiB, then 1 MiB each.
        m_nextChunkBytes = std::min(m_nextChunkBytes * 2, kLargestChunkBytes);
    }
    m_newest = m_cursor;
    m_cursor += bytes;
    return m_newest;
}

void KeyArena::GiveBack(const void* block) {
    if (block == nullptr || block != m_newest) return;
    m_cursor = m_newest;
    m_newest = nullptr;
    // The chunk is empty again only when the given-back block opened it.
    if (m_cursor == reinterpret_cast<char*>(m_chunks) + kHeaderBytes) {
        Chunk* emptied = m_chunks;
        m_chunks = emptied->Previous;
        m_cursor = emptied->PreviousCursor;
        m_end = emptied->PreviousEnd;
        ::operator delete(emptied);
    }
}

void KeyArena::Release() {
    while (m_chunks != nullptr) {
        Chunk* previous = m_chunks->Previous;
        ::operator delete(m_chunks);
        m_chunks = previous;
    }
    m_cursor = m_end = m_newest = nullptr;
    m_nextChunkBytes = kFirstChunkBytes;
}

}  // namespace corvantis
