// Lines are ordered by a composite key built once per line:
//
//   [collation key of the line without '-' and '\''] [collation key of the line]
//
// followed, at comparison time, by the line's bytes. ICU keys end in a single
// zero byte and hold no other, so comparing the concatenation bytewise
// compares the first key, then on a tie the second: hyphens and apostrophes
// decide only between lines that are otherwise equal, and lines that collate
// equal still come out in one fixed order. Building the keys costs one
// collation pass per line instead of one per comparison (about log2(n) per
// line); bench_run measures the two against each other.

#include "Sorting.h"

#include "Errors.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace corvantis {
namespace {

class LineCollator {
public:
    LineCollator() {
        UErrorCode status = U_ZERO_ERROR;
        const std::string locale = CollationLocaleFromEnvironment();
        m_collator = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            throw Error("Cannot open the collation for locale '" + locale +
                        "': " + u_errorName(status));
        }
        // Case is passed over at secondary strength; punctuation must keep its
        // weight whatever the locale's default ("ab.com" before "abc.com").
        ucol_setStrength(m_collator, UCOL_SECONDARY);
        ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status)) {
            ucol_close(m_collator);
            throw Error(std::string("Cannot set up the collation: ") + u_errorName(status));
        }
    }
    ~LineCollator() { ucol_close(m_collator); }
    LineCollator(const LineCollator&) = delete;
    LineCollator& operator=(const LineCollator&) = delete;

    // Appends the composite key of a UTF-8 line to keys.
    void AppendCompositeKey(std::string_view line, std::vector<std::uint8_t>& keys) {
        ToUtf16(line);
        m_stripped.clear();
        for (const UChar c : m_utf16) {
            if (c != u'-' && c != u'\'') m_stripped.push_back(c);
        }
        const std::size_t start = keys.size();
        AppendSortKey(m_stripped, keys);
        if (m_stripped.size() == m_utf16.size()) {
            // Nothing was left out: the second key equals the first.
            const std::size_t firstSize = keys.size() - start;
            keys.resize(start + 2 * firstSize);
            std::memcpy(keys.data() + start + firstSize, keys.data() + start, firstSize);
        } else {
            AppendSortKey(m_utf16, keys);
        }
    }

private:
    void ToUtf16(std::string_view line) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // A UTF-8 line never needs more UTF-16 units than it has bytes.
        m_utf16.resize(line.size() + 1);
        u_strFromUTF8WithSub(m_utf16.data(), static_cast<int32_t>(m_utf16.size()), &length,
                             line.data(), static_cast<int32_t>(line.size()), 0xFFFD, nullptr,
                             &status);
        if (U_FAILURE(status)) {
            throw Error(std::string("Cannot convert a line for sorting: ") + u_errorName(status));
        }
        m_utf16.resize(static_cast<std::size_t>(length));
    }

    void AppendSortKey(const std::vector<UChar>& text, std::vector<std::uint8_t>& keys) {
        // Built in a scratch buffer and appended, so that the key store grows
        // by exactly the key and is never cleared ahead of the write.
        for (;;) {
            const int32_t needed =
                ucol_getSortKey(m_collator, text.data(), static_cast<int32_t>(text.size()),
                                m_key.data(), static_cast<int32_t>(m_key.size()));
            if (needed <= 0) throw Error("Cannot build a collation key");
            if (static_cast<std::size_t>(needed) <= m_key.size()) {
                keys.insert(keys.end(), m_key.data(), m_key.data() + needed);
                return;
            }
            m_key.resize(static_cast<std::size_t>(needed));
        }
    }

    UCollator* m_collator = nullptr;
    std::vector<UChar> m_utf16;
    std::vector<UChar> m_stripped;
    std::vector<std::uint8_t> m_key = std::vector<std::uint8_t>(256);
};

struct KeyedLine {
    std::uint64_t head;  // first 8 key bytes, big-endian: settles most comparisons
    std::size_t keyOffset;
    std::size_t keySize;
    std::size_t index;
};

std::uint64_t KeyHead(const std::uint8_t* key, std::size_t size) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = (head << 8) | (i < size ? key[i] : 0u);
    return head;
}

std::string_view EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::string CollationLocaleFromEnvironment() {
    std::string_view name = EnvironmentValue("LC_ALL");
    if (name.empty()) name = EnvironmentValue("LC_COLLATE");
    if (name.empty()) name = EnvironmentValue("LANG");
    // "en_US.UTF-8@euro" -> "en_US": the code set and modifier mean nothing to ICU.
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return std::string(name);
}

void SortLines(std::vector<std::string>& lines) {
    if (lines.size() < 2) return;
    LineCollator collator;

    std::size_t textSize = 0;
    for (const std::string& line : lines) textSize += line.size();
    std::vector<std::uint8_t> keys;
    // A key takes about two bytes a character and its level separators.
    keys.reserve(2 * textSize + 8 * lines.size());
    std::vector<KeyedLine> keyed;
    keyed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t offset = keys.size();
        collator.AppendCompositeKey(lines[i], keys);
        keyed.push_back({0, offset, keys.size() - offset, i});
    }
    for (KeyedLine& line : keyed) line.head = KeyHead(keys.data() + line.keyOffset, line.keySize);

    std::sort(keyed.begin(), keyed.end(), [&](const KeyedLine& a, const KeyedLine& b) {
        if (a.head != b.head) return a.head < b.head;
        const std::size_t common = std::min(a.keySize, b.keySize);
        const int order = std::memcmp(keys.data() + a.keyOffset, keys.data() + b.keyOffset, common);
        if (order != 0) return order < 0;
        if (a.keySize != b.keySize) return a.keySize < b.keySize;
        return lines[a.index] < lines[b.index];
    });

    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    for (const KeyedLine& line : keyed) sorted.push_back(std::move(lines[line.index]));
    lines.swap(sorted);
}

}  // namespace corvantis
