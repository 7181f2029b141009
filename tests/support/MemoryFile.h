#pragma once
// Bytes as a file in memory, so that a reader under test meets real read(2)
// calls: each read returns at most the block it asks for. Header-only.

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace corvantis::test {

class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : m_fd(::memfd_create("domains", MFD_CLOEXEC)) {
        if (m_fd < 0) throw std::runtime_error("memfd_create failed");
        // write(2) may take fewer bytes than asked; go on until all are in.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ::close(m_fd);
                throw std::runtime_error("write to a memory file failed");
            }
            done += static_cast<std::size_t>(n);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(m_fd); }

    // The descriptor, at the start again, for one more reader.
    int Rewound() const {
        ::lseek(m_fd, 0, SEEK_SET);
        return m_fd;
    }

private:
    int m_fd;
};

}  // namespace corvantis::test
