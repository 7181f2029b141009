// The records of each output format, byte for byte: the words as they stand
// in the output line, CSV quoting, JSON escaping.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "classify/Run.h"
#include "dictionary/HashTrie.h"
#include "output/OutputRecords.h"

namespace corvantis {
namespace {

// The wordlist holds words with a hyphen, a digit, a trailing space, a backslash and quotes, so
// matched words exercise every escaping rule. One empty trie fills both of ClassifyLine's other
// dictionary slots.
class OutputRecordsTest : public ::testing::Test {
protected:
    OutputRecordsTest() {
        for (const char* word : {"best", "deal", "great", "big", "car", "e-mail", "4", "sale",
                                 "sky ", "back\\", "\"q\""})
            m_wordlist.Add(word, nullptr);
    }

    // The record of `line` in one format; `list` picks the list-file line.
    // With a reading, the formatter has the reading on and is given it.
    std::string Record(std::string_view line, StreamFormat format, bool words, bool list = false,
                       std::optional<std::string_view> reading = std::nullopt) {
        // Classification uses default settings and must succeed for every test line, including
        // lines that end as Other.
        DomainMatch match;
        EXPECT_TRUE(ClassifyLine(line, ClassifierSettings{}, {m_wordlist, m_empty, m_empty},
                                 m_parts, match));
        // The reading is switched on only when the caller passes one, even an empty one.
        RecordFormatter formatter(format, words, reading.has_value());
        // The output string starts with a sentinel prefix, so the check below proves the formatter
        // appends to existing text.
        std::string out = "before|";
        if (list) {
            // Without a reading, value_or passes an empty view.
            formatter.AppendListLine(out, match, reading.value_or(""));
        } else {
            formatter.AppendStreamRecord(out, match, reading.value_or(""));
        }
        EXPECT_TRUE(out.starts_with("before|")) << "appends, never replaces";
        // "before|" is seven characters long, so substr(7) leaves only the record.
        return out.substr(7);
    }

