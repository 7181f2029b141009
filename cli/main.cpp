// corvantis-classify: the batch front end over the core libraries.
// Exit status: 0 success, 1 a failure of the job, 2 a command line that
// cannot be carried out.

#include <unistd.h>

#include <string>

#include "base/FdIo.h"
#include "cli/BatchJob.h"
#include "cli/CommandLine.h"
#include "cli/ErrorText.h"
#include "output/TemporaryFiles.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void ReportError(const std::string& message) {
    corvantis::WriteToStderr("corvantis-classify: " + message + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    corvantis::HoldClosedStandardDescriptors();
    corvantis::LimitMallocArenas();
    try {
        corvantis::TemporaryFiles::RemoveOnSignals();
    } catch (...) {
        corvantis::WriteToStderr(corvantis::BatchErrorLine(std::current_exception()));
        return kExitFailure;
    }

    corvantis::CommandLineOptions options;
    try {
        options = corvantis::ParseCommandLine(argc, argv);
    } catch (const corvantis::UsageError& error) {
        // The one line that matters, not a screenful of usage over it.
        ReportError(error.what());
        corvantis::WriteToStderr("Try 'corvantis-classify --help' for more information.\n");
        return kExitUsage;
    }

    try {
        if (options.Help) {
            corvantis::WriteAll(STDOUT_FILENO, corvantis::UsageText(), "standard output");
            return 0;
        }
        if (options.Version) {
            corvantis::WriteAll(STDOUT_FILENO, "corvantis-classify " CORVANTIS_VERSION "\n",
                                "standard output");
            return 0;
        }
        corvantis::PerformBatchJob(corvantis::JobFromOptions(options));
        return 0;
    } catch (...) {
        corvantis::WriteToStderr(corvantis::BatchErrorLine(std::current_exception()));
        return kExitFailure;
    }
}
