// The reader's chunks, split into lines one by one, must give the lines of
// the whole text, wherever the read blocks happen to end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify/DomainLines.h"
#include "input/DomainListReader.h"
#include "tests/support/MemoryFile.h"

namespace corvantis {
namespace {

using namespace std::string_literals;

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (const std::string_view line : SplitDomainListText(text)) lines.emplace_back(line);
    return lines;
}

TEST(DomainListReader, ChunksHoldTheWholeTextsLinesForEveryBlockSize) {
    const std::string inputs[] = {
        "a.com\nb.com\n",
        "a\rbb\ncc\r\ndd\n\re\r\rf",
        // A CR ending one block's last line, with bytes after it in the same
        // block, must not swallow an LF that opens the next block.
        "x.com\ryyyy.com\nzebra.net\n",
        "\r\n\r\n\n\r\r\n",
        "one\r\ntwo\r\n\r\nthree\n\rfour\r",
        "before.com\nhalf\0after.com\n"s,
        "\0nothing"s,
        "no line end at all",
        "",
    };
    for (const std::string& input : inputs) {
        const std::vector<std::string> expected = Lines(input);
        for (std::size_t blockSize = 1; blockSize <= 64; ++blockSize) {
            SCOPED_TRACE(testing::PrintToString(input) + " in blocks of " +
                         std::to_string(blockSize));
            // In memory, so each read returns exactly one block.
            const test::MemoryFile file(input);
            DomainListReader reader(file.Rewound(), "test input", blockSize);
            std::vector<std::string> lines;
            std::string chunk;
            while (reader.NextChunk(chunk)) {
                ASSERT_FALSE(chunk.empty());
                for (std::string& line : Lines(chunk)) lines.push_back(std::move(line));
            }
            EXPECT_EQ(lines, expected);
        }
    }
}

}  // namespace
}  // namespace corvantis
