// DomainListReader in front of its line cutting: gzip input (one or two
// members, padded, cut short or with a byte changed) and zone input, at any
// block size, against the same stages fed whole: GzipDecoder on the whole
// stream, then ZoneDomainExtractor on the whole text. The reader's lines are
// those lines, or it fails with the stage's own message, never having handed
// out a line that is not among the first of them. A stream the decoder
// finds corrupt fails the reader too, wherever the list's NUL stands.
//
// Input: a block-size byte, a byte of choices, a zlib level byte, a byte
// that a changed byte is given, four bytes seeding cuts and positions, then
// the list (or the zone).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "base/FileText.h"
#include "classify/DomainLines.h"
#include "fuzz/FuzzSupport.h"
#include "input/ContentSniffer.h"
#include "input/DomainListReader.h"
#include "input/GzipDecoder.h"
#include "input/ZoneDomainExtractor.h"
#include "tests/support/GzipMember.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/ZoneExtraction.h"

namespace corvantis {
namespace {

enum Choice : std::uint8_t {
    kGzip = 1,
    kTwoMembers = 2,
    kPadding = 4,
    kCorrupt = 8,
    kTruncate = 16,
    kZone = 32,
    kNamedHeader = 64,
};

using fuzz::BlockSize;

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (const std::string_view line : SplitDomainListText(text)) lines.emplace_back(line);
    return lines;
}

std::string Describe(const std::vector<std::string>& lines) {
    std::string text = std::to_string(lines.size()) + " lines:";
    for (const std::string& line : lines) {
        if (text.size() > 2000) return text + " ...";
        text += " " + fuzz::Quoted(line);
    }
    return text;
}

// A stage's output, as far as it got, and its error.
struct Staged {
    std::string text;
    std::optional<std::string> error;
    std::uint64_t skippedLines = 0;
};

// The stream decoded whole, as the reader decodes it when it sees a gzip
// header; the stream itself when it is text.
Staged Decode(std::string_view stream) {
    Staged out;
    if (!GzipDecoder::LooksGzipped(stream)) {
        out.text = stream;
        return out;
    }
    try {
        GzipDecoder decoder;
        decoder.Feed(stream, out.text);
        decoder.Finish(out.text);
    } catch (const Error& e) {
        out.error = e.what();
    }
    return out;
}

Staged ExtractZone(std::string_view text) {
    const test::ZoneExtraction extracted = test::ExtractZone(text, text.size() + 1);
    Staged out;
    out.text = extracted.Out;
    if (!extracted.Error.empty()) out.error = extracted.Error;
    out.skippedLines = extracted.Report.LinesSkipped;
    return out;
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::size_t blockSize = BlockSize(input.Byte());
    const std::uint8_t choices = input.Byte();
    const int level = input.Byte() % 10;
    const std::uint8_t changedTo = input.Byte();
    const std::uint32_t seed = input.Word32();
    const std::string_view list = input.Rest();

    std::string stream(list);
    std::string change;
    if ((choices & kGzip) != 0) {
        const auto header =
            (choices & kNamedHeader) != 0 ? test::GzipHeader::kNamed : test::GzipHeader::kPlain;
        const std::size_t cut =
            (choices & kTwoMembers) != 0 ? seed % (list.size() + 1) : list.size();
        stream = test::GzipMember(list.substr(0, cut), level, header);
        if ((choices & kTwoMembers) != 0)
            stream += test::GzipMember(list.substr(cut), level, header);
        if ((choices & kPadding) != 0) stream.append(1 + seed % 600, '\0');
        if ((choices & kCorrupt) != 0) {
            const std::size_t at = (seed >> 8) % stream.size();
            change = " byte " + std::to_string(at) + " changed to " + std::to_string(changedTo);
            stream[at] = static_cast<char>(changedTo);
        }
        if ((choices & kTruncate) != 0) {
            const std::size_t keep = (seed >> 16) % stream.size();
            change += " cut to " + std::to_string(keep) + " bytes";
            stream.resize(keep);
        }
    }
    // Other forms (a list that starts like a zip or UTF-16) have their own target.
    const std::optional<ContentVerdict> verdict = SniffContent(stream, true);
    if (verdict->kind != ContentKind::kText && verdict->kind != ContentKind::kGzip) return 0;
    const test::MemoryFile file(stream);
    const bool zone = (choices & kZone) != 0;

    // The stages fed whole.
    const Staged decoded = Decode(stream);
    // What the gzip holds is told again by the reader (a tar, another gzip);
    // the stages here stop at one.
    if (verdict->kind == ContentKind::kGzip &&
        SniffContent(decoded.text, true)->kind != ContentKind::kText)
        return 0;
    if ((choices & kGzip) != 0 && change.empty()) {
        FUZZ_CHECK(!decoded.error && decoded.text == list,
                   "round trip: " + (decoded.error ? *decoded.error : fuzz::Quoted(decoded.text)));
    }
    const Staged extracted = zone ? ExtractZone(decoded.text) : Staged{};
    const std::string_view text = zone ? extracted.text : decoded.text;
    const std::vector<std::string> expected = Lines(text);
    // Either stage may be the first to fail, as the reader streams through
    // both; an extractor fed what a decoder gave before failing has nothing
    // to say.
    std::vector<std::string> errors;
    if (decoded.error) errors.push_back(*decoded.error);
    if (zone && extracted.error) errors.push_back(*extracted.error);

    DomainListReader reader(file.Rewound(), "fuzz input", blockSize,
                            zone ? InputFormat::Zone : InputFormat::DomainList);
    std::vector<std::string> lines;
    std::optional<std::string> error;
    try {
        std::string chunk;
        while (reader.NextChunk(chunk)) {
            for (std::string& line : Lines(chunk)) lines.push_back(std::move(line));
        }
    } catch (const FileError& e) {
        error = e.what();
    }

    const std::string what = std::string(zone ? "zone" : "list") +
                             ((choices & kGzip) != 0 ? ", gzip" : "") + change + ", blocks of " +
                             std::to_string(blockSize) + ": ";
    if (!error) {
        FUZZ_CHECK(errors.empty(), what + "no error, the stages say " + fuzz::Quoted(errors[0]) +
                                       "; read " + Describe(lines));
        FUZZ_CHECK(lines == expected,
                   what + "read " + Describe(lines) + "\nexpected " + Describe(expected));
        FUZZ_CHECK(reader.BytesRead() <= stream.size(), what + std::to_string(reader.BytesRead()));
        FUZZ_CHECK(reader.ZoneLinesSkipped() == extracted.skippedLines,
                   what + std::to_string(reader.ZoneLinesSkipped()) + " zone lines skipped, " +
                       std::to_string(extracted.skippedLines) + " fed whole");
        return 0;
    }
    bool known = false;
    for (const std::string& message : errors) known = known || *error == message;
    FUZZ_CHECK(known, what + "error " + fuzz::Quoted(*error) + ", the stages say " +
                          (errors.empty() ? std::string("none") : fuzz::Quoted(errors[0])));
    // What came out before the error is what the stages fed whole make of
    // the stream up to it (garbage, when a byte was changed, but the same).
    const bool prefix =
        lines.size() <= expected.size() && std::equal(lines.begin(), lines.end(), expected.begin());
    FUZZ_CHECK(prefix, what + "before " + fuzz::Quoted(*error) + " read " + Describe(lines) +
                           "\nexpected " + Describe(expected));
    return 0;
}
