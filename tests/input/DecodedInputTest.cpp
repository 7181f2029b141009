// Files that are not what they seem: every form a list may come in is read
// to the same text, or refused with a message that says why, at any block
// size and with the decoders on the caller's thread, their own, or one
// shared by a row of files.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/FileText.h"
#include "input/DecodedInput.h"
#include "tests/support/ArchiveMember.h"
#include "tests/support/GzipMember.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf16Text.h"

namespace corvantis {
namespace {

using namespace std::string_literals;
using test::ArchiveEntry;
using test::ArchiveFormat;
using test::Compression;
using test::MakeArchive;

const std::string kList = "best.com\r\nDeal.net\nsky.org\n";

struct Outcome {
    std::string text;
    std::optional<std::string> error;
};

Outcome ReadAll(std::string_view bytes, std::size_t blockSize, DecodedInput::Threading threading) {
    const test::MemoryFile file(bytes);
    DecodedInput input(file.Rewound(), "list.bin", blockSize, threading);
    Outcome outcome;
    try {
        while (input.Read(outcome.text)) {
        }
    } catch (const FileError& error) {
        EXPECT_EQ(error.Name(), "list.bin");
        outcome.error = error.what();
    }
    return outcome;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string text;   // when read
    std::string error;  // when refused: the message, or its start
};

std::vector<Case> Cases() {
    const Compression xz = Compression::kXz;
    const Compression gzip = Compression::kGzip;
    const std::string zip = MakeArchive(ArchiveFormat::kZip, {{"list.txt", kList}});
    const std::string utf16 = test::Utf16WithMark(u"b\u00FCcher.de\nsky.com\n");
    return {
        {"plain text", kList, kList, ""},
        {"empty", "", "", ""},
        // A list may start with any bytes: only a whole gzip header is gzip.
        {"text starting with the gzip magic",
         "\x1F\x8B"
         "abc.com\n"s,
         "\x1F\x8B"
         "abc.com\n"s,
         ""},
        {"gzip magic with method 7", "\x1F\x8B\x07\x00x.com\n"s, "\x1F\x8B\x07\x00x.com\n"s, ""},
        {"gzip magic with a reserved flag", "\x1F\x8B\x08\x20x.com\n"s, "\x1F\x8B\x08\x20x.com\n"s,
         ""},
        {"text starting like a zip", "PKx.com\n", "PKx.com\n", ""},
        {"gzip", test::GzipMember(kList), kList, ""},
        {"zip of one file", zip, kList, ""},
        {"zip with a folder and macOS metadata",
         MakeArchive(ArchiveFormat::kZip, {{"lists/", "", true},
                                           {"lists/list.txt", kList},
                                           {"__MACOSX/lists/._list.txt", "meta"}}),
         kList, ""},
        {"tar", MakeArchive(ArchiveFormat::kTar, {{"list.txt", kList}}), kList, ""},
        {"tar.xz", MakeArchive(ArchiveFormat::kTar, {{"list.txt", kList}}, &xz), kList, ""},
        {"tar.gz, the tar found inside the gzip",
         MakeArchive(ArchiveFormat::kTar, {{"list.txt", kList}}, &gzip), kList, ""},
        {"xz", test::Compress(Compression::kXz, kList), kList, ""},
        {"zstd", test::Compress(Compression::kZstd, kList), kList, ""},
        {"bzip2", test::Compress(Compression::kBzip2, kList), kList, ""},
        {"lz4", test::Compress(Compression::kLz4, kList), kList, ""},
        {"empty xz", test::Compress(Compression::kXz, ""), "", ""},
        {"gzip of a zip", test::GzipMember(zip), kList, ""},
        {"UTF-16 little-endian", utf16,
         "b\xC3\xBC"
         "cher.de\nsky.com\n",
         ""},
        {"UTF-16 big-endian, a pair and a lone surrogate",
         test::Utf16WithMark(u"\U0001F600.com\n\xD800x.com\n", true),
         "\xF0\x9F\x98\x80.com\n\xEF\xBF\xBDx.com\n", ""},
        {"UTF-16 cut in a code unit", utf16.substr(0, 5), "b\xEF\xBF\xBD", ""},
        {"UTF-16 in a zip", MakeArchive(ArchiveFormat::kZip, {{"u.txt", utf16}}),
         "b\xC3\xBC"
         "cher.de\nsky.com\n",
         ""},
        {"zip of three files",
         MakeArchive(ArchiveFormat::kZip,
                     {{"a.txt", "a.com\n"}, {"b.txt", "b.com\n"}, {"c.txt", ""}}),
         "", "The archive holds 3 files; only an archive of one file is read"},
        // Inside a gzip the zip streams: its second file is met at the first's end.
        {"gzip of a zip of two files",
         test::GzipMember(
             MakeArchive(ArchiveFormat::kZip, {{"a.txt", "a.com\n"}, {"b.txt", "b.com\n"}})),
         "", "The archive holds 2 files; only an archive of one file is read"},
        {"tar of two files", MakeArchive(ArchiveFormat::kTar, {{"a", "a.com\n"}, {"b", "b.com\n"}}),
         "", "The archive holds 2 files; only an archive of one file is read"},
        {"zip of folders only", MakeArchive(ArchiveFormat::kZip, {{"empty/", "", true}}), "",
         "The archive holds no files"},
        {"encrypted zip", MakeArchive(ArchiveFormat::kZip, {{"l.txt", kList}}, nullptr, "secret"),
         "", "Encrypted archives are not read"},
        {"7-Zip", MakeArchive(ArchiveFormat::kSevenZip, {{"list.txt", kList}}), "",
         "7-Zip archives are not read"},
        {"RAR", "Rar!\x1A\x07\x01\x00rest"s, "", "RAR archives are not read"},
        {"UTF-32", "\xFF\xFE\x00\x00x\x00\x00\x00"s, "", "UTF-32 text is not read"},
        {"zip cut short", zip.substr(0, zip.size() / 2), "", "Invalid compressed data"},
        {"xz cut short", test::Compress(Compression::kXz, kList).substr(0, 40), "",
         "Invalid compressed data"},
        {"gzip cut short", test::GzipMember(kList).substr(0, 20), "", "Invalid compressed data"},
    };
}

TEST(DecodedInput, ReadsEveryFormAtAnyBlockSize) {
    for (const Case& c : Cases()) {
        for (const std::size_t blockSize : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            for (const auto threading :
                 {DecodedInput::Threading::kCallerOnly, DecodedInput::Threading::kDecodeAside}) {
                SCOPED_TRACE(
                    std::string(c.name) + ", blocks of " + std::to_string(blockSize) +
                    (threading == DecodedInput::Threading::kCallerOnly ? "" : ", threaded"));
                const Outcome outcome = ReadAll(c.bytes, blockSize, threading);
                if (c.error.empty()) {
                    EXPECT_EQ(outcome.error, std::nullopt);
                    EXPECT_EQ(outcome.text, c.text);
                } else {
                    ASSERT_TRUE(outcome.error.has_value());
                    EXPECT_TRUE(outcome.error->starts_with(c.error)) << *outcome.error;
                }
            }
        }
    }
}

// What one input gives read to its end (or for one piece only), and what it
// says of itself once read.
struct Reading {
    std::string text;
    std::optional<std::string> error;
    bool decoded = false;
    std::uint64_t bytesRead = 0;
};

Reading ReadThrough(DecodedInput& input, const std::filesystem::path& name, bool onePiece) {
    Reading reading;
    try {
        while (input.Read(reading.text) && !onePiece) {
        }
        reading.decoded = input.IsDecoded();
        reading.bytesRead = input.BytesRead();
    } catch (const FileError& error) {
        EXPECT_EQ(error.Name(), name);
        reading.error = error.what();
    }
    return reading;
}

Reading ReadAlone(const std::filesystem::path& path, std::size_t blockSize) {
    const FileDescriptor file = OpenForReading(path);
    DecodedInput input(file.Get(), path, blockSize, DecodedInput::Threading::kCallerOnly);
    return ReadThrough(input, path, false);
}

// A long list, and a gzip of it that breaks three quarters of the way in.
std::string LongList() {
    std::string list;
    for (int i = 0; i < 400000; ++i) {
        list += "name";
        list += std::to_string(i % 1000);
        list += ".com\n";
    }
    return list;
}

// One thread for a row of files gives each the text, the failure (named
// after it) and the counts it has when read alone: every form above, a text
// longer than the lead the thread may take, a gzip that breaks partway, a
// run of tiny files longer than the files it may open ahead, and a name it
// must leave to the reader (standard input); also when some files' readers
// stop after one piece, which must not hold up the files after them.
TEST(DecodeAhead, GivesEachFileTheTextItHasReadAlone) {
    const test::TempFolder folder;
    std::vector<std::filesystem::path> names;
    const auto add = [&](const std::string& bytes) {
        names.push_back(folder / std::to_string(names.size()));
        std::ofstream(names.back(), std::ios::binary) << bytes;
    };
    for (const Case& c : Cases()) add(c.bytes);
    const std::string longGzip = test::GzipMember(LongList());
    add(longGzip);
    add(longGzip.substr(0, longGzip.size() * 3 / 4));
    names.emplace_back();  // standard input: never read ahead
    for (int i = 0; i < 150; ++i)
        add(i % 2 == 0 ? "p.com\n" : test::GzipMember(std::to_string(i) + ".com\n"));
    add(MakeArchive(ArchiveFormat::kZip, {{"list.txt", LongList()}}));

    for (const std::size_t blockSize : {std::size_t{7}, std::size_t{65536}}) {
        for (const int stopEvery : {0, 3}) {
            DecodeAhead ahead(names, blockSize);
            for (std::size_t i = 0; i < names.size(); ++i) {
                const bool onePiece = stopEvery > 0 && i % stopEvery == 1;
                SCOPED_TRACE(names[i].string() + ", blocks of " + std::to_string(blockSize) +
                             (onePiece ? ", one piece" : ""));
                const DecodeAhead::Lease lease(ahead, i);
                if (names[i].empty()) {
                    EXPECT_EQ(lease.Fd(), -1);
                    continue;
                }
                ASSERT_GE(lease.Fd(), 0);
                Reading shared;
                {
                    DecodedInput input(lease.Fd(), names[i], blockSize);
                    shared = ReadThrough(input, names[i], onePiece);
                }
                const Reading alone = ReadAlone(names[i], blockSize);
                if (onePiece) {
                    // A failure may come later, or with the first piece.
                    if (shared.error) {
                        EXPECT_EQ(shared.error, alone.error);
                    }
                    EXPECT_TRUE(alone.text.starts_with(shared.text));
                    continue;
                }
                EXPECT_EQ(shared.error, alone.error);
                EXPECT_EQ(shared.text, alone.text);
                EXPECT_EQ(shared.decoded, alone.decoded);
                EXPECT_EQ(shared.bytesRead, alone.bytesRead);
            }
        }
    }
}

}  // namespace
}  // namespace corvantis
