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

namespace {

// 18894 as "18,894".
std::string Grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

std::string NulStopLine(const std::filesystem::path& input, const NulStop& stop) {
    std::string line = "corvantis-classify: " + input.string() + ": line " +
                       std::to_string(stop.Line) + ": a NUL byte ends the list; ";
    if (stop.BytesNotRead) {
        line += Grouped(*stop.BytesNotRead) + (*stop.BytesNotRead == 1 ? " byte" : " bytes");
        line += " not read\n";
    } else {
        line += "the rest is not read\n";
    }
    return line;
}

}  // namespace corvantis
