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
//
// The ASCII table. At secondary strength an ICU key is
//
//   [primary weights] 01 [secondary weights] 00
//
// written from the collation elements of the text, one per character where
// the locale has no contraction or expansion among them. ICU compresses both
// levels, and the table reproduces that writing exactly:
//   - A primary weight is a lead byte and up to three more bytes. Where the
//     lead byte is compressible, a run of primaries with the same lead byte
//     writes it once; the run ends with 03 before a primary that is lower,
//     FF before one that is higher, and nothing at the end of the level.
//   - The common secondary weight 05 is counted, not written: a run of n
//     commons becomes, before the next other secondary weight w (or the end),
//     one byte 25 for each full 33 and then 05 + rest - 1 if w is lower than
//     common (and at the end), 45 - (rest - 1) if higher.
//   - Completely ignorable characters (most ASCII controls) write nothing.
// The weights are read from ICU's own keys of each character and each pair of
// a character with itself (whether its lead byte compresses), and the table is
// trusted only after it has rebuilt ICU's key of every one- and two-character
// ASCII string and of fixed longer probes byte for byte.

#include "classify/Sorting.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "base/Ascii.h"
#include "base/Errors.h"

namespace corvantis {
namespace {

constexpr std::uint8_t kLevelSeparator = 0x01;
constexpr std::uint8_t kKeyTerminator = 0x00;
// Lead bytes 00..02 are ICU's terminator and separators, never a weight.
constexpr std::uint8_t kLowestLeadByte = 0x03;
constexpr std::uint8_t kPrimaryRunEndsLower = 0x03;
constexpr std::uint8_t kPrimaryRunEndsHigher = 0xFF;
constexpr std::uint16_t kCommonSecondary = 0x0500;
// A run of common secondaries is written in bytes 05..25 (before a lower
// weight or the end) or 25..45 (before a higher one), 33 commons a byte at most.
constexpr std::uint8_t kCommonRunLow = 0x05;
constexpr std::uint8_t kCommonRunMiddle = 0x25;
constexpr std::uint8_t kCommonRunHigh = 0x45;
constexpr int kCommonRunMaxCount = 0x21;

// The most one character adds to a key: a run end, four primary bytes, and on
// the secondary level a run byte and a two-byte weight.
constexpr std::size_t kMaxPrimaryBytesPerChar = 5;
constexpr std::size_t kMaxSecondaryBytesPerChar = 3;

constexpr std::size_t KeyBound(std::size_t length) {
    return (kMaxPrimaryBytesPerChar + kMaxSecondaryBytesPerChar) * length + 2;
}

struct AsciiWeight {
    std::uint32_t primary = 0;  // lead byte on top, unused bytes 0; 0 for none
    std::uint8_t primaryLength = 0;
    bool compressible = false;    // runs of this lead byte write it once
    std::uint16_t secondary = 0;  // 0 for none
};

// A character of a plain table (below), set out for a loop without branches.
struct PlainWeight {
    std::array<std::uint8_t, 4> primaryBytes;  // as written, unused bytes 0
    std::uint8_t length;                       // of primaryBytes in use
    std::uint8_t lengthInFirstKey;             // 0 for '-' and '\''
    std::uint8_t flags;
};
constexpr std::uint8_t kCommonSecondaryInKey = 1;
constexpr std::uint8_t kCommonSecondaryInFirstKey = 2;
constexpr std::uint8_t kLeftOutOfFirstKey = 4;
constexpr std::uint8_t kNotInTable = 8;  // a line holding it goes through ICU

struct AsciiTable {
    std::array<AsciiWeight, 128> weights;
    // 0: the line goes through ICU; 1: weighted as the table says; 2: the
    // same, and left out of the first key ('-', '\'').
    std::array<std::uint8_t, 256> kind{};
    // Plain when no lead byte compresses and no secondary weight is other
    // than common (all ASCII in most locales): each character's primary bytes
    // stand alone, and the secondary level is one run of commons.
    bool plain = false;
    std::array<PlainWeight, 256> plainWeights{};
    // A plain table's one primary byte of each character that writes exactly
    // that and a common secondary into both keys (the letters, digits and
    // '.' of most locales), else 0: no primary byte is 0.
    std::array<std::uint8_t, 256> onePrimary{};
};

class IcuCollator {
public:
    explicit IcuCollator(const std::string& locale) {
        UErrorCode status = U_ZERO_ERROR;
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
    ~IcuCollator() { ucol_close(m_collator); }
    IcuCollator(const IcuCollator&) = delete;
    IcuCollator& operator=(const IcuCollator&) = delete;

    UCollator* get() const { return m_collator; }

    // Appends the ICU key of text to keys, through the scratch buffer so that
    // keys grows by exactly the key and is never cleared ahead of the write.
    void AppendSortKey(const std::vector<UChar>& text, std::vector<std::uint8_t>& keys) {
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

private:
    UCollator* m_collator = nullptr;
    std::vector<std::uint8_t> m_key = std::vector<std::uint8_t>(256);
};

bool IsLeftOutOfFirstKey(unsigned char c) { return c == '-' || c == '\''; }

void FlushCommonSecondaries(int& commons, bool beforeLower, std::uint8_t*& out) {
    if (commons == 0) return;
    int rest = commons - 1;
    for (; rest >= kCommonRunMaxCount; rest -= kCommonRunMaxCount) *out++ = kCommonRunMiddle;
    *out++ = static_cast<std::uint8_t>(beforeLower ? kCommonRunLow + rest : kCommonRunHigh - rest);
    commons = 0;
}

// Writes ICU's key of the ASCII text, without '-' and '\'' when leaveOut is
// set, to out and returns its end. secondaries is scratch for the secondary
// level. REQUIRES: every byte of text has a kind other than 0; out has room
// for KeyBound(text.size()) bytes, secondaries for kMaxSecondaryBytesPerChar
// a byte.
template <bool leaveOut>
std::uint8_t* WriteAsciiKey(const AsciiTable& table, std::string_view text, std::uint8_t* out,
                            std::uint8_t* secondaries) {
    std::uint32_t runPrimary = 0;  // last primary of a compressible run, 0 for none
    int commons = 0;
    std::uint8_t* secondary = secondaries;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (leaveOut && table.kind[c] == 2) continue;
        const AsciiWeight& w = table.weights[c];
        if (w.primary != 0) {
            const std::uint32_t lead = w.primary >> 24;
            if (!w.compressible || lead != runPrimary >> 24) {
                if (runPrimary != 0) {
                    *out++ = w.primary < runPrimary ? kPrimaryRunEndsLower : kPrimaryRunEndsHigher;
                }
                *out++ = static_cast<std::uint8_t>(lead);
                runPrimary = w.compressible ? w.primary : 0;
            }
            for (int i = 1; i < w.primaryLength; ++i) {
                *out++ = static_cast<std::uint8_t>(w.primary >> (24 - 8 * i));
            }
        }
        if (w.secondary == 0) continue;
        if (w.secondary == kCommonSecondary) {
            ++commons;
            continue;
        }
        FlushCommonSecondaries(commons, w.secondary < kCommonSecondary, secondary);
        *secondary++ = static_cast<std::uint8_t>(w.secondary >> 8);
        if ((w.secondary & 0xFF) != 0) *secondary++ = static_cast<std::uint8_t>(w.secondary);
    }
    FlushCommonSecondaries(commons, true, secondary);
    *out++ = kLevelSeparator;
    const std::size_t secondarySize = static_cast<std::size_t>(secondary - secondaries);
    std::memcpy(out, secondaries, secondarySize);
    out += secondarySize;
    *out++ = kKeyTerminator;
    return out;
}

// A plain table's key after its primaries: the level separator, the run of
// `commons` common secondaries, the key's end.
void EndPlainKey(int commons, std::uint8_t*& out) {
    *out++ = kLevelSeparator;
    FlushCommonSecondaries(commons, true, out);
    *out++ = kKeyTerminator;
}

// WriteAsciiKey for a plain table, in one pass that also collects the flags
// of the text's characters.
// REQUIRES: out has room for KeyBound(text.size()) bytes.
template <bool firstKey>
std::uint8_t* WritePlainAsciiKey(const AsciiTable& table, std::string_view text, std::uint8_t* out,
                                 std::uint8_t& flags) {
    int commons = 0;
    std::uint8_t seen = 0;
    for (const char byte : text) {
        const PlainWeight& w = table.plainWeights[static_cast<unsigned char>(byte)];
        // All four bytes, to spare a loop; the unused ones are overwritten
        // next, and the bound leaves room for them.
        std::memcpy(out, w.primaryBytes.data(), w.primaryBytes.size());
        out += firstKey ? w.lengthInFirstKey : w.length;
        commons += (w.flags & (firstKey ? kCommonSecondaryInFirstKey : kCommonSecondaryInKey)) != 0;
        seen |= w.flags;
    }
    EndPlainKey(commons, out);
    flags = seen;
    return out;
}

// ICU's key of a string of ASCII characters.
std::vector<std::uint8_t> IcuKeyOfAscii(IcuCollator& collator, std::string_view text) {
    const std::vector<UChar> utf16(text.begin(), text.end());
    std::vector<std::uint8_t> key;
    collator.AppendSortKey(utf16, key);
    return key;
}

// Splits an ICU key of secondary strength at its level separator.
bool SplitKey(const std::vector<std::uint8_t>& key, std::vector<std::uint8_t>& primaries,
              std::vector<std::uint8_t>& secondaries) {
    const auto separator = std::find(key.begin(), key.end(), kLevelSeparator);
    if (separator == key.end() || key.back() != kKeyTerminator) return false;
    primaries.assign(key.begin(), separator);
    secondaries.assign(separator + 1, key.end() - 1);
    return std::find(secondaries.begin(), secondaries.end(), kLevelSeparator) == secondaries.end();
}

// Reads the weights of c from ICU's keys of "c" and "cc"; false when they are
// not those of one collation element.
bool ReadWeight(IcuCollator& collator, char c, AsciiWeight& weight) {
    std::vector<std::uint8_t> primaries;
    std::vector<std::uint8_t> secondaries;
    if (!SplitKey(IcuKeyOfAscii(collator, std::string(1, c)), primaries, secondaries)) {
        return false;
    }
    if (primaries.size() > 4 || secondaries.size() > 2) return false;
    if (!primaries.empty() && primaries[0] < kLowestLeadByte) return false;
    weight = {};
    for (std::size_t i = 0; i < primaries.size(); ++i) {
        weight.primary |= std::uint32_t{primaries[i]} << (24 - 8 * i);
    }
    weight.primaryLength = static_cast<std::uint8_t>(primaries.size());
    if (secondaries.size() == 1 && secondaries[0] == kCommonRunLow) {
        weight.secondary = kCommonSecondary;  // a run of one common weight
    } else if (!secondaries.empty()) {
        weight.secondary = static_cast<std::uint16_t>(
            secondaries[0] << 8 | (secondaries.size() == 2 ? secondaries[1] : 0));
    }
    if (primaries.empty()) return true;

    // "cc" writes the lead byte once if it is compressible, twice if not.
    std::vector<std::uint8_t> doubled;
    if (!SplitKey(IcuKeyOfAscii(collator, std::string(2, c)), doubled, secondaries)) return false;
    std::vector<std::uint8_t> expected = primaries;
    expected.insert(expected.end(), primaries.begin() + 1, primaries.end());
    if (doubled == expected) {
        weight.compressible = true;
        return true;
    }
    expected = primaries;
    expected.insert(expected.end(), primaries.begin(), primaries.end());
    return doubled == expected;
}

bool HasOnlyOffSettings(UCollator* collator) {
    UErrorCode status = U_ZERO_ERROR;
    // Each of these makes a character's weights depend on its neighbours or
    // adds a level the table does not write.
    for (const UColAttribute attribute :
         {UCOL_FRENCH_COLLATION, UCOL_CASE_LEVEL, UCOL_NUMERIC_COLLATION}) {
        if (ucol_getAttribute(collator, attribute, &status) != UCOL_OFF) return false;
    }
    return U_SUCCESS(status) && ucol_getStrength(collator) == UCOL_SECONDARY &&
           ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE &&
           U_SUCCESS(status);
}

// Whether any ASCII character is part of a contraction (or of a prefix
// context) made of ASCII characters only, or expands to several elements.
bool HasAsciiContractionOrExpansion(UCollator* collator) {
    UErrorCode status = U_ZERO_ERROR;
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
    bool found = U_FAILURE(status);
    for (UChar32 c = 0; c < 0x80; ++c) {
        found |= uset_contains(expansions, c) || uset_contains(contractions, c);
    }
    std::array<UChar, 64> text;
    for (int32_t i = 0; !found && i < uset_getItemCount(contractions); ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions, i, &start, &end, text.data(),
                                            static_cast<int32_t>(text.size()), &itemStatus);
        if (length <= 0) continue;  // a range of code points, checked above
        found = U_FAILURE(itemStatus) ||
                std::all_of(text.begin(), text.begin() + length, [](UChar u) { return u < 0x80; });
    }
    uset_close(contractions);
    uset_close(expansions);
    return found;
}

// Fixed probes beyond the pairs: runs of common secondaries across the
// 33-a-byte limit, hyphens and apostrophes, and lines of the kind sorted.
std::vector<std::string> ProbeLines() {
    std::vector<std::string> probes = {
        "BestDeal.com", "some-thing.net", "o'neil.co.uk", "a-b-c-d-e-f", "--''--", "x1-2_3.io",
        "Tab\there",    "ZZZ9.de",        "a.b.c.d.e",    " lead.com ",  "-",      "",
    };
    for (const int length : {32, 33, 34, 66, 67, 100}) {
        probes.emplace_back(static_cast<std::size_t>(length), 'e');
        probes.push_back(std::string(static_cast<std::size_t>(length), 'x') + "-Y");
    }
    // Every character amid others, in a fixed pseudo-random mix.
    std::uint32_t state = 20240601;
    for (int i = 0; i < 200; ++i) {
        std::string line;
        const int length = 1 + i % 80;
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245u + 12345u;
            line += static_cast<char>((state >> 16) % 128);
        }
        probes.push_back(line);
    }
    return probes;
}

// Composite keys through ICU: any UTF-8 line.
class IcuKeys {
public:
    explicit IcuKeys(const std::string& locale) : m_collator(locale) {}