    // This is the only non-empty dictionary.
    TStringHashTrie m_wordlist;
    TStringHashTrie m_empty;
    // Scratch space passed by reference to every ClassifyLine call.
    DomainLineParts m_parts;
};

// TSV records are category, domain and words separated by tabs, ending in "\n". CSV uses commas
// and "\r\n" and quotes a field containing a comma, a quote or a trailing space, doubling inner
// quotes. JSONL splits the domain into name and extension, so "great-big-car.co.uk" gives name
// "Great-Big-Car" and extension "co.uk". Matched words are capitalised. Other keeps the trimmed,
// lowercased line and has no words.
TEST_F(OutputRecordsTest, EachFormatWritesTheRecordWithItsWords) {
    const struct {
        const char* line;
        const char* tsv;
        const char* csv;
        const char* jsonl;
    } cases[] = {
        {"bestdeal.com", "TwoWord\tBestDeal.com\tBest Deal\n", "TwoWord,BestDeal.com,Best Deal\r\n",
         R"({"category":"TwoWord","domain":"BestDeal.com","name":"BestDeal","extension":"com",)"
         R"("words":["Best","Deal"]})"
         "\n"},
        {"great-big-car.co.uk", "ThreeWordHyphen\tGreat-Big-Car.co.uk\tGreat Big Car\n",
         "ThreeWordHyphen,Great-Big-Car.co.uk,Great Big Car\r\n",
         R"({"category":"ThreeWordHyphen","domain":"Great-Big-Car.co.uk","name":"Great-Big-Car",)"
         R"("extension":"co.uk","words":["Great","Big","Car"]})"
         "\n"},
        // A hyphen within a word stays in it; a digit is a word like any.
        {"e-mail.com", "OneWord\tE-mail.com\tE-mail\n", "OneWord,E-mail.com,E-mail\r\n",
         R"({"category":"OneWord","domain":"E-mail.com","name":"E-mail","extension":"com",)"
         R"("words":["E-mail"]})"
         "\n"},
        {"4sale.com", "TwoWord\t4Sale.com\t4 Sale\n", "TwoWord,4Sale.com,4 Sale\r\n",
         R"({"category":"TwoWord","domain":"4Sale.com","name":"4Sale","extension":"com",)"
         R"("words":["4","Sale"]})"
         "\n"},
        // A word that ends in a space (wordlists trim nothing) is quoted in CSV.
        {"sky .com", "OneWord\tSky .com\tSky \n", "OneWord,Sky .com,\"Sky \"\r\n",
         R"({"category":"OneWord","domain":"Sky .com","name":"Sky ","extension":"com",)"
         R"("words":["Sky "]})"
         "\n"},
        // Words that JSON escapes, in the name and in the words.
        {"back\\\"q\".com", "TwoWord\tBack\\\"q\".com\tBack\\ \"q\"\n",
         "TwoWord,\"Back\\\"\"q\"\".com\",\"Back\\ \"\"q\"\"\"\r\n",
         R"({"category":"TwoWord","domain":"Back\\\"q\".com","name":"Back\\\"q\"",)"
         R"("extension":"com","words":["Back\\","\"q\""]})"
         "\n"},
        // Other: the normalised line, no words.
        {"  RedApple.COM\t", "Other\tredapple.com\t\n", "Other,redapple.com,\r\n",
         R"({"category":"Other","domain":"redapple.com","name":"redapple","extension":"com",)"
         R"("words":[]})"
         "\n"},
        {"a,b.com", "Other\ta,b.com\t\n", "Other,\"a,b.com\",\r\n",
         R"({"category":"Other","domain":"a,b.com","name":"a,b","extension":"com","words":[]})"
         "\n"},
        {"say\"hi\".com", "Other\tsay\"hi\".com\t\n", "Other,\"say\"\"hi\"\".com\",\r\n",
         R"({"category":"Other","domain":"say\"hi\".com","name":"say\"hi\"","extension":"com",)"
         R"("words":[]})"
         "\n"},
        {"back\\slash.com", "Other\tback\\slash.com\t\n", "Other,back\\slash.com,\r\n",
         R"({"category":"Other","domain":"back\\slash.com","name":"back\\slash",)"
         R"("extension":"com","words":[]})"
         "\n"},
        // Every kind of control character, and DEL; tab is inside the line.
        {"c\x01\b\t\x0b\f\x1b\x1f\x7f.com", "Other\tc\x01\b\t\x0b\f\x1b\x1f\x7f.com\t\n",
         "Other,c\x01\b\t\x0b\f\x1b\x1f\x7f.com,\r\n",
         R"({"category":"Other","domain":"c\u0001\b\t\u000b\f\u001b\u001f\u007f.com",)"
         R"("name":"c\u0001\b\t\u000b\f\u001b\u001f\u007f","extension":"com","words":[]})"
         "\n"},
        // UTF-8 passes through as it is.
        {"bücher.de", "Other\tbücher.de\t\n", "Other,bücher.de,\r\n",
         R"({"category":"Other","domain":"bücher.de","name":"bücher","extension":"de",)"
         R"("words":[]})"
         "\n"},
    };
    // Every case is checked in all three formats with words on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Record(c.line, StreamFormat::Tsv, true), c.tsv);
        EXPECT_EQ(Record(c.line, StreamFormat::Csv, true), c.csv);
        EXPECT_EQ(Record(c.line, StreamFormat::Jsonl, true), c.jsonl);
    }
}

