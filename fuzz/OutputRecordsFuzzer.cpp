// RecordFormatter on the matches of any domain lines, read back: a JSON
// Lines record parses (by a strict reader here) to its category, domain,
// name, extension and words, escapes every control character and DEL, is
// valid UTF-8 and ends with its only LF; a CSV record's fields unquote to
// the same values and are quoted exactly where RFC 4180 needs it or a blank
// ends them; a TSV record and a list line are their columns joined by tabs;
// a list line's sort record is AppendSortRecord's of the line and its words
// after the mark.
//
// Input: a byte of choices, the wordlist (words split at LF, up to the first
// NUL), then the domain list, its lines decoded as the core decodes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TextCodec.h"
#include "classify/ClassificationResult.h"
#include "classify/DomainLines.h"
#include "classify/Run.h"
#include "classify/Sorting.h"
#include "dictionary/HashTrie.h"
#include "fuzz/FuzzSupport.h"
#include "output/OutputRecords.h"
#include "output/SortedLists.h"

namespace corvantis {
namespace {

// Bits of the input's first byte: kWords adds the words column to every record format, and
// kDecodeIdn turns on the classifier's DecodeIdn setting.
enum Choice : std::uint8_t {
    kWords = 1,
    kDecodeIdn = 2,
};

// The record's values as they should read back.
struct Values {
    std::string category;
    std::string domain;
    // Stays empty for Other, even when the words column is on, so such a record's words field is
    // empty.
    std::vector<std::string> words;  // none for Other
};

// The values on one line for failure messages, with the domain and each word quoted so that odd
// bytes show.
std::string Describe(const Values& v) {
    std::string text = v.category + " " + fuzz::Quoted(v.domain);
    for (const std::string& word : v.words) {
        text += ' ';
        text += fuzz::Quoted(word);
    }
    return text;
}

// For example, {"Red", "Fox"} with ' ' gives "Red Fox", and no words give "".
std::string Joined(const std::vector<std::string>& words, char between) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += between;
        text += words[i];
    }
    return text;
}

// A strict reader of the one JSON object a record holds: string values, one
// array of strings, nothing else, no whitespace (the writer makes none).
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // Fills members in the order the object lists them, so the comparison in CheckJsonl also
    // checks key order. It returns false on any departure from the grammar, and may leave members
    // partly filled.
    bool Object(std::vector<std::pair<std::string, std::vector<std::string>>>& members) {
        if (!Take('{')) return false;
        do {
            std::string key;
            if (!String(key) || !Take(':')) return false;
            std::vector<std::string> values;
            if (Peek() == '[') {
                ++m_at;
                if (Peek() != ']') {
                    do {
                        values.emplace_back();
                        if (!String(values.back())) return false;
                    } while (Take(','));
                }
                if (!Take(']')) return false;
                // Marks an array member, so that a words array never equals a plain string member
                // with the same key.
                key += "[]";
            } else {
                values.emplace_back();
                if (!String(values.back())) return false;
            }
            members.emplace_back(std::move(key), std::move(values));
        } while (Take(','));
        // The closing brace must end the text, so trailing bytes after the object fail the parse.
        return Take('}') && m_at == m_text.size();
    }

