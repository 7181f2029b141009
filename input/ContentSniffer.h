#pragma once
// Tells what a stream holds from its first bytes, never from a file name:
// text, or one of the compressed and archive formats the readers decode, or
// a format they refuse by name. A stream is taken for a format only when its
// first bytes are that format's signature (gzip: the magic number, method 8
// and no reserved flag set; tar: "ustar" at byte 257), so a text that merely
// starts like one (0x1F 0x8B, "PK") is read as text.
//
// Cost: a few comparisons on at most kSniffLength bytes. Never throws.

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvantis {

enum class ContentKind {
    kText,
    kGzip,
    kZip,
    kTar,
    kXz,
    kZstd,
    kBzip2,
    kLz4,
    kUtf16Le,  // after a byte-order mark FF FE
    kUtf16Be,  // after a byte-order mark FE FF
    kRefused,  // a format that is not read; `refusal` says which
};

struct ContentVerdict {
    ContentKind kind = ContentKind::kText;
    // For kRefused, the message, e.g. "7-Zip archives are not read".
    std::string_view refusal;
};

// Every signature is decided within this many bytes.
inline constexpr std::size_t kSniffLength = 263;

// The verdict on a stream that begins with `first`; atEnd says that the
// stream holds nothing more. nullopt asks for more bytes (only when !atEnd):
// `first` could still begin a signature. A first line of text is decided at
// its line end, so interactive input never waits for more than it.
std::optional<ContentVerdict> SniffContent(std::string_view first, bool atEnd);

}  // namespace corvantis
