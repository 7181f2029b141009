// The error line of the batch tool: a file's failure names the file as the
// user wrote it and gives the system's reason, not the window's wording.

#include <gtest/gtest.h>

#include <cerrno>
#include <new>

#include "base/FileText.h"
#include "cli/ErrorText.h"

namespace corvantis {
namespace {

// Each case turns one exception into the line BatchErrorLine returns. A FileError with a nonzero
// error number shows the system's text for that number (EACCES gives "Permission denied"), not its
// own message. A zero number keeps the message. Without a file name, or for a plain Error, only
// the message follows the program's prefix. std::bad_alloc gets a fixed "Out of memory".
TEST(BatchErrorLine, NamesTheFileAndGivesTheSystemsReason) {
    const struct {
        const char* what;
        std::exception_ptr error;
        const char* line;
    } cases[] = {
        {"access", std::make_exception_ptr(FileError("File access denied", EACCES, "words.txt")),
         "corvantis-classify: words.txt: Permission denied\n"},
        {"a folder", std::make_exception_ptr(FileError("Is a folder", EISDIR, "../lists")),
         "corvantis-classify: ../lists: Is a directory\n"},
        {"read error", std::make_exception_ptr(FileError("I/O error 5", EIO, "standard input")),
         "corvantis-classify: standard input: Input/output error\n"},
        {"the message of a failure without error number",
         std::make_exception_ptr(FileError("Invalid compressed data", 0, "list.gz")),
         "corvantis-classify: list.gz: Invalid compressed data\n"},
        {"no name", std::make_exception_ptr(FileError("Too many open files", EMFILE)),
         "corvantis-classify: Too many open files\n"},
        {"not about a file", std::make_exception_ptr(Error("Integer overflow")),
         "corvantis-classify: Integer overflow\n"},
        {"memory", std::make_exception_ptr(std::bad_alloc()),
         "corvantis-classify: Out of memory\n"},
    };
    for (const auto& c : cases) {
        // All cases share one loop, so the trace names the failing case in the test output.
        SCOPED_TRACE(c.what);
        // The expected line carries its trailing newline, so a missing or doubled one fails the
        // case.
        EXPECT_EQ(BatchErrorLine(c.error), c.line);
    }
}

}  // namespace
}  // namespace corvantis
