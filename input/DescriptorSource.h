#pragma once
// The bytes of a file descriptor, read in blocks of a fixed size: the bottom
// of every reader's stack (ByteSource.h).
//
// A read can be made to wait on two more descriptors besides the input, a
// cancel descriptor that its owner's caller sets and a stop descriptor of the
// owner's own; the stream then ends as soon as either is readable, so that a
// thread blocked on a pipe or a terminal can be stopped. Both may be set and
// the byte count read from another thread than the one reading.
//
// Cost: one read(2) a block, and one poll(2) before it while a cancel or
// stop descriptor is set; for a regular file, an fstat(2) at its end. Failure: FileError named
// after the input.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "input/ByteSource.h"

namespace corvantis {

class DescriptorSource final : public ByteSource {
public:
    // Does not own fd.
    DescriptorSource(int fd, std::filesystem::path name, std::size_t blockSize);

    // Appends at most one block; false at the end of the input or when
    // cancelled or stopped.
    bool Read(std::string& out) override;

    // -1: none.
    void SetCancelDescriptor(int fd) { m_cancelFd.store(fd); }
    void SetStopDescriptor(int fd) { m_stopFd.store(fd); }

    std::uint64_t BytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }
    // The bytes from here to the end when the input is a regular file; nullopt
    // for a pipe, a terminal or a device, whose rest is unknown until read.
    std::optional<std::uint64_t> BytesLeft() const;
    const std::filesystem::path& Name() const { return m_name; }

    // For a regular file, the size of what follows the position the input
    // had when this source was made; nullopt for anything else.
    std::optional<std::uint64_t> RegularFileSize() const;
    // Reads up to size bytes at offset (from that first position) without
    // moving the descriptor, for readers that need to seek (a zip's
    // directory is at its end); counts them in BytesRead when `counted`, up
    // to the file's size.
    // Returns the bytes read, 0 at the end. Throws FileError.
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t size, bool counted);

private:
    // False when a cancel or stop descriptor became readable first.
    bool WaitForInput() const;
    // The bytes the next Read asks for.
    std::size_t ReadSize();

    int m_fd;
    std::filesystem::path m_name;
    std::size_t m_blockSize;
    std::int64_t m_start = -1;    // the first position of a regular file
    std::int64_t m_position = 0;  // of a regular file, where Read goes on
    std::int64_t m_knownEnd = 0;  // of a regular file, its size as last seen
    std::atomic<int> m_cancelFd{-1};
    std::atomic<int> m_stopFd{-1};
    std::atomic<std::uint64_t> m_bytesRead{0};
};

}  // namespace corvantis
