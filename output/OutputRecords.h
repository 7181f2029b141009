#pragma once
// The records corvantis-classify writes, one for each counted domain: on
// standard output as TSV, CSV or JSON Lines, and as the lines of the list
// files. With words on, a record also holds the words found, each as it
// stands in the output line ("Best", "Deal" in "BestDeal.com"); with the
// reading on, the reading its caller gives (--reading: "best deal"), after
// everything else.
//
//   tsv    Category<TAB>OutputLine[<TAB>Word Word][<TAB>reading]<LF>; no
//          quoting, so a tab inside a line (only possible within the name)
//          reads as a column break.
//   csv    a header "category,domain[,words][,reading]", then one record a
//          domain, CR LF after each (RFC 4180). A field with a comma, a
//          double quote, a CR or LF, or a space or tab at either end is
//          quoted, its quotes doubled.
//   jsonl  {"category":..,"domain":..,"name":..,"extension":..[,"words":[..]]
//          [,"reading":..]}<LF>: name and extension are the output line
//          before and after its first "."; every control character and DEL
//          are escaped.
//   list   OutputLine[<TAB>Word Word][<TAB>reading]<LF>, the words not for
//          Other (its lines have the reading alone after them).
//
// "domain" is the output line: "BestDeal.com", or for Other the normalised
// line ("redapple.com"); with IDN decoding both are the Unicode form. The
// words of Other are none: an empty column, or [].
//
// Every record ends with one LF and holds no other (domain lines never hold
// a line end, and JSON escapes them), so records can be counted by their
// LFs. REQUIRES: the lines are valid UTF-8, as the core's per-line decoding
// and the IDN decoding leave every line; JSON passes bytes above 0x7F on as
// they are.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "classify/WordSplit.h"

namespace corvantis {

class SortKeyMaker;
struct SortRecords;

enum class StreamFormat {
    Tsv,
    Csv,
    Jsonl,
};

// "tsv", "csv" or "jsonl"; nullopt for any other text.
std::optional<StreamFormat> ParseStreamFormat(std::string_view name);

// What comes before the first record: the CSV header line, else nothing.
std::string_view StreamHeader(StreamFormat format, bool words, bool reading = false);

// The words of match as they stand in its output line `line` (as
// AppendResultLine wrote it); none for Other.
struct LineWords {
    std::array<std::string_view, 3> Words{};
    int Count = 0;
};
LineWords WordsInResultLine(std::string_view line, const DomainMatch& match);

// Formats records; holds scratch space, so one formatter serves one thread.
class RecordFormatter {
public:
    RecordFormatter(StreamFormat format, bool words, bool reading = false)
        : m_format(format), m_words(words), m_reading(reading) {}

    // Appends match's record of streaming output; reading is written when
    // the formatter has the reading on.
    void AppendStreamRecord(std::string& out, const DomainMatch& match,
                            std::string_view reading = {});
    // Appends match's line of its list file: the output line, with words on
    // a tab and the words (not for Other), with the reading on a tab and
    // the reading, then LF.
    void AppendListLine(std::string& out, const DomainMatch& match, std::string_view reading = {});
    // The same line as a sort record (SortedLists.h), its key made from the
    // output line alone.
    void AppendListSortRecord(SortRecords& out, SortKeyMaker& keys, const DomainMatch& match,
                              std::string_view reading = {});

private:
    void FormatLine(const DomainMatch& match);
    // What follows the output line in a list line: the words (not for
    // Other) and the reading, a tab before each but the first.
    void FormatListColumns(const DomainMatch& match, std::string_view reading);

    StreamFormat m_format;
    bool m_words;
    bool m_reading;
    std::string m_line;       // the output line of the record in hand
    std::string m_wordsText;  // its words, one space between them (CSV)
};

}  // namespace corvantis
