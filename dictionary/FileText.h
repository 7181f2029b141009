#pragma once
// Reading a whole file, with the open and read failures reported in the
// words a user reads: "File not found", "Invalid filename" (a folder of the
// path is missing), "Too many open files", "File access denied" (a folder
// given as a file name counts as this too), or "I/O error N".

#include "Errors.h"

#include <filesystem>
#include <string>

namespace corvantis {

class FileError : public Error {
public:
    FileError(std::string reason, int errorNumber)
        : Error(std::move(reason)), m_errorNumber(errorNumber) {}
    int ErrorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

// The message for errno value `errorNumber` met while opening or reading `path`.
std::string FileErrorMessage(int errorNumber, const std::filesystem::path& path);

[[noreturn]] void ThrowFileError(int errorNumber, const std::filesystem::path& path);

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int Get() const { return m_fd; }
    // Closes now; close(2) reports delayed write errors, so a writer checks it.
    int Close();

private:
    int m_fd;
};

// All bytes of the file, read in large blocks. Throws FileError.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace corvantis
