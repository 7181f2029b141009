#include "FdIo.h"

#include "FileText.h"

#include <cerrno>
#include <unistd.h>

namespace corvantis {

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& what) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int errorNumber = errno;
            throw FileError(FileErrorMessage(errorNumber, what), errorNumber);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void WriteToStderr(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace corvantis