    IcuCollator& Collator() { return m_collator; }

    void AppendCompositeKey(std::string_view line, std::vector<std::uint8_t>& keys) {
        ToUtf16(line);
        m_stripped.clear();
        for (const UChar c : m_utf16) {
            if (c != u'-' && c != u'\'') m_stripped.push_back(c);
        }
        const std::size_t start = keys.size();
        m_collator.AppendSortKey(m_stripped, keys);
        if (m_stripped.size() == m_utf16.size()) {
            // Nothing was left out: the second key equals the first.
            const std::size_t firstSize = keys.size() - start;
            keys.resize(start + 2 * firstSize);
            std::memcpy(keys.data() + start + firstSize, keys.data() + start, firstSize);
        } else {
            m_collator.AppendSortKey(m_utf16, keys);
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

    IcuCollator m_collator;
    std::vector<UChar> m_utf16;
    std::vector<UChar> m_stripped;
};

// Copies [begin, end) to end in 16-byte blocks, which for keys of a few dozen
// bytes is quicker than a call of memmove. REQUIRES: room for 15 bytes
// past the copy, which it may overwrite. Returns the copy's end.
std::uint8_t* CopyForward(const std::uint8_t* begin, std::uint8_t* end) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    // memmove: the last block may read bytes the first has just written.
    for (std::size_t i = 0; i < size; i += 16) std::memmove(end + i, begin + i, 16);
    return end + size;
}

// Composite keys from the ASCII table: lines of the characters it covers.
class TableKeys {
public:
    explicit TableKeys(std::shared_ptr<const AsciiTable> table) : m_table(std::move(table)) {}

