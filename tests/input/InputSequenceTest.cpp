// Several files read as one source: each file's NUL and the place where each
// chunk began are kept for the consumer, whatever became of the file's reader.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/FileText.h"
#include "input/InputSequence.h"
#include "tests/support/ArchiveMember.h"
#include "tests/support/GzipMember.h"
#include "tests/support/TempFolder.h"

namespace corvantis {
namespace {

using namespace std::string_literals;

std::filesystem::path Write(const test::TempFolder& folder, const char* name,
                            const std::string& bytes) {
    const std::filesystem::path path = folder.Path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(InputSequence, KeepsEachFilesNulAndWhereEachChunkBegan) {
    const test::TempFolder folder;
    const std::vector<std::filesystem::path> files{
        Write(folder, "a.txt", "a.com\nb\r\nc.com\rd\n"),
        Write(folder, "b.gz", test::GzipMember("e.com\nf.c\0om\ng.com\n"s)),
        Write(folder, "c.txt", "h.com\ni.com"),
    };
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        InputSequence input(files, InputFormat::DomainList, blockSize);
        // Lines over all files: 4 in a.txt, 2 read of b.gz, 2 in c.txt.
        input.RecordChunkStarts(5);
        std::string chunk;
        std::vector<std::uint64_t> nextLine(files.size(), 1);
        while (input.NextChunk(chunk)) {
            const ChunkStart start = input.TakeChunkStart();
            EXPECT_EQ(start.Part, input.PartIndex());
            EXPECT_EQ(start.FirstLine, nextLine[start.Part]);
            nextLine[start.Part] += CountLineEnds(chunk);
            // Only c.txt's chunks, past line 5 of all, keep their text
            // (the count may run one line per file ahead, never behind).
            if (start.Part == 2) {
                EXPECT_EQ(start.Text, chunk);
            } else if (start.Part == 0) {
                EXPECT_EQ(start.Text, "");
            }
        }
        EXPECT_EQ(input.TakeChunkStart().FirstLine, 1u);  // nothing left
        EXPECT_FALSE(input.EndedAtNul(0).has_value());
        ASSERT_TRUE(input.EndedAtNul(1).has_value());
        EXPECT_EQ(input.EndedAtNul(1)->Line, 2u);
        EXPECT_EQ(input.EndedAtNul(1)->BytesNotRead, 10u);
        EXPECT_FALSE(input.EndedAtNul(2).has_value());
    }
}

// What a file gives, through the sequence or through a reader of its own.
struct FileReading {
    std::string chunks;  // all of them, each ended by a "|"
    std::optional<std::string> error;
    std::uint64_t linesSkipped = 0;
    std::uint64_t namesSkipped = 0;
    std::optional<std::uint64_t> nulLine;
    bool operator==(const FileReading&) const = default;
};

void PrintTo(const FileReading& r, std::ostream* os) {
    *os << r.chunks.size() << " bytes of chunks, error " << r.error.value_or("none")
        << ", lines skipped " << r.linesSkipped << ", names skipped " << r.namesSkipped
        << ", NUL on line " << (r.nulLine ? std::to_string(*r.nulLine) : "none"s);
}

// forWorkers: zones are cut for workers, and each chunk read as a worker
// would and settled there and then; the chunks then run together (no "|").
std::vector<FileReading> ReadAsSequence(const std::vector<std::filesystem::path>& files,
                                        InputFormat format, std::size_t blockSize,
                                        bool forWorkers = false) {
    std::vector<FileReading> readings(files.size());
    InputSequence input(files, format, blockSize);
    if (forWorkers) input.SetZoneChunking({.ForWorkers = true});
    std::string chunk;
    std::size_t last = 0;
    try {
        while (input.NextChunk(chunk)) {
            last = input.PartIndex();
            if (const std::shared_ptr<ChunkNote> note = input.TakeChunkNote()) {
                auto& zoneChunk = static_cast<ZoneChunkNote&>(*note);
                std::string names;
                zoneChunk.Extract(names);
                zoneChunk.Settle(names);
                readings[last].chunks += names;
            } else {
                readings[last].chunks += chunk + (forWorkers ? "" : "|");
            }
        }
        last = files.size();
    } catch (const FileError& error) {
        // The file after the last one that gave a chunk, or that one.
        while (last < files.size() && error.Name() != files[last]) ++last;
        EXPECT_LT(last, files.size()) << "the failure names no file: " << error.what();
        if (last < files.size()) readings[last].error = error.what();
    }
    for (std::size_t part = 0; part < std::min(last, files.size()); ++part) {
        readings[part].linesSkipped = input.ZoneReportOf(part).LinesSkipped;
        readings[part].namesSkipped = input.ZoneReportOf(part).NamesSkipped;
        if (input.EndedAtNul(part)) readings[part].nulLine = input.EndedAtNul(part)->Line;
    }
    return readings;
}

FileReading ReadAlone(const std::filesystem::path& file, InputFormat format, std::size_t blockSize,
                      bool reportToo) {
    FileReading reading;
    const FileDescriptor fd = OpenForReading(file);
    DomainListReader reader(fd.Get(), file, blockSize, format);
    std::string chunk;
    try {
        while (reader.NextChunk(chunk)) reading.chunks += chunk + "|";
    } catch (const FileError& error) {
        EXPECT_EQ(error.Name(), file);
        reading.error = error.what();
        return reading;
    }
    if (!reportToo) return reading;
    reading.linesSkipped = reader.ZoneReportSoFar().LinesSkipped;
    reading.namesSkipped = reader.ZoneReportSoFar().NamesSkipped;
    if (reader.EndedAtNul()) reading.nulLine = reader.EndedAtNul()->Line;
    return reading;
}

std::string Zone(int names, const std::string& tld) {
    std::string zone = "$ORIGIN " + tld + ".\n$TTL 3600\n";
    zone += "@ SOA a. b. 1 2 3 4 5\n";
    for (int i = 0; i < names; ++i) {
        const std::string name = "n" + std::to_string(i);
        zone += name + " NS ns1." + name + ".net.\n";
        zone += name + " NS ns2." + name + ".net.\n";
        if (i % 7 == 0) zone += "bad line\n";
    }
    return zone;
}

// The files are read on one thread ahead of the reader (DecodeAhead): each
// gives the chunks, zone report and NUL it gives read on its own, in either
// format and at any block size, and zones cut for workers the same names;
// a file that breaks partway fails with its own name after the same chunks,
// and ends the sequence. The zones hand their buffers on from one to the
// next: a large one before small ones, and one that failed, leave nothing
// in them.
TEST(InputSequence, GivesEachFileWhatItsOwnReaderGives) {
    const test::TempFolder folder;
    const test::Compression gzip = test::Compression::kGzip;
    const std::string big = Zone(20000, "com");
    const std::string broken = test::GzipMember(Zone(20000, "org"));
    const std::vector<std::pair<const char*, std::string>> contents{
        {"plain.zone", Zone(50, "net")},
        {"big.zone.gz", test::GzipMember(big)},
        {"no-names.gz", test::GzipMember(Zone(0, "se"))},
        {"list.tar.gz",
         test::MakeArchive(test::ArchiveFormat::kTar, {{"z", Zone(3000, "de")}}, &gzip)},
        {"nul.gz", test::GzipMember(Zone(10, "x") + "b.c\0om\nc NS d.\n"s)},
        {"small.gz", test::GzipMember(Zone(3, "io"))},
        {"broken.gz", broken.substr(0, broken.size() / 2)},
        {"after.zone", Zone(5, "nl")},
    };
    std::vector<std::filesystem::path> files;
    for (const auto& [name, bytes] : contents) files.push_back(Write(folder, name, bytes));
    const auto joined = [](FileReading reading) {
        std::erase(reading.chunks, '|');
        return reading;
    };
    for (const auto& [format, forWorkers] :
         {std::pair{InputFormat::Zone, false}, std::pair{InputFormat::Zone, true},
          std::pair{InputFormat::DomainList, false}}) {
        for (const std::size_t blockSize :
             {std::size_t{3}, std::size_t{4096}, std::size_t{1} << 18}) {
            SCOPED_TRACE((format == InputFormat::Zone ? "zones"s : "lists"s) +
                         (forWorkers ? " for workers" : "") + ", blocks of " +
                         std::to_string(blockSize));
            const std::vector<FileReading> together =
                ReadAsSequence(files, format, blockSize, forWorkers);
            for (std::size_t part = 0; part < files.size(); ++part) {
                SCOPED_TRACE(files[part].filename().string());
                const bool isBroken = part == 6;
                if (part > 6) {
                    EXPECT_EQ(together[part], FileReading{});  // never read
                    continue;
                }
                const FileReading alone = ReadAlone(files[part], format, blockSize, !isBroken);
                EXPECT_EQ(together[part], forWorkers ? joined(alone) : alone);
                EXPECT_EQ(together[part].error.has_value(), isBroken);
            }
        }
    }
}

TEST(LineOfItem, CountsLinesByTheListRules) {
    const ChunkStart start{0, 10, "a.com\r\nno\rb.com\n\nc.com"};
    const auto isDomain = [](std::string_view line) { return line.find('.') != line.npos; };
    EXPECT_EQ(LineOfItem(start, 0, isDomain), 10u);
    EXPECT_EQ(LineOfItem(start, 1, isDomain), 12u);
    EXPECT_EQ(LineOfItem(start, 2, isDomain), 14u);
    EXPECT_EQ(LineOfItem(start, 3, isDomain), std::nullopt);
    EXPECT_EQ(LineOfItem(ChunkStart{}, 0, isDomain), std::nullopt);
}

}  // namespace
}  // namespace corvantis