// With words off, the record ends after the domain, and JSONL drops the "words" key entirely.
TEST_F(OutputRecordsTest, WordsAreLeftOutUnlessAskedFor) {
    EXPECT_EQ(Record("bestdeal.com", StreamFormat::Tsv, false), "TwoWord\tBestDeal.com\n");
    EXPECT_EQ(Record("bestdeal.com", StreamFormat::Csv, false), "TwoWord,BestDeal.com\r\n");
    EXPECT_EQ(Record("bestdeal.com", StreamFormat::Jsonl, false),
              R"({"category":"TwoWord","domain":"BestDeal.com","name":"BestDeal",)"
              R"("extension":"com"})"
              "\n");
    // Only CSV has a header, and its columns follow the words flag. TSV and JSONL headers are
    // empty strings.
    EXPECT_EQ(StreamHeader(StreamFormat::Csv, false), "category,domain\r\n");
    EXPECT_EQ(StreamHeader(StreamFormat::Csv, true), "category,domain,words\r\n");
    EXPECT_EQ(StreamHeader(StreamFormat::Tsv, true), "");
    EXPECT_EQ(StreamHeader(StreamFormat::Jsonl, true), "");

    // List files: the words after a tab, never for Other.
    EXPECT_EQ(Record("best-deal.com", StreamFormat::Tsv, false, true), "Best-Deal.com\n");
    EXPECT_EQ(Record("best-deal.com", StreamFormat::Tsv, true, true), "Best-Deal.com\tBest Deal\n");
    // A line that ends as Other gets no words field even when words are asked for.
    EXPECT_EQ(Record("a,b.com", StreamFormat::Tsv, true, true), "a,b.com\n");
}

// A reading is appended as the last field in every format.
TEST_F(OutputRecordsTest, TheReadingComesLastInEveryForm) {
    const struct {
        const char* line;
        bool words;
        bool list;
        StreamFormat format;
        const char* reading;
        const char* record;
    } cases[] = {
        {"bestdeal.com", false, false, StreamFormat::Tsv, "best deal",
         "TwoWord\tBestDeal.com\tbest deal\n"},
        {"bestdeal.com", true, false, StreamFormat::Tsv, "best deal",
         "TwoWord\tBestDeal.com\tBest Deal\tbest deal\n"},
        {"redapple.com", true, false, StreamFormat::Tsv, "red apple",
         "Other\tredapple.com\t\tred apple\n"},
        {"bestdeal.com", true, false, StreamFormat::Csv, "best deal",
         "TwoWord,BestDeal.com,Best Deal,best deal\r\n"},
        // A reading is quoted and escaped as any field is.
        {"bestdeal.com", false, false, StreamFormat::Csv, " a,\"b",
         "TwoWord,BestDeal.com,\" a,\"\"b\"\r\n"},
        {"bestdeal.com", true, false, StreamFormat::Jsonl, "best deal",
         R"({"category":"TwoWord","domain":"BestDeal.com","name":"BestDeal","extension":"com",)"
         R"("words":["Best","Deal"],"reading":"best deal"})"
         "\n"},
        {"zz.com", false, false, StreamFormat::Jsonl, "z\"\\\x01",
         R"({"category":"Other","domain":"zz.com","name":"zz","extension":"com",)"
         R"("reading":"z\"\\\u0001"})"
         "\n"},
        {"redapple.com", false, false, StreamFormat::Jsonl, "",
         R"({"category":"Other","domain":"redapple.com","name":"redapple","extension":"com",)"
         R"("reading":""})"
         "\n"},
        // List lines: the words (not for Other), then the reading, Other too.
        {"best-deal.com", false, true, StreamFormat::Tsv, "best deal",
         "Best-Deal.com\tbest deal\n"},
        {"best-deal.com", true, true, StreamFormat::Tsv, "best deal",
         "Best-Deal.com\tBest Deal\tbest deal\n"},
        {"redapple.com", true, true, StreamFormat::Tsv, "red apple", "redapple.com\tred apple\n"},
    };
    // The reading's text joins the trace, so a failing case shows both the line and the reading.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + c.reading);
        EXPECT_EQ(Record(c.line, c.format, c.words, c.list, c.reading), c.record);
    }
    // The CSV header gains ",reading" after any words column. JSONL still has no header.
    EXPECT_EQ(StreamHeader(StreamFormat::Csv, false, true), "category,domain,reading\r\n");
    EXPECT_EQ(StreamHeader(StreamFormat::Csv, true, true), "category,domain,words,reading\r\n");
    EXPECT_EQ(StreamHeader(StreamFormat::Jsonl, true, true), "");
}

}  // namespace
}  // namespace corvantis