    // False, with keys untouched, when the line holds a character the table
    // does not cover.
    bool AppendCompositeKey(std::string_view line, std::vector<std::uint8_t>& keys) {
        const std::size_t bound = 2 * KeyBound(line.size()) + 16;
        if (m_scratch.size() < bound) m_scratch.resize(bound);
        std::uint8_t* const begin = m_scratch.data();
        bool leavesOut = false;
        std::uint8_t* middle = nullptr;
        std::uint8_t* end = nullptr;
        if (m_table->plain) {
            std::uint8_t flags = 0;
            middle = WritePlainAsciiKey<true>(*m_table, line, begin, flags);
            if ((flags & kNotInTable) != 0) return false;
            leavesOut = (flags & kLeftOutOfFirstKey) != 0;
            if (leavesOut) end = WritePlainAsciiKey<false>(*m_table, line, middle, flags);
        } else {
            for (const char byte : line) {
                const std::uint8_t kind = m_table->kind[static_cast<unsigned char>(byte)];
                if (kind == 0) return false;
                leavesOut |= kind == 2;
            }
            if (m_secondaries.size() < kMaxSecondaryBytesPerChar * line.size()) {
                m_secondaries.resize(kMaxSecondaryBytesPerChar * line.size());
            }
            middle = WriteAsciiKey<true>(*m_table, line, begin, m_secondaries.data());
            if (leavesOut) end = WriteAsciiKey<false>(*m_table, line, middle, m_secondaries.data());
        }
        // Nothing was left out: the second key equals the first.
        if (!leavesOut) end = CopyForward(begin, middle);
        keys.insert(keys.end(), begin, end);
        return true;
    }

