/*
 * Maps anonymous read-write memory straight from the kernel and returns it with munmap. Huge-page
 * alignment is reached by mapping one page more, then unmapping the head and tail around the
 * aligned block.
 */
#include "base/PageMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace corvantis {

char* MapAligned(std::size_t size, std::size_t page) {
    // mmap already returns 4 KiB-aligned addresses, so small pages need no slack.
    const std::size_t extra = page > kSmallPage ? page : 0;
    const std::size_t mapped = size + extra;
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<char*>(memory);
    if (extra == 0) return start;
    // Mapped a page larger, then trimmed to a page boundary.
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    // The outer % page gives 0 for an already aligned start. Example: a start 1 MiB past a 2 MiB
    // boundary moves up 1 MiB; 1 MiB is unmapped in front and the remaining 1 MiB after the block.
    char* aligned = start + ((page - address % page) % page);
    if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = mapped - static_cast<std::size_t>(aligned - start) - size;
    if (tail != 0) ::munmap(aligned + size, tail);
    ::madvise(aligned, size, MADV_HUGEPAGE);  // a hint; without it, plain pages
    return aligned;
}

void Unmap(void* memory, std::size_t size) {
    // A null block is skipped, so callers can release a block that was never mapped.
    if (memory != nullptr) ::munmap(memory, size);
}

}  // namespace corvantis
