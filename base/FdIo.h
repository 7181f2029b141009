#pragma once
// Descriptor I/O: the one retry of system calls that a signal interrupts, and
// unbuffered output through write(2) (the callers already hold their text in
// large blocks, so a stdio layer would only add a copy).

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace corvantis {

// Calls call() again for as long as it fails with EINTR (a signal came before
// the system call did anything), and returns its last result: a negative
// result then has errno set by the call.
template <typename Call>
auto RetryOnInterrupt(Call&& call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// Writes all of bytes, retrying short writes and EINTR. Throws FileError
// named after `what` (a path, or a stream such as "standard output").
void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& what);

// Writes all of bytes at offset (pwrite), retrying as WriteAll does.
void WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset,
                const std::filesystem::path& what);

// Best effort for diagnostics on standard error: failures are ignored.
void WriteToStderr(std::string_view bytes);

// Puts a placeholder on each of descriptors 0, 1 and 2 that is closed, so
// that no descriptor the tool opens later (a file, a pipe between threads)
// lands there and is taken for a standard stream. The placeholder is
// /dev/null opened for the other direction: reading standard input or
// writing standard output then fails with EBADF, exactly as the closed
// descriptor would have. Call first thing in main.
void HoldClosedStandardDescriptors();

}  // namespace corvantis
