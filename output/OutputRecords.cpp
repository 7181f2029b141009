/*
 * Builds the text of each counted domain's record. FormatLine first renders the match's output
 * line into the scratch string m_line, and each Append method then wraps it as a TSV, CSV or JSON
 * Lines stream record, as a list-file line, or as a sort record. Word columns are cut back out of
 * that rendered line by WordsInResultLine, so they keep the line's capitalisation. m_line and
 * m_wordsText are reused on every call, so each public method formats the line before reading
 * them.
 */
#include "output/OutputRecords.h"

#include "classify/ClassificationResult.h"
#include "output/SortedLists.h"

namespace corvantis {
namespace {

// Words are joined with one space between them; a Count of zero appends nothing, which gives Other
// its empty words column.
void AppendJoinedWords(std::string& out, const LineWords& words) {
    for (int i = 0; i < words.Count; ++i) {
        if (i > 0) out += ' ';
        out += words.Words[i];
    }
}

// An empty field stays unquoted, so an empty column is written as nothing between two commas.
bool NeedsCsvQuotes(std::string_view field) {
    if (field.empty()) return false;
    if (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' ||
        field.back() == '\t')
        return true;
    return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

void AppendCsvField(std::string& out, std::string_view field) {
    if (!NeedsCsvQuotes(field)) {
        out += field;
        return;
    }
    out += '"';
    // Each pass copies up to and including the next quote, then adds a second one: a field a"b
    // becomes "a""b".
    for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
        out.append(field.data(), quote + 1);
        out += '"';
        field.remove_prefix(quote + 1);
    }
    out += field;
    out += '"';
}

// Every byte below 0x20, the quote, the backslash and DEL need escaping; bytes above 0x7F do not,
// so UTF-8 sequences pass through unchanged.
bool NeedsJsonEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == 0x7F; }

// A JSON string of UTF-8 text: runs that need nothing are copied whole.
void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* run = p;
        while (p != end && !NeedsJsonEscape(static_cast<unsigned char>(*p))) ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        const auto c = static_cast<unsigned char>(*p++);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out += '"';
}

}  // namespace

std::optional<StreamFormat> ParseStreamFormat(std::string_view name) {
    if (name == "tsv") return StreamFormat::Tsv;
    if (name == "csv") return StreamFormat::Csv;
    if (name == "jsonl") return StreamFormat::Jsonl;
    return std::nullopt;
}

std::string_view StreamHeader(StreamFormat format, bool words, bool reading) {
    // Only CSV has a header, and its columns match the optional columns AppendStreamRecord writes,
    // with reading last.
    if (format != StreamFormat::Csv) return {};
    if (reading) return words ? "category,domain,words,reading\r\n" : "category,domain,reading\r\n";
    return words ? "category,domain,words\r\n" : "category,domain\r\n";
}

LineWords WordsInResultLine(std::string_view line, const DomainMatch& match) {
    LineWords words;
    if (match.Category == DomainCategory::Other) return words;
    // The output line is the words, capitalised but of unchanged length, one
    // hyphen between them when hyphenated, then "." and the extension.
    const std::size_t gap = IsHyphenated(match.Category) ? 1 : 0;
    std::size_t at = 0;
    // Worked example: for "Best-Deal.com" with words of lengths 4 and 4 and a gap of 1, word 0 is
    // [0,4) "Best", at becomes 5, and word 1 is [5,9) "Deal". Without the hyphen, word 1 starts at
    // 4.
    for (int i = 0; i < match.WordCount; ++i) {
        words.Words[i] = line.substr(at, match.Words[i].size());
        at += match.Words[i].size() + gap;
    }
    words.Count = match.WordCount;
    return words;
}

void RecordFormatter::FormatLine(const DomainMatch& match) {
    m_line.clear();
    AppendResultLine(m_line, match);
}

