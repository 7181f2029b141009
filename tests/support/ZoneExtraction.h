#pragma once
// A zone fed to ZoneDomainExtractor in pieces, as a reader hands it on: what
// tests and fuzz targets compare. Any split of a zone must give the same
// lines, report and error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "input/ZoneDomainExtractor.h"

namespace corvantis::test {

struct ZoneExtraction {
    std::string Out;
    ZoneReport Report;
    // The message of the Error thrown; empty for none.
    std::string Error;
    bool operator==(const ZoneExtraction&) const = default;
};

// What a failed comparison shows: the report, then the error and the lines
// as `quote` writes them.
inline std::string Describe(const ZoneExtraction& e,
                            const std::function<std::string(std::string_view)>& quote) {
    const ZoneReport& r = e.Report;
    std::string lines;
    for (const std::uint64_t line : r.OpenEntryLines) lines += " " + std::to_string(line);
    return "skipped " + std::to_string(r.LinesSkipped) + "/" + std::to_string(r.NamesSkipped) +
           " open" + lines + " (" + std::to_string(r.OpenEntries) + ") top " +
           std::to_string(r.TopLevelDelegations) + " uncertain " +
           (r.RepeatsUncertainFrom ? std::to_string(*r.RepeatsUncertainFrom) : "-") + " error " +
           quote(e.Error) + "\n" + quote(e.Out);
}

// Feeds zone in pieces whose sizes nextPiece gives (0 is an empty piece),
// then finishes it. Errors are caught into the result. plainLinePath: see
// ZoneDomainExtractor::SetPlainLinePath.
inline ZoneExtraction ExtractZone(
    std::string_view zone, const std::function<std::size_t()>& nextPiece,
    std::string_view origin = {},
    std::size_t rememberedWhileSorted = ZoneRepeats::kRememberedWhileSorted,
    bool plainLinePath = true) {
    ZoneExtraction result;
    try {
        ZoneDomainExtractor extractor(origin, rememberedWhileSorted);
        extractor.SetPlainLinePath(plainLinePath);
        try {
            for (std::size_t at = 0; at < zone.size();) {
                const std::size_t piece = nextPiece();
                extractor.Feed(zone.substr(at, piece), result.Out);
                at += piece;
            }
            extractor.Finish(result.Out);
        } catch (const Error& e) {
            result.Error = e.what();
        }
        result.Report = extractor.Report();
    } catch (const Error& e) {
        result.Error = e.what();
    }
    return result;
}

// In pieces of pieceSize bytes.
inline ZoneExtraction ExtractZone(
    std::string_view zone, std::size_t pieceSize, std::string_view origin = {},
    std::size_t rememberedWhileSorted = ZoneRepeats::kRememberedWhileSorted,
    bool plainLinePath = true) {
    return ExtractZone(
        zone, [pieceSize] { return pieceSize; }, origin, rememberedWhileSorted, plainLinePath);
}

}  // namespace corvantis::test
