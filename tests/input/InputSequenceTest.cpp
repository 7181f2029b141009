// Several files read as one source: each file's NUL and the place where each
// chunk began are kept for the consumer, whatever became of the file's reader.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "input/InputSequence.h"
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
