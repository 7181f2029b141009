#pragma once
// How the batch tool words a failure on standard error, as GNU tools do:
// "corvantis-classify: NAME: REASON", where NAME is the file or stream that
// failed, as the user wrote it (left out when the message names it itself),
// and REASON the system's text for its error number, or the message of a
// failure that has none:
//   corvantis-classify: words.txt: No such file or directory
//   corvantis-classify: standard output: No space left on device
//   corvantis-classify: list.gz: Invalid compressed data
// The window words the same failures as its message boxes always have.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "input/DomainListReader.h"

namespace corvantis {

// The whole line, ended by "\n".
std::string BatchErrorLine(std::exception_ptr error);

// A count as the tool's messages write it: 18894 as "18,894".
std::string Grouped(std::uint64_t value);

// The line that tells where a NUL ended the list, ended by "\n":
//   corvantis-classify: list.txt: line 1001: a NUL byte ends the list; 18,894 bytes not read
// ("the rest is not read" when the rest of a pipe was not read to count it).
std::string NulStopLine(const std::filesystem::path& input, const NulStop& stop);

// The lines after the statistics of a job with --zone (each file's with
// --verbose): "Zone lines skipped: N" and "Zone names skipped: N".
std::string ZoneCountLines(std::uint64_t linesSkipped, std::uint64_t namesSkipped);

// What a user should know of how a file was read, a line each ("" for
// nothing): a zone's entries left open by "(", a root zone's delegations,
// repeats that may have been counted twice; a plain list that looks like a
// zone (zoneRecordLine).
std::string InputNoteLines(const std::filesystem::path& input, const ZoneReport& zone,
                           const std::optional<std::uint64_t>& zoneRecordLine);

}  // namespace corvantis
