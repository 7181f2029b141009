#pragma once
// How the batch tool words a failure on standard error, as GNU tools do:
// "corvantis-classify: NAME: MESSAGE", where NAME is the file or stream
// that failed (when the message does not name it itself) and MESSAGE is the
// window's text, with the system's reason added after "I/O error N":
//   corvantis-classify: words.txt: File not found
//   corvantis-classify: standard output: I/O error 28 (No space left on device)

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "input/DomainListReader.h"

namespace corvantis {

// The whole line, ended by "\n".
std::string BatchErrorLine(std::exception_ptr error);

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
