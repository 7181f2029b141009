// The reader's chunks, split into lines one by one, must give the lines of
// the whole text, wherever the read blocks happen to end and whatever form
// the text comes in; a NUL that ends the list is reported where it stood.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "classify/DomainLines.h"
#include "input/DomainListReader.h"
#include "tests/support/ArchiveMember.h"
#include "tests/support/GzipMember.h"
#include "tests/support/MemoryFile.h"
#include "tests/support/Utf16Text.h"

namespace corvantis {
namespace {

using namespace std::string_literals;

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (const std::string_view line : SplitDomainListText(text)) lines.emplace_back(line);
    return lines;
}

// All chunks of the reader, split into lines.
std::vector<std::string> ReadLines(DomainListReader& reader) {
    std::vector<std::string> lines;
    std::string chunk;
    while (reader.NextChunk(chunk)) {
        EXPECT_FALSE(chunk.empty());
        for (std::string& line : Lines(chunk)) lines.push_back(std::move(line));
    }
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
            EXPECT_EQ(ReadLines(reader), expected);
            // Decoded text is cut the same way, wherever its pieces end.
            std::vector<std::string> encodings{test::GzipMember(input),
                                               test::Compress(test::Compression::kXz, input)};
            // FF FE 00 00 begins UTF-32, which is refused.
            if (!input.starts_with('\0')) encodings.push_back(test::Utf16WithMark(input));
            for (const std::string& encoded : encodings) {
                const test::MemoryFile encodedFile(encoded);
                DomainListReader decoding(encodedFile.Rewound(), "test input", blockSize);
                EXPECT_EQ(ReadLines(decoding), expected);
            }
        }
    }
}

TEST(DomainListReader, SaysWhereANulEndedTheList) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<NulStop> expected;
    };
    const std::string list = "a.com\nb.com\r\nc.com\rd.com\n"s;
    const Case cases[] = {
        {"no NUL", list, std::nullopt},
        {"on the first line", "\0a.com\n"s, NulStop{1, 7}},
        {"inside line 5, after LF, CR LF and CR ends", list + "e.c\0om\nf.com\n"s, NulStop{5, 10}},
        {"after a lone CR at a block's end", "a.com\r\0"s, NulStop{2, 1}},
        {"gzip: decoded bytes counted", test::GzipMember(list + "\0"s + std::string(5000, 'x')),
         NulStop{5, 5001}},
        {"UTF-16: U+0000", test::Utf16WithMark("a.com\nb\0.com\n"s), NulStop{2, 6}},
    };
    for (const Case& c : cases) {
        for (const std::size_t blockSize : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
            const test::MemoryFile file(c.bytes);
            DomainListReader reader(file.Rewound(), "test input", blockSize);
            ReadLines(reader);
            ASSERT_EQ(reader.EndedAtNul().has_value(), c.expected.has_value());
            if (!c.expected) continue;
            EXPECT_EQ(reader.EndedAtNul()->Line, c.expected->Line);
            EXPECT_EQ(reader.EndedAtNul()->BytesNotRead, c.expected->BytesNotRead);
        }
    }
}

TEST(DomainListReader, DoesNotWaitForTheRestOfAPipeAfterANul) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string bytes = "a.com\nb.com\0more"s;
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The write end stays open: a reader that waited for the end would hang.
    DomainListReader reader(fds[0], "standard input");
    EXPECT_EQ(ReadLines(reader), (std::vector<std::string>{"a.com", "b.com"}));
    ASSERT_TRUE(reader.EndedAtNul().has_value());
    EXPECT_EQ(reader.EndedAtNul()->Line, 2u);
    EXPECT_EQ(reader.EndedAtNul()->BytesNotRead, std::nullopt);
    ::close(fds[0]);
    ::close(fds[1]);
}

// The count takes many bytes a step: against the rule byte by byte, for
// texts dense with CRs and LFs, of every length and at every alignment.
TEST(CountLineEnds, AgreesWithTheRuleByteByByte) {
    std::uint32_t state = 1;
    std::string text;
    for (int i = 0; i < 9000; ++i) {
        state = state * 1103515245u + 12345u;
        text += "\r\nx"[(state >> 16) % 3];
    }
    for (std::size_t start = 0; start < 20; ++start) {
        for (const std::size_t length : {std::size_t{16}, std::size_t{17}, std::size_t{33},
                                         std::size_t{4080}, std::size_t{4097}, std::size_t{8000}}) {
            const std::string_view piece = std::string_view(text).substr(start, length);
            std::uint64_t expected = 0;
            for (std::size_t i = 0; i < piece.size(); ++i) {
                const bool pairedCr =
                    piece[i] == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n';
                expected += (piece[i] == '\n' || piece[i] == '\r') && !pairedCr ? 1 : 0;
            }
            SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(length));
            EXPECT_EQ(CountLineEnds(piece), expected);
        }
    }
}

TEST(CountLineEnds, CountsEachKindOnce) {
    const struct {
        std::string_view text;
        std::uint64_t ends;
    } cases[] = {
        {"", 0},     {"abc", 0},  {"\n", 1},           {"\r", 1},
        {"\r\n", 1}, {"\n\r", 2}, {"a\rb\r\nc\nd", 3}, {"\r\r\n\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(CountLineEnds(c.text), c.ends);
    }
}

}  // namespace
}  // namespace corvantis