    // The key's first head.size() bytes when the plain table covers the line
    // (nearly every domain line). False, head untouched, otherwise.
    template <std::size_t kSize>
    bool KeyHead(std::string_view line, std::uint8_t (&head)[kSize]) const {
        // The table covers exactly the ASCII characters.
        if (!m_table->plain || !IsAscii(line)) return false;
        if constexpr (kSize == 16) {
            if (OnePrimaryHead(line, head)) return true;
        }
        if (line.size() > kShortLine) return PrimariesHead(line, head);
        // A short line's primaries seldom fill the head: it then reaches into
        // the rest of the key, which is made here in full, on the stack.
        std::uint8_t key[2 * KeyBound(kShortLine) + 16];
        std::uint8_t flags = 0;
        std::uint8_t* end = WritePlainAsciiKey<true>(*m_table, line, key, flags);
        if (static_cast<std::size_t>(end - key) < kSize) {
            end = (flags & kLeftOutOfFirstKey) != 0
                      ? WritePlainAsciiKey<false>(*m_table, line, end, flags)
                      : CopyForward(key, end);
        }
        const std::size_t size = std::min(static_cast<std::size_t>(end - key), kSize);
        std::memcpy(head, key, size);
        std::memset(head + size, 0, kSize - size);
        return true;
    }

private:
    static constexpr std::size_t kShortLine = 48;

