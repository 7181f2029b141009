#pragma once
// Reads a domain list from a file descriptor in large blocks and hands it on
// as chunks of whole lines, so that each chunk can be classified on its own.
//
// A chunk ends just after a line end (CR or LF), except the last one, which
// ends where the list ends. A CR LF pair that a block boundary splits stays
// one line end: the LF opening the next chunk is dropped. The first NUL ends
// the list; nothing after it is read. A line longer than a block grows its
// chunk until the line ends, so lines of any length arrive whole.
//
// Memory: one block plus the unfinished line carried to the next chunk.

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvantis {

class DomainListReader {
public:
    // 256 KiB is large enough to make the cost of a read call vanish and
    // small enough (some 13,000 domains) to spread work evenly over threads.
    static constexpr std::size_t kDefaultBlockSize = std::size_t{256} << 10;

    // `name` only names the input in error messages. Does not own fd.
    DomainListReader(int fd, std::filesystem::path name, std::size_t blockSize = kDefaultBlockSize);

    // Replaces chunk with the next chunk; false at the end of the list.
    // Throws FileError when reading fails.
    bool NextChunk(std::string& chunk);

    // Makes NextChunk wait for either the input or cancelFd to become
    // readable, and end the list as soon as cancelFd is: a reader thread
    // blocked on a pipe or a terminal can then be stopped.
    void SetCancelDescriptor(int cancelFd) { m_cancelFd = cancelFd; }

    // Bytes taken from the descriptor so far.
    std::uint64_t BytesRead() const { return m_bytesRead; }

private:
    // Waits as SetCancelDescriptor describes; false when cancelled.
    bool WaitForInput();

    int m_fd;
    int m_cancelFd = -1;
    std::filesystem::path m_name;
    std::size_t m_blockSize;
    std::string m_carry;  // the unfinished last line of the previous block
    std::uint64_t m_bytesRead = 0;
    bool m_ended = false;
    bool m_lastChunkEndedInCr = false;
};

}  // namespace corvantis
