/*
 * Owns the pipe a pipeline uses to stop a source blocked on input: one written byte makes the read
 * end readable.
 */
#include "base/ChunkPipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvantis {

CancelPipe::CancelPipe() {
    if (::pipe2(m_fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
}

CancelPipe::~CancelPipe() {
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void CancelPipe::Signal() {
    const char byte = 0;
    // Only the read end becoming readable matters, so the byte's value and the write's result go
    // unchecked.
    [[maybe_unused]] const ssize_t ignored = ::write(m_fds[1], &byte, 1);
}

}  // namespace corvantis
