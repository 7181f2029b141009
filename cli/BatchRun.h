#pragma once
// One run of corvantis-classify over parsed options: wordlists loaded,
// the list streamed through the classifier, the result written.

#include "cli/CommandLine.h"

namespace corvantis {

// Throws Error (FileError, "Integer overflow", conversion messages, ...) on
// every failure; the caller reports it.
void RunBatch(const CommandLineOptions& options);

}  // namespace corvantis
