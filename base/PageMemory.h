#pragma once
// Anonymous memory mapped on its own, for large blocks: memory filled once
// and read at random (a dictionary's entries) or written once in order (the
// sorted lists' lines). With huge pages a random read over megabytes misses
// the TLB far less: on a virtual machine each such miss walks two page
// tables.
//
// Failure: MapAligned throws std::bad_alloc when nothing can be mapped.

#include <cstddef>

namespace corvantis {

inline constexpr std::size_t kSmallPage = std::size_t{4} << 10;
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

constexpr std::size_t RoundUpToPage(std::size_t size, std::size_t page) {
    return (size + page - 1) / page * page;
}

// A mapping of size bytes (a multiple of page) starting at a multiple of
// page; huge pages asked for when page is kHugePage (a hint: the kernel may
// give plain pages). Pages are zero and take memory when first touched.
char* MapAligned(std::size_t size, std::size_t page);
void Unmap(void* memory, std::size_t size);

}  // namespace corvantis