    // The head of a line whose first sixteen characters (or all, if fewer)
    // each weigh one primary byte: their bytes are looked up side by side,
    // where the general loop waits on each character's length before it
    // places the next. A shorter line's key is those bytes, its level
    // separator, one run of commons, its end, and then the same again.
    bool OnePrimaryHead(std::string_view line, std::uint8_t (&head)[16]) const {
        constexpr std::size_t kHead = 16;
        const std::size_t n = std::min(line.size(), kHead);
        if (n == 0) return false;
        std::uint8_t key[2 * (kHead + 3)];
        bool missing = false;
        for (std::size_t i = 0; i < n; ++i) {
            key[i] = m_table->onePrimary[static_cast<unsigned char>(line[i])];
            missing |= key[i] == 0;
        }
        if (missing) return false;
        std::size_t size = n;
        if (n < kHead) {
            std::uint8_t* out = key + n;
            EndPlainKey(static_cast<int>(n), out);
            const std::size_t first = static_cast<std::size_t>(out - key);
            std::memcpy(out, key, first);
            size = std::min(2 * first, kHead);
        }
        std::memcpy(head, key, size);
        std::memset(head + size, 0, kHead - size);
        return true;
    }

    // A long line's head: its first characters' primaries, with which the
    // key opens, when they fill it.
    template <std::size_t kSize>
    bool PrimariesHead(std::string_view line, std::uint8_t (&head)[kSize]) const {
        // Room for the last character's four bytes past the head.
        std::uint8_t primaries[kSize + 4];
        std::size_t size = 0;
        for (std::size_t i = 0; i < line.size() && size < kSize; ++i) {
            const PlainWeight& w = m_table->plainWeights[static_cast<unsigned char>(line[i])];
            std::memcpy(primaries + size, w.primaryBytes.data(), w.primaryBytes.size());
            size += w.lengthInFirstKey;
        }
        if (size < kSize) return false;
        std::memcpy(head, primaries, kSize);
        return true;
    }