private:
    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool Take(char c) {
        // Peek returns '\0' at the end of the text, so the end check stops Take('\0') from
        // matching there.
        if (Peek() != c || m_at == m_text.size()) return false;
        ++m_at;
        return true;
    }
    std::optional<std::uint32_t> Hex4() {
        // m_at never passes the text's size, so this subtraction cannot wrap. A short tail fails
        // before any digit is read.
        if (m_text.size() - m_at < 4) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return value;
    }
    // Encodes one code point as one to four bytes. For example, 0xE9 gives 0xC3 0xA9: 0xC0 | (0xE9
    // >> 6) and 0x80 | (0xE9 & 0x3F).
    static void AppendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool String(std::string& out) {
        if (!Take('"')) return false;
        for (;;) {
            if (m_at == m_text.size()) return false;
            const char c = m_text[m_at++];
            if (c == '"') return true;
            // A raw byte below 0x20 inside a string breaks JSON. DEL is allowed by this reader, so
            // CheckJsonl tests for it separately.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at == m_text.size()) return false;
            switch (m_text[m_at++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::optional<std::uint32_t> cp = Hex4();
                    if (!cp) return false;
                    if (*cp >= 0xD800 && *cp < 0xDC00) {
                        if (!Take('\\') || !Take('u')) return false;
                        const std::optional<std::uint32_t> low = Hex4();
                        if (!low || *low < 0xDC00 || *low >= 0xE000) return false;
                        cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (*cp >= 0xDC00 && *cp < 0xE000) {
                        return false;
                    }
                    AppendUtf8(out, *cp);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// RFC 4180 fields of one record that ends in CR LF; nullopt when it breaks
// the grammar. quoted[i] says whether field i was quoted.
std::optional<std::vector<std::string>> CsvFields(std::string_view record,
                                                  std::vector<bool>& quoted) {
    // The CR LF is the record's end, so it is stripped before fields are read. Then "\r\n" alone
    // reads as one empty field.
    if (!record.ends_with("\r\n")) return std::nullopt;
    record.remove_suffix(2);
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        std::string field;
        if (at < record.size() && record[at] == '"') {
            quoted.push_back(true);
            ++at;
            for (;;) {
                if (at == record.size()) return std::nullopt;
                // Inside quotes, a doubled quote is one literal quote, and a single quote closes
                // the field.
                if (record[at] == '"') {
                    if (at + 1 < record.size() && record[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += record[at++];
            }
        } else {
            quoted.push_back(false);
            while (at < record.size() && record[at] != ',') {
                const char c = record[at++];
                // An unquoted field may not hold a quote, CR or LF; any of these breaks the
                // grammar.
                if (c == '"' || c == '\r' || c == '\n') return std::nullopt;
                field += c;
            }
        }
        fields.push_back(std::move(field));
        if (at == record.size()) return fields;
        // After a closing quote only a comma or the record's end may follow, so "a"b is rejected.
        if (record[at] != ',') return std::nullopt;
        ++at;
    }
}

// For example, " a" and "a," need quotes, while "a b" and "" do not.
bool CsvNeedsQuotes(std::string_view field) {
    if (field.empty()) return false;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return blank(field.front()) || blank(field.back()) ||
           field.find_first_of(",\"\r\n") != std::string_view::npos;
}

void CheckCsv(std::string_view record, const std::vector<std::string>& expected) {
    std::vector<bool> quoted;
    const std::optional<std::vector<std::string>> fields = CsvFields(record, quoted);
    FUZZ_CHECK(fields && *fields == expected, "CSV " + fuzz::Quoted(record));
    // quoted holds one entry per parsed field, and the check above has already made the fields
    // equal to expected, so every index here is in range.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(quoted[i] == CsvNeedsQuotes(expected[i]),
                   "CSV field " + std::to_string(i) + " of " + fuzz::Quoted(record));
    }
}

void CheckJsonl(std::string_view record, const Values& v, bool words) {
    FUZZ_CHECK(IsValidUtf8(record), "JSON not UTF-8: " + fuzz::Quoted(record));
    FUZZ_CHECK(record.ends_with('\n'), "JSON " + fuzz::Quoted(record));
    // Drops the final LF. The control-byte loop below then rejects any other LF, which makes that
    // LF the only one.
    const std::string_view object = record.substr(0, record.size() - 1);
    for (const char c : object) {
        const auto b = static_cast<unsigned char>(c);
        FUZZ_CHECK(b >= 0x20 && b != 0x7F, "JSON unescaped control: " + fuzz::Quoted(record));
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> members;
    FUZZ_CHECK(JsonReader(object).Object(members), "JSON does not parse: " + fuzz::Quoted(record));
    // name is the domain up to its first dot and extension is the rest; for example, "shop.co.uk"
    // gives "shop" and "co.uk".
    const std::size_t dot = v.domain.find('.');
    std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"category", {v.category}},
        {"domain", {v.domain}},
        {"name", {v.domain.substr(0, dot)}},
        {"extension", {v.domain.substr(dot + 1)}},
    };
    // Expected only when the formatter was built with words; the reader gives an array's key a
    // "[]" suffix.
    if (words) expected.emplace_back("words[]", v.words);
    FUZZ_CHECK(members == expected, "JSON " + fuzz::Quoted(record) + " for " + Describe(v));
}

// What formatter appended to a text that held something before.
template <typename Append>
std::string Appended(Append&& append) {
    // Starts with text in the string, so a formatter that assigned rather than appended would be
    // caught. substr(6) then strips the six bytes of "before".
    std::string out = "before";
    append(out);
    FUZZ_CHECK(out.starts_with("before"), "replaced, not appended: " + fuzz::Quoted(out));
    return out.substr(6);
}

void CheckMatch(const DomainMatch& match, bool words) {
    Values v;
    v.category = CategoryName(match.Category);
    v.domain = FormatResultLine(match);
    // Only a non-Other match contributes words; each is passed through CapitalizeFirst before it
    // is compared.
    if (match.Category != DomainCategory::Other) {
        for (int i = 0; i < match.WordCount; ++i)
            v.words.push_back(CapitalizeFirst(match.Words[i]));
    }
    // The string_view of length 3 keeps the NUL in the set, which a plain literal would cut off. A
    // domain holding CR, LF or NUL would not be one line in any format.
    FUZZ_CHECK(IsValidUtf8(v.domain) &&
                   v.domain.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
               "not a line: " + Describe(v));
    const std::string wordsText = Joined(v.words, ' ');

    RecordFormatter tsv(StreamFormat::Tsv, words);
    const std::string tsvRecord =
        Appended([&](std::string& out) { tsv.AppendStreamRecord(out, match); });
    // With words on, an Other record still gets its tab and an empty words column.
    std::string expected = v.category + "\t" + v.domain + (words ? "\t" + wordsText : "") + "\n";
    FUZZ_CHECK(tsvRecord == expected, "TSV " + fuzz::Quoted(tsvRecord) + " for " + Describe(v));

    RecordFormatter csv(StreamFormat::Csv, words);
    std::vector<std::string> fields = {v.category, v.domain};
    if (words) fields.push_back(wordsText);
    CheckCsv(Appended([&](std::string& out) { csv.AppendStreamRecord(out, match); }), fields);

    RecordFormatter jsonl(StreamFormat::Jsonl, words);
    CheckJsonl(Appended([&](std::string& out) { jsonl.AppendStreamRecord(out, match); }), v, words);

    // The list line, and the same as a sort record, from one formatter in
    // turn, as a worker uses it.
    const bool withWords = words && match.Category != DomainCategory::Other;
    // The list line comes from the TSV formatter that already made a stream record, so that reuse
    // of one formatter is covered.
    const std::string listLine =
        Appended([&](std::string& out) { tsv.AppendListLine(out, match); });
    expected = v.domain + (withWords ? "\t" + wordsText : "") + "\n";
    FUZZ_CHECK(listLine == expected, "list line " + fuzz::Quoted(listLine) + " for " + Describe(v));
    // The one key maker builds both sort records, so their heads can be compared directly.
    static SortKeyMaker keys;
    SortRecords sortRecord;
    tsv.AppendListSortRecord(sortRecord, keys, match);
    std::string recordLine = v.domain;
    if (withWords) recordLine += kWordsColumnMark + wordsText;
    SortRecords plain;
    AppendSortRecord(plain, keys, recordLine);
    // The formatter's sort record must match AppendSortRecord applied to the domain, with the
    // words after kWordsColumnMark when present.
    FUZZ_CHECK(sortRecord.heads == plain.heads && sortRecord.lines == plain.lines,
               "sort record " + fuzz::Quoted(sortRecord.lines) + ", expected " +
                   fuzz::Quoted(plain.lines));
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::uint8_t choices = input.Byte();
    const bool words = (choices & kWords) != 0;

    // The wordlist holds the decoded, non-empty lines before the first NUL, and it serves as all
    // three dictionaries.
    TStringHashTrie wordlist;
    std::string scratch;
    for (const std::string_view raw : fuzz::Split(input.UpTo('\0'), '\n')) {
        const std::string_view word = DecodeLine(raw, scratch);
        if (!word.empty()) wordlist.Add(word, nullptr);
    }

    ClassifierSettings settings;
    settings.DecodeIdn = (choices & kDecodeIdn) != 0;
    const Dictionaries dictionaries{wordlist, wordlist, wordlist};
    // The CSV header is checked as a record like any other. TSV and JSON Lines must have no header
    // at all.
    const std::string header(StreamHeader(StreamFormat::Csv, words));
    CheckCsv(header, words ? std::vector<std::string>{"category", "domain", "words"}
                           : std::vector<std::string>{"category", "domain"});
    FUZZ_CHECK(StreamHeader(StreamFormat::Tsv, words).empty() &&
                   StreamHeader(StreamFormat::Jsonl, words).empty(),
               std::string("a header for TSV or JSON Lines"));

    DomainLineParts parts;
    DomainMatch match;
    // Each domain line is decoded as the core decodes it, and only lines that ClassifyLine turns
    // into a match are checked.
    ForEachDomainListLine(input.Rest(), [&](std::string_view raw) {
        const std::string_view line = DecodeLine(raw, scratch);
        if (ClassifyLine(line, settings, dictionaries, parts, match)) CheckMatch(match, words);
    });
    return 0;
}
