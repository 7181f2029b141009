#include "DomainListReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileText.h"

namespace corvantis {
namespace {

// Index just after the last CR or LF in text[from, end), or npos.
std::size_t AfterLastLineEnd(const std::string& text, std::size_t from) {
    for (std::size_t i = text.size(); i > from; --i) {
        const char c = text[i - 1];
        if (c == '\n' || c == '\r') return i;
    }
    return std::string::npos;
}

}  // namespace

DomainListReader::DomainListReader(int fd, std::filesystem::path name, std::size_t blockSize)
    : m_fd(fd), m_name(std::move(name)), m_blockSize(blockSize) {}

bool DomainListReader::WaitForInput() {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // A poll failure is left to the read that follows to report.
        return ready < 0 || fds[1].revents == 0;
    }
}

bool DomainListReader::NextChunk(std::string& chunk) {
    chunk.clear();
    chunk.swap(m_carry);
    while (!m_ended) {
        if (m_cancelFd >= 0 && !WaitForInput()) {
            m_ended = true;
            chunk.clear();
            return false;
        }
        const std::size_t start = chunk.size();
        chunk.resize(start + m_blockSize);
        ssize_t got;
        do {
            got = ::read(m_fd, chunk.data() + start, m_blockSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            const int errorNumber = errno;
            chunk.resize(start);
            ThrowFileError(errorNumber, m_name);
        }
        chunk.resize(start + static_cast<std::size_t>(got));
        if (got == 0) {
            m_ended = true;
            break;
        }
        m_bytesRead += static_cast<std::uint64_t>(got);

        if (m_lastChunkEndedInCr) {
            // Only the very first byte after such a chunk can complete its pair.
            m_lastChunkEndedInCr = false;
            if (chunk[start] == '\n') chunk.erase(start, 1);
        }
        if (const void* nul = std::memchr(chunk.data() + start, '\0', chunk.size() - start)) {
            chunk.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - chunk.data()));
            m_ended = true;
            break;
        }
        // The carried part holds no line end, so only the new bytes are searched.
        const std::size_t cut = AfterLastLineEnd(chunk, start);
        if (cut == std::string::npos) continue;
        m_carry.assign(chunk, cut);
        chunk.resize(cut);
        // Only a CR that was the last byte read can pair with the next
        // read's first byte; one followed by carried bytes has had its chance.
        m_lastChunkEndedInCr = m_carry.empty() && chunk.back() == '\r';
        return true;
    }
    return !chunk.empty();
}

}  // namespace corvantis
