#pragma once
// Storage for a dictionary's key texts: blocks handed out one after another
// from large chunks and freed all at once. A dictionary frees single keys
// only as the key it has just copied (an Add of a key already present, or an
// Add that ran out of memory), and that one block can be given back; every
// other key lives as long as the dictionary. So a wordlist of a million
// words costs a few dozen allocations, not a million, and releasing it
// frees those few.
//
// Cost: Allocate is a pointer bump, plus one operator new per chunk (64 KiB
// doubling up to 1 MiB, or the block's own size when it is larger).
// Failure: Allocate throws std::bad_alloc with nothing changed.

#include <cstddef>

namespace corvantis {

class KeyArena {
public:
    KeyArena() = default;
    KeyArena(const KeyArena&) = delete;
    KeyArena& operator=(const KeyArena&) = delete;
    ~KeyArena() { Release(); }

    // A block of bytes (8-aligned), valid until Release.
    void* Allocate(std::size_t bytes);
    // Takes back block when it is the newest one handed out (and the chunk
    // made for it, so a failed Add leaves the heap as it was); any other
    // block stays until Release.
    void GiveBack(const void* block);
    // Frees every chunk.
    void Release();

private:
    struct Chunk {
        Chunk* Previous;
        char* PreviousCursor;  // where the previous chunk was left
        char* PreviousEnd;
    };
    static constexpr std::size_t kAlignment = 8;
    // A chunk's blocks start this far into it.
    static constexpr std::size_t kHeaderBytes =
        (sizeof(Chunk) + kAlignment - 1) & ~(kAlignment - 1);
    static constexpr std::size_t kFirstChunkBytes = std::size_t{64} << 10;
    static constexpr std::size_t kLargestChunkBytes = std::size_t{1} << 20;

    Chunk* m_chunks = nullptr;  // newest first
    char* m_cursor = nullptr;
    char* m_end = nullptr;
    char* m_newest = nullptr;  // the last block handed out, or null
    std::size_t m_nextChunkBytes = kFirstChunkBytes;
};

}  // namespace corvantis
