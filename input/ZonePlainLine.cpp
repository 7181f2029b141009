// The path of the common record line, kept apart from the tokenizer it
// stands in for: "example.com. 172800 IN NS ns1.example.net." and its like,
// with neither quotes nor escapes, parentheses, comments nor "$". A zone of
// a registry is almost all such lines, and Tokenize's byte-by-byte dispatch
// is most of what they cost: here one vector pass marks the line's blanks
// and the fields are cut from those bits.
//
// The line is read in full before anything changes, so that any doubt
// hands it back to Tokenize untouched; what it then sets is what Tokenize
// would have set for EndEntry to read.

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/ZoneDomainExtractor.h"

namespace corvantis {
namespace {

// The blanks among a line's first kBytes bytes, one bit a byte, for a line
// that holds no byte but word bytes and blanks. Two words held apart, not
// an array, so that they stay in registers.
struct LineBlanks {
    static constexpr std::size_t kBytes = 128;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::size_t size = 0;   // the line's length
    std::size_t known = 0;  // min(size, kBytes): the bytes the bits tell of

    void Set(std::size_t at, std::uint64_t mask16) {
        if (at < 64) {
            low |= mask16 << at;
            if (at > 48) high |= mask16 >> (64 - at);
        } else if (at < kBytes) {
            high |= mask16 << (at - 64);
        }
    }

    // The first position in [from, known) whose byte is a blank (or is
    // none, with blank false); known when there is none. from <= known.
    std::size_t Find(std::size_t from, bool blank) const {
        const std::uint64_t flip = blank ? 0 : ~std::uint64_t{0};
        std::size_t at = known;
        if (from < 64) {
            const std::uint64_t word = (low ^ flip) & (~std::uint64_t{0} << from);
            const std::uint64_t next = high ^ flip;
            if (word != 0) {
                at = static_cast<std::size_t>(std::countr_zero(word));
            } else if (next != 0) {
                at = 64 + static_cast<std::size_t>(std::countr_zero(next));
            }
        } else if (from < kBytes) {
            const std::uint64_t word = (high ^ flip) & (~std::uint64_t{0} << (from - 64));
            if (word != 0) at = 64 + static_cast<std::size_t>(std::countr_zero(word));
        }
        return at < known ? at : known;
    }
};

// Fills blanks for line and answers true when the line holds no byte other
// than word bytes and blanks; false at the first that is one.
bool ScanPlainLine(std::string_view line, LineBlanks& blanks) {
    const std::size_t n = line.size();
    blanks.size = n;
    blanks.known = n < LineBlanks::kBytes ? n : LineBlanks::kBytes;
#if defined(__SSE2__)
    if (n >= 16) {
        // Sixteen bytes a step, the last step ending at the line's end
        // (over bytes seen before, which changes nothing). OR-ing in a bit
        // folds pairs: "(" and ")" with 1; tab and CR with 4.
        const auto byte = [](char c) { return _mm_set1_epi8(c); };
        for (std::size_t i = 0;; i += 16) {
            if (i + 16 > n) i = n - 16;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
            const __m128i syntax = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(x, byte('\\')), _mm_cmpeq_epi8(x, byte(';'))),
                _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(x, byte(1)), byte(')')),
                             _mm_cmpeq_epi8(x, byte('"'))));
            if (_mm_movemask_epi8(syntax) != 0) return false;
            const __m128i blank = _mm_or_si128(
                _mm_cmpeq_epi8(x, byte(' ')), _mm_cmpeq_epi8(_mm_or_si128(x, byte(4)), byte('\r')));
            blanks.Set(i, static_cast<std::uint64_t>(_mm_movemask_epi8(blank)));
            if (i + 16 >= n) return true;
        }
    }
#endif
    for (std::size_t i = 0; i < n; ++i) {
        const ZoneByteClass type = ZoneClassOf(line[i]);
        if (type > kBlank) return false;
        if (type == kBlank) blanks.Set(i, 1);
    }
    return true;
}

}  // namespace

bool ZoneDomainExtractor::ReadPlainLine(const char* begin, const char* end) {
    const std::string_view line(begin, static_cast<std::size_t>(end - begin));
    if (line.empty() || line[0] == '$') return false;
    LineBlanks blanks;
    if (!ScanPlainLine(line, blanks)) return false;
    const std::size_t known = blanks.known;
    // Past the bytes the bits tell of, nothing is sure.
    const auto unsure = [&](std::size_t at) { return at == known && known < line.size(); };

    Entry entry;
    entry.firstLine = m_line;
    entry.lines = 1;
    std::size_t at = 0;
    std::string_view owner;
    if (blanks.Find(0, true) == 0) {
        entry.kind = EntryKind::kBlankOwner;
    } else {
        at = blanks.Find(0, true);
        if (at == known) return false;  // an owner alone, or unsure
        owner = line.substr(0, at);
        entry.kind = EntryKind::kOwner;
        entry.tokens = 1;
    }

    // The fields up to the type; a line without one is malformed, which
    // Tokenize tells.
    while (entry.type == RecordType::kNone) {
        const std::size_t start = blanks.Find(at, false);
        if (start == known) return false;
        at = blanks.Find(start, true);
        if (unsure(at)) return false;
        ++entry.tokens;
        // An SOA (seven fields to count, once a zone) and a malformed field
        // go to the tokenizer.
        if (!entry.NoteField(
                ClassifyField(line.substr(start, at - start), entry.sawTtl, entry.sawClass))) {
            return false;
        }
    }

    if (entry.type == RecordType::kNs) {
        // Exactly one name, then nothing but blanks to the line's end.
        const std::size_t start = blanks.Find(at, false);
        if (start == known) return false;
        const std::size_t nameEnd = blanks.Find(start, true);
        if (blanks.Find(nameEnd, false) != line.size()) return false;
        entry.rdataTokens = 1;
        ++entry.tokens;
    }
    // The rest of any other record counts for nothing, and holds no
    // syntax byte.

    m_entry = entry;
    if (entry.kind == EntryKind::kOwner) OnOwner(owner, false);
    EndEntry();
    return true;
}

}  // namespace corvantis