    std::shared_ptr<const AsciiTable> m_table;
    std::vector<std::uint8_t> m_scratch;
    std::vector<std::uint8_t> m_secondaries;
};

// The table if it rebuilds ICU's keys of every one- and two-character ASCII
// string and the composite keys of the probes exactly, else null.
std::shared_ptr<const AsciiTable> BuildAsciiTable(IcuKeys& icu) {
    IcuCollator& collator = icu.Collator();
    if (!HasOnlyOffSettings(collator.get()) || HasAsciiContractionOrExpansion(collator.get())) {
        return nullptr;
    }
    auto table = std::make_shared<AsciiTable>();
    for (int c = 0; c < 128; ++c) {
        if (!ReadWeight(collator, static_cast<char>(c), table->weights[c])) return nullptr;
        table->kind[c] = IsLeftOutOfFirstKey(static_cast<unsigned char>(c)) ? 2 : 1;
    }
    table->plain =
        std::all_of(table->weights.begin(), table->weights.end(), [](const AsciiWeight& w) {
            return !w.compressible && (w.secondary == 0 || w.secondary == kCommonSecondary);
        });
    for (int c = 0; c < 256; ++c) {
        PlainWeight& plain = table->plainWeights[c];
        if (c >= 128) {
            plain.flags = kNotInTable;
            continue;
        }
        const AsciiWeight& w = table->weights[c];
        for (int i = 0; i < 4; ++i)
            plain.primaryBytes[i] = static_cast<std::uint8_t>(w.primary >> (24 - 8 * i));
        plain.length = w.primaryLength;
        const bool leftOut = table->kind[c] == 2;
        plain.lengthInFirstKey = leftOut ? 0 : w.primaryLength;
        if (w.secondary != 0)
            plain.flags |= leftOut ? kCommonSecondaryInKey
                                   : kCommonSecondaryInKey | kCommonSecondaryInFirstKey;
        if (leftOut) plain.flags |= kLeftOutOfFirstKey;
        if (!leftOut && w.primaryLength == 1 && w.secondary == kCommonSecondary)
            table->onePrimary[c] = plain.primaryBytes[0];
    }

    std::array<std::uint8_t, KeyBound(2)> ours;
    std::array<std::uint8_t, 2 * kMaxSecondaryBytesPerChar> secondaries;
    std::string text;
    for (int n = 0; n < 128 + 128 * 128; ++n) {
        text.clear();
        if (n >= 128) text += static_cast<char>(n / 128 - 1);
        text += static_cast<char>(n % 128);
        const std::uint8_t* const begin = ours.data();
        const std::uint8_t* const end =
            WriteAsciiKey<false>(*table, text, ours.data(), secondaries.data());
        const std::vector<std::uint8_t> expected = IcuKeyOfAscii(collator, text);
        if (!std::equal(expected.begin(), expected.end(), begin, end)) return nullptr;
    }

    TableKeys tableKeys(table);
    std::vector<std::uint8_t> viaTable;
    std::vector<std::uint8_t> viaIcu;
    for (const std::string& line : ProbeLines()) {
        viaTable.clear();
        viaIcu.clear();
        tableKeys.AppendCompositeKey(line, viaTable);
        icu.AppendCompositeKey(line, viaIcu);
        if (viaTable != viaIcu) return nullptr;
    }
    return table;
}

// One table per locale for the whole process, built by the first maker: the
// check against ICU costs about 2 ms, and sorts on several threads each make
// their own maker.
std::shared_ptr<const AsciiTable> SharedAsciiTable(const std::string& locale, IcuKeys& icu) {
    static std::mutex mutex;
    // Never destroyed, so that a sort on another thread may outlive main().
    static auto* tables = new std::map<std::string, std::shared_ptr<const AsciiTable>>;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = tables->find(locale);
    if (found != tables->end()) return found->second;
    std::shared_ptr<const AsciiTable> table = BuildAsciiTable(icu);
    tables->emplace(locale, table);
    return table;
}

// The locale set by SetCollationLocale; never destroyed, as the tables.
struct CollationSetting {
    std::mutex mutex;
    std::optional<std::string> locale;
};
CollationSetting& TheCollationSetting() {
    static auto* setting = new CollationSetting;
    return *setting;
}

std::string_view EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

struct SortKeyMaker::Impl {
    Impl(const std::string& locale, Path path) : icu(locale) {
        if (path == Path::Fastest) {
            if (std::shared_ptr<const AsciiTable> shared = SharedAsciiTable(locale, icu)) {
                table.emplace(std::move(shared));
            }
        }
    }