void RecordFormatter::AppendStreamRecord(std::string& out, const DomainMatch& match,
                                         std::string_view reading) {
    FormatLine(match);
    const std::string_view category = CategoryName(match.Category);
    switch (m_format) {
        case StreamFormat::Tsv:
            out += category;
            out += '\t';
            out += m_line;
            // TSV is unquoted, so a tab inside the line or the reading splits a column.
            if (m_words) {
                out += '\t';
                AppendJoinedWords(out, WordsInResultLine(m_line, match));
            }
            if (m_reading) {
                out += '\t';
                out += reading;
            }
            out += '\n';
            return;
        case StreamFormat::Csv:
            out += category;
            out += ',';
            AppendCsvField(out, m_line);
            if (m_words) {
                out += ',';
                m_wordsText.clear();
                AppendJoinedWords(m_wordsText, WordsInResultLine(m_line, match));
                AppendCsvField(out, m_wordsText);
            }
            if (m_reading) {
                out += ',';
                AppendCsvField(out, reading);
            }
            out += "\r\n";
            return;
        case StreamFormat::Jsonl: {
            // Every line holds a "." (it is a domain), and no word holds one.
            const std::string_view line = m_line;
            // The name is taken before the first "." and the extension after it, so "a.co.uk"
            // gives the name "a" and the extension "co.uk".
            const std::size_t dot = line.find('.');
            out += "{\"category\":\"";
            out += category;
            out += "\",\"domain\":";
            const std::size_t domainAt = out.size();
            AppendJsonString(out, line);
            // The other fields are parts of the line: when it needed no
            // escape (nearly always), neither do they, and they go in as
            // they are without another scan.
            const bool verbatim = out.size() - domainAt == line.size() + 2;
            const auto appendPart = [&](std::string_view part) {
                // If the line needed escaping, each part is escaped on its own, because the
                // substrings could hold the escaped bytes.
                if (!verbatim) return AppendJsonString(out, part);
                out += '"';
                out += part;
                out += '"';
            };
            out += ",\"name\":";
            appendPart(line.substr(0, dot));
            out += ",\"extension\":";
            appendPart(line.substr(dot + 1));
            if (m_words) {
                out += ",\"words\":[";
                const LineWords words = WordsInResultLine(line, match);
                for (int i = 0; i < words.Count; ++i) {
                    if (i > 0) out += ',';
                    appendPart(words.Words[i]);
                }
                out += ']';
            }
            if (m_reading) {
                out += ",\"reading\":";
                // The reading is always escaped, since it does not come from the line and the
                // verbatim test says nothing about it.
                AppendJsonString(out, reading);
            }
            out += "}\n";
            return;
        }
    }
}

// This reads m_line, so it must run after FormatLine for the same match.
void RecordFormatter::FormatListColumns(const DomainMatch& match, std::string_view reading) {
    m_wordsText.clear();
    if (m_words && match.Category != DomainCategory::Other)
        AppendJoinedWords(m_wordsText, WordsInResultLine(m_line, match));
    if (m_reading) {
        // The tab separates the words from the reading only when both are present. For Other, the
        // reading stands alone.
        if (m_words && match.Category != DomainCategory::Other) m_wordsText += '\t';
        m_wordsText += reading;
    }
}

void RecordFormatter::AppendListLine(std::string& out, const DomainMatch& match,
                                     std::string_view reading) {
    FormatLine(match);
    out += m_line;
    // This is the same test FormatListColumns uses, so a line with no columns gets no trailing
    // tab.
    if (m_reading || (m_words && match.Category != DomainCategory::Other)) {
        FormatListColumns(match, reading);
        out += '\t';
        out += m_wordsText;
    }
    out += '\n';
}

void RecordFormatter::AppendListSortRecord(SortRecords& out, SortKeyMaker& keys,
                                           const DomainMatch& match, std::string_view reading) {
    FormatLine(match);
    // The size is taken before the mark and columns are appended, so the key below covers the
    // output line alone.
    const std::size_t lineSize = m_line.size();
    if (m_reading || (m_words && match.Category != DomainCategory::Other)) {
        // The columns after the mark, so that the key is made from the line alone.
        FormatListColumns(match, reading);
        m_line += kWordsColumnMark;
        m_line += m_wordsText;
    }
    // The record stores the whole line, including the mark. AppendOutputLine later turns the mark
    // back into a tab when the line is written.
    AppendSortRecord(out, keys, std::string_view(m_line).substr(0, lineSize), m_line);
}

}  // namespace corvantis
