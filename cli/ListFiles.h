#pragma once
// The six result lists as files of one folder, written so that a failed run
// never leaves a half-written file under a final name: every list goes to a
// temporary file beside its final name first (".one-word.txt.XXXXXX"), is
// flushed to disk, and only when all six are complete are they renamed into
// place. On failure the temporary files are removed.

#include "WordSplit.h"

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

// "one-word.txt", "two-word.txt", ... "other.txt".
std::string_view ListFileName(DomainCategory category);

// Creates folder and its parents when missing. Throws FileError.
void CreateOutputFolder(const std::filesystem::path& folder);

class ListFilesWriter {
public:
    explicit ListFilesWriter(std::filesystem::path folder);
    ListFilesWriter(const ListFilesWriter&) = delete;
    ListFilesWriter& operator=(const ListFilesWriter&) = delete;
    // Removes the temporary files of a writer that was not committed.
    ~ListFilesWriter();

    // One list into its temporary file: lines, each given an LF end, or
    // texts of whole lines already ended. Lists of different categories may
    // be written on different threads at once. Throws FileError.
    void WriteLines(DomainCategory category, const std::vector<std::string>& lines);
    void WriteTexts(DomainCategory category, const std::vector<std::string>& texts);

    // REQUIRES: all six lists written. Renames them into place. Throws
    // FileError; a folder under a final name is found before any rename.
    void Commit();

private:
    // Creates the temporary file, lets fill write into it, flushes it.
    void Write(DomainCategory category,
               const std::function<void(int fd, const std::filesystem::path&)>& fill);

    std::filesystem::path m_folder;
    mode_t m_fileMode;
    std::array<std::filesystem::path, kDomainCategoryCount> m_temporaries;
};

}  // namespace corvantis
