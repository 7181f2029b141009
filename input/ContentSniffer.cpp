#include "input/ContentSniffer.h"

#include <algorithm>
#include <cstring>

namespace corvantis {
namespace {

using namespace std::string_view_literals;

struct Signature {
    std::string_view bytes;
    ContentKind kind;
    std::string_view refusal = {};
};

// Longer signatures before those they begin with (UTF-32 before UTF-16).
constexpr Signature kSignatures[] = {
    {"PK\x03\x04"sv, ContentKind::kZip},
    {"PK\x05\x06"sv, ContentKind::kZip},  // an empty archive
    {"PK\x07\x08"sv, ContentKind::kZip},  // written to be split over volumes
    {"\xFD"
     "7zXZ\x00"sv,
     ContentKind::kXz},
    {"\x28\xB5\x2F\xFD"sv, ContentKind::kZstd},
    {"\x04\x22\x4D\x18"sv, ContentKind::kLz4},
    {"\x02\x21\x4C\x18"sv, ContentKind::kLz4},  // the legacy frame
    {"7z\xBC\xAF\x27\x1C"sv, ContentKind::kRefused, "7-Zip archives are not read"},
    {"Rar!\x1A\x07"sv, ContentKind::kRefused, "RAR archives are not read"},
    {"\x1F\x9D"sv, ContentKind::kRefused, "compress (.Z) files are not read"},
    {"LZIP"sv, ContentKind::kRefused, "lzip files are not read"},
    {"MSCF\x00\x00\x00\x00"sv, ContentKind::kRefused, "Cabinet archives are not read"},
    {"\xFF\xFE\x00\x00"sv, ContentKind::kRefused, "UTF-32 text is not read"},
    {"\x00\x00\xFE\xFF"sv, ContentKind::kRefused, "UTF-32 text is not read"},
    {"\xFF\xFE"sv, ContentKind::kUtf16Le},
    {"\xFE\xFF"sv, ContentKind::kUtf16Be},
};

enum class Match { kNo, kMaybe, kYes };

Match MatchBytes(std::string_view first, std::string_view signature) {
    const std::size_t n = std::min(first.size(), signature.size());
    if (first.substr(0, n) != signature.substr(0, n)) return Match::kNo;
    return n == signature.size() ? Match::kYes : Match::kMaybe;
}

// The magic number, compression method 8 (deflate) and the three reserved
// flag bits clear: what every gzip member's header must begin with.
Match MatchGzip(std::string_view first) {
    const Match magic = MatchBytes(first, "\x1F\x8B\x08"sv);
    if (magic != Match::kYes) return magic;
    if (first.size() < 4) return Match::kMaybe;
    return (static_cast<unsigned char>(first[3]) & 0xE0) == 0 ? Match::kYes : Match::kNo;
}

// "BZh", the block size 1 to 9, then the magic of a first block (pi) or of
// the end of an empty stream (sqrt(pi)).
Match MatchBzip2(std::string_view first) {
    const Match head = MatchBytes(first, "BZh"sv);
    if (head != Match::kYes) return head;
    if (first.size() < 4) return Match::kMaybe;
    if (first[3] < '1' || first[3] > '9') return Match::kNo;
    const std::string_view rest = first.substr(4);
    const Match block = MatchBytes(rest, "\x31\x41\x59\x26\x53\x59"sv);
    const Match end = MatchBytes(rest, "\x17\x72\x45\x38\x50\x90"sv);
    if (block == Match::kYes || end == Match::kYes) return Match::kYes;
    return block == Match::kMaybe || end == Match::kMaybe ? Match::kMaybe : Match::kNo;
}

// POSIX and GNU tar headers carry "ustar" at byte 257. Until then a tar is
// possible only while no line end comes before the first NUL: its first
// field is a NUL-padded file name.
Match MatchTar(std::string_view first) {
    constexpr std::size_t kMagicAt = 257;
    if (first.size() >= kMagicAt + 6) {
        const std::string_view magic = first.substr(kMagicAt, 6);
        return magic == "ustar\0"sv || magic == "ustar "sv ? Match::kYes : Match::kNo;
    }
    for (const char c : first) {
        if (c == '\0') return Match::kMaybe;
        if (c == '\n' || c == '\r') return Match::kNo;
    }
    return Match::kMaybe;
}

}  // namespace

std::optional<ContentVerdict> SniffContent(std::string_view first, bool atEnd) {
    bool undecided = false;
    const auto decide = [&](Match match, ContentVerdict verdict) -> std::optional<ContentVerdict> {
        if (match == Match::kYes) return verdict;
        if (match == Match::kMaybe) undecided = true;
        return std::nullopt;
    };
    if (auto verdict = decide(MatchGzip(first), {ContentKind::kGzip, {}})) return verdict;
    if (auto verdict = decide(MatchBzip2(first), {ContentKind::kBzip2, {}})) return verdict;
    for (const Signature& signature : kSignatures) {
        const Match match = MatchBytes(first, signature.bytes);
        // A longer signature still possible holds back the shorter ones
        // after it (FF FE 00 may yet be UTF-32).
        if (match == Match::kMaybe && !atEnd) return std::nullopt;
        if (auto verdict = decide(match, {signature.kind, signature.refusal})) return verdict;
    }
    if (auto verdict = decide(MatchTar(first), {ContentKind::kTar, {}})) return verdict;
    if (undecided && !atEnd) return std::nullopt;
    return ContentVerdict{ContentKind::kText, {}};
}

}  // namespace corvantis
