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
    std::uint64_t LinesSkipped = 0;
    std::uint64_t NamesSkipped = 0;
    std::uint64_t TopLevelDelegations = 0;
    std::vector<std::uint64_t> OpenEntryLines;
    std::uint64_t OpenEntries = 0;
    std::optional<std::uint64_t> RepeatsUncertainFrom;
    // The message of the Error thrown; empty for none.
    std::string Error;
    bool operator==(const ZoneExtraction&) const = default;
};

// Feeds zone in pieces whose sizes nextPiece gives (0 is an empty piece),
// then finishes it. Errors are caught into the result.
inline ZoneExtraction ExtractZone(
    std::string_view zone, const std::function<std::size_t()>& nextPiece,
    std::string_view origin = {},
    std::size_t rememberedWhileSorted = ZoneRepeats::kRememberedWhileSorted) {
    ZoneExtraction result;
    try {
        ZoneDomainExtractor extractor(origin, rememberedWhileSorted);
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
        const ZoneReport report = extractor.Report();
        result.LinesSkipped = report.LinesSkipped;
        result.NamesSkipped = report.NamesSkipped;
        result.TopLevelDelegations = report.TopLevelDelegations;
        result.OpenEntryLines = report.OpenEntryLines;
        result.OpenEntries = report.OpenEntries;
        result.RepeatsUncertainFrom = report.RepeatsUncertainFrom;
    } catch (const Error& e) {
        result.Error = e.what();
    }
    return result;
}

// In pieces of pieceSize bytes.
inline ZoneExtraction ExtractZone(
    std::string_view zone, std::size_t pieceSize, std::string_view origin = {},
    std::size_t rememberedWhileSorted = ZoneRepeats::kRememberedWhileSorted) {
    return ExtractZone(
        zone, [pieceSize] { return pieceSize; }, origin, rememberedWhileSorted);
}

}  // namespace corvantis::test
