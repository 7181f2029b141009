#include "cli/ErrorText.h"

#include <cstring>
#include <system_error>

#include "base/Errors.h"
#include "base/FileText.h"

namespace corvantis {

std::string BatchErrorLine(std::exception_ptr error) {
    std::string line = "corvantis-classify: ";
    try {
        std::rethrow_exception(error);
    } catch (const FileError& fileError) {
        if (!fileError.Name().empty()) {
            line += fileError.Name().string();
            line += ": ";
        }
        line += fileError.what();
        const std::string generic = "I/O error " + std::to_string(fileError.ErrorNumber());
        if (line.ends_with(generic)) {
            line += " (";
            line += std::generic_category().message(fileError.ErrorNumber());
            line += ')';
        }
    } catch (...) {
        line += CurrentExceptionMessage();
    }
    line += '\n';
    return line;
}

}  // namespace corvantis