    IcuKeys icu;
    std::optional<TableKeys> table;
};

SortKeyMaker::SortKeyMaker() : SortKeyMaker(DefaultCollationLocale()) {}

SortKeyMaker::SortKeyMaker(const std::string& locale, Path path)
    : m_impl(std::make_unique<Impl>(locale, path)) {}

SortKeyMaker::~SortKeyMaker() = default;
SortKeyMaker::SortKeyMaker(SortKeyMaker&&) noexcept = default;
SortKeyMaker& SortKeyMaker::operator=(SortKeyMaker&&) noexcept = default;

void SortKeyMaker::AppendCompositeKey(std::string_view utf8Line, std::vector<std::uint8_t>& keys) {
    if (m_impl->table && m_impl->table->AppendCompositeKey(utf8Line, keys)) return;
    m_impl->icu.AppendCompositeKey(utf8Line, keys);
}

void SortKeyMaker::KeyHead(std::string_view utf8Line, std::uint8_t (&head)[kKeyHeadSize]) {
    if (m_impl->table && m_impl->table->KeyHead(utf8Line, head)) return;
    thread_local std::vector<std::uint8_t> key;
    key.clear();
    AppendCompositeKey(utf8Line, key);
    std::memset(head, 0, kKeyHeadSize);
    std::memcpy(head, key.data(), std::min(key.size(), kKeyHeadSize));
}

bool SortKeyMaker::UsesAsciiTable() const { return m_impl->table.has_value(); }

std::string CollationLocaleFromEnvironment() {
    std::string_view name = EnvironmentValue("LC_ALL");
    if (name.empty()) name = EnvironmentValue("LC_COLLATE");
    if (name.empty()) name = EnvironmentValue("LANG");
    // "en_US.UTF-8@euro" -> "en_US": the code set and modifier mean nothing to ICU.
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return std::string(name);
}

std::string DefaultCollationLocale() {
    CollationSetting& setting = TheCollationSetting();
    const std::lock_guard lock(setting.mutex);
    return setting.locale ? *setting.locale : CollationLocaleFromEnvironment();
}

void SetCollationLocale(std::optional<std::string> locale) {
    CollationSetting& setting = TheCollationSetting();
    const std::lock_guard lock(setting.mutex);
    setting.locale = std::move(locale);
}

bool IsKnownCollationLocale(const std::string& locale) {
    if (locale.empty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) return false;
    // The locale ICU took the rules for: root itself for a name it does not
    // know, the name (or its language) for one it does.
    UErrorCode typeStatus = U_ZERO_ERROR;
    const char* valid = ucol_getLocaleByType(collator, ULOC_VALID_LOCALE, &typeStatus);
    const bool known = U_SUCCESS(typeStatus) && valid &&
                       (std::string_view(valid) != "root" || std::string_view(locale) == "root");
    ucol_close(collator);
    return known;
}

}  // namespace corvantis
