#pragma once
// Reading a whole file, with the open and read failures reported in the
// words a user reads: "File not found", "Invalid filename" (a folder of the
// path is missing), "Too many open files", "File access denied", "Is a
// folder" (a folder given as a file name), or "I/O error N".

#include <filesystem>
#include <string>

#include "base/Errors.h"

namespace corvantis {

class FileError : public Error {
public:
    // `name` is the file or stream the error is about ("standard output"),
    // empty when the message names it itself.
    FileError(std::string message, int errorNumber, std::filesystem::path name = {})
        : Error(std::move(message)), m_errorNumber(errorNumber), m_name(std::move(name)) {}
    int ErrorNumber() const { return m_errorNumber; }
    const std::filesystem::path& Name() const { return m_name; }

private:
    int m_errorNumber;
    std::filesystem::path m_name;
};

// The message for errno value `errorNumber` met while opening or reading `path`.
std::string FileErrorMessage(int errorNumber, const std::filesystem::path& path);

[[noreturn]] void ThrowFileError(int errorNumber, const std::filesystem::path& path);

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int Get() const { return m_fd; }
    // Closes now; close(2) reports delayed write errors, so a writer checks it.
    int Close();

private:
    int m_fd;
};

// Opens a file for reading. A folder is refused ("Is a folder"). Throws
// FileError.
FileDescriptor OpenForReading(const std::filesystem::path& path);

// A domain list for reading: as OpenForReading, but a failure reads
// `Cannot open file "<full path>". <reason>`, the way both programs word it.
FileDescriptor OpenDomainListFile(const std::filesystem::path& path);

// The rest of an open file, read in large blocks; `path` names it in errors.
// Throws FileError.
std::string ReadToEnd(const FileDescriptor& file, const std::filesystem::path& path);

// OpenForReading, then ReadToEnd.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace corvantis
