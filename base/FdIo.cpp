#include "base/FdIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/FileText.h"

namespace corvantis {
namespace {

// Writes all of bytes with write(2), or pwrite(2) from *offset when offset
// is given; false with errno set on a failure.
bool WriteEverything(int fd, std::string_view bytes, std::uint64_t* offset) {
    while (!bytes.empty()) {
        const ssize_t written = RetryOnInterrupt([&] {
            return offset ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(*offset))
                          : ::write(fd, bytes.data(), bytes.size());
        });
        if (written < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (offset) *offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& what) {
    if (!WriteEverything(fd, bytes, nullptr)) ThrowFileError(errno, what);
}

void WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset,
                const std::filesystem::path& what) {
    if (!WriteEverything(fd, bytes, &offset)) ThrowFileError(errno, what);
}

void WriteToStderr(std::string_view bytes) { WriteEverything(STDERR_FILENO, bytes, nullptr); }

void HoldClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is fd: the lower
        // ones are open by now.
        const int placeholder = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
    }
}

}  // namespace corvantis
