#include "cli/ErrorText.h"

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
        // A system error in the system's words, as every other tool on the
        // machine gives it; the message stands for what has no error number.
        if (fileError.ErrorNumber() != 0) {
            line += std::generic_category().message(fileError.ErrorNumber());
        } else {
            line += fileError.what();
        }
    } catch (...) {
        line += CurrentExceptionMessage();
    }
    line += '\n';
    return line;
}

std::string Grouped(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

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

std::string ZoneCountLines(std::uint64_t linesSkipped, std::uint64_t namesSkipped) {
    return "Zone lines skipped: " + std::to_string(linesSkipped) +
           "\nZone names skipped: " + std::to_string(namesSkipped) + "\n";
}

std::string InputNoteLines(const std::filesystem::path& input, const ZoneReport& zone,
                           const std::optional<std::uint64_t>& zoneRecordLine) {
    const std::string head = "corvantis-classify: " + input.string() + ": ";
    std::string lines;
    for (const std::uint64_t line : zone.OpenEntryLines) {
        lines += head + "line " + std::to_string(line) +
                 ": an entry opened by \"(\" is not closed; skipped up to where the zone goes "
                 "on\n";
    }
    if (const std::uint64_t more = zone.OpenEntries - zone.OpenEntryLines.size(); more > 0)
        lines += head + Grouped(more) + " more entries opened by \"(\" are not closed\n";
    if (zone.TopLevelDelegations > 0) {
        lines += head + "a root zone: its " + Grouped(zone.TopLevelDelegations) +
                 " delegations are top-level domains, which have no dot, so none is counted\n";
    }
    if (zone.RepeatsUncertainFrom) {
        lines += head + "line " + std::to_string(*zone.RepeatsUncertainFrom) +
                 ": the owners go out of order after a long sorted part; a name delegated both "
                 "before and after this line is counted twice\n";
    }
    if (zoneRecordLine) {
        lines += head + "line " + std::to_string(*zoneRecordLine) +
                 " looks like a DNS zone record; the file is read as a list of domains, as "
                 "asked (--zone reads a zone's delegations)\n";
    }
    return lines;
}

}  // namespace corvantis
