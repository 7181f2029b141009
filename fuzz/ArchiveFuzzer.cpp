// DecodedInput, the reading function behind every user file, on any bytes:
// it ends, or fails with FileError and one of its own messages, never
// otherwise. And a round trip: the data written by libarchive as a zip,
// tar, tar.xz or a bare xz, zstd, bzip2 or lz4 stream (maybe cut short or
// with a byte changed), read back at any block size, on the caller's thread
// or the decoders' own, gives the data, or fails with one of those messages
// having given a prefix of it.
//
// Input: a byte of choices (format, damage, threading), a block-size byte,
// four bytes seeding the damage, then the data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/FileText.h"
#include "fuzz/FuzzSupport.h"
#include "input/ContentSniffer.h"
#include "input/DecodedInput.h"
#include "tests/support/ArchiveMember.h"
#include "tests/support/MemoryFile.h"

namespace corvantis {
namespace {

constexpr std::string_view kMessages[] = {
    "Invalid compressed data",
    "The archive holds ",
    "Encrypted archives are not read",
    "Archives or compressed files nested",
    " not read",  // a format refused by name
};

struct Outcome {
    std::string text;
    std::optional<std::string> error;
};

Outcome ReadAll(std::string_view bytes, std::size_t blockSize, bool threaded) {
    const test::MemoryFile file(bytes);
    DecodedInput input(
        file.Rewound(), "fuzz input", blockSize,
        threaded ? DecodedInput::Threading::kDecodeAside : DecodedInput::Threading::kCallerOnly);
    Outcome outcome;
    try {
        // Bounded: a bomb among the inputs would otherwise take its time.
        while (outcome.text.size() < (std::size_t{64} << 20) && input.Read(outcome.text)) {
        }
    } catch (const FileError& e) {
        outcome.error = e.what();
        bool known = false;
        for (const std::string_view message : kMessages)
            known = known || outcome.error->find(message) != std::string::npos;
        FUZZ_CHECK(known, "unknown message " + fuzz::Quoted(*outcome.error));
    }
    return outcome;
}

std::string Encode(std::uint8_t format, std::string_view data) {
    using test::ArchiveFormat;
    using test::Compression;
    const std::string name = "list.txt";
    static const Compression kXz = Compression::kXz;
    switch (format % 7) {
        case 0:
            return test::MakeArchive(ArchiveFormat::kZip, {{name, std::string(data)}});
        case 1:
            return test::MakeArchive(ArchiveFormat::kTar, {{name, std::string(data)}});
        case 2:
            return test::MakeArchive(ArchiveFormat::kTar, {{name, std::string(data)}}, &kXz);
        case 3:
            return test::Compress(Compression::kXz, data);
        case 4:
            return test::Compress(Compression::kZstd, data);
        case 5:
            return test::Compress(Compression::kBzip2, data);
        default:
            return test::Compress(Compression::kLz4, data);
    }
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::uint8_t choices = input.Byte();
    const std::size_t blockSize = fuzz::BlockSize(input.Byte());
    const std::uint32_t seed = input.Word32();
    const std::string_view bytes = input.Rest();
    const bool threaded = (choices & 0x80) != 0;

    // Any bytes.
    ReadAll(bytes, blockSize, threaded);

    // The round trip.
    std::string stream = Encode(choices & 7, bytes);
    std::string damage;
    if ((choices & 0x08) != 0 && !stream.empty()) {
        const std::size_t at = seed % stream.size();
        stream[at] = static_cast<char>(stream[at] ^ (1 + (seed >> 24) % 255));
        damage = ", byte " + std::to_string(at) + " changed";
    }
    if ((choices & 0x10) != 0 && !stream.empty()) {
        stream.resize((seed >> 8) % stream.size());
        damage += ", cut to " + std::to_string(stream.size());
    }
    const Outcome outcome = ReadAll(stream, blockSize, threaded);
    const std::string what = "format " + std::to_string((choices & 7) % 7) + damage +
                             ", blocks of " + std::to_string(blockSize) + ": ";
    // Data that is itself no text (a gzip, a 7-Zip) is told again inside.
    const bool text = SniffContent(bytes, true)->kind == ContentKind::kText;
    if (damage.empty() && text) {
        FUZZ_CHECK(!outcome.error && outcome.text == bytes,
                   what + (outcome.error ? *outcome.error : fuzz::Quoted(outcome.text)));
    } else if ((choices & 0x08) == 0 && outcome.error && text) {
        // Cut short only: what came before the failure is the data's start.
        FUZZ_CHECK(bytes.starts_with(outcome.text), what + "gave " + fuzz::Quoted(outcome.text));
    }
    return 0;
}
