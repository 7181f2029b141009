#pragma once
// The six result lists as files of one folder, written so that a failed run
// never leaves a half-written file under a final name: every list goes to a
// temporary file beside its final name first (".one-word.txt.XXXXXX"), is
// flushed to disk, and only when all six are complete are they renamed into
// place. On failure the temporary files are removed.

#include "ClassificationResult.h"

#include <filesystem>
#include <string_view>

namespace corvantis {

// "one-word.txt", "two-word.txt", ... "other.txt".
std::string_view ListFileName(DomainCategory category);

// Creates folder and its parents when missing. Throws FileError.
void CreateOutputFolder(const std::filesystem::path& folder);

// Each list's lines with LF ends. Throws FileError; see above for what a
// failure leaves behind.
void WriteListFiles(const std::filesystem::path& folder, const ClassificationResult& result);

}  // namespace corvantis
