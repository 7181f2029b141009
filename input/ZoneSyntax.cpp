#include "input/ZoneSyntax.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Ascii.h"
#include "base/Errors.h"

namespace corvantis {
namespace {

using zone_syntax_detail::IsDigit;
using zone_syntax_detail::ParseDecimal;
using zone_syntax_detail::StartsWithLower;

// A label byte that a domain list line can hold as it is.
bool IsListable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F && c != '.';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated word of line from `at`, which moves past it.
std::string_view NextWord(std::string_view line, std::size_t& at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    return line.substr(start, at - start);
}

}  // namespace

bool IsCommonType(std::string_view text) {
    static constexpr std::array<std::string_view, 24> kTypes = {
        "a",          "aaaa",  "caa",   "cdnskey", "cds",   "cname", "dname", "dnskey",
        "ds",         "hinfo", "https", "mx",      "naptr", "ns",    "nsec",  "nsec3",
        "nsec3param", "ptr",   "rrsig", "soa",     "srv",   "svcb",  "tlsa",  "txt"};
    for (const std::string_view type : kTypes) {
        if (EqualsLower(text, type)) return true;
    }
    return text.size() > 4 && StartsWithLower(text, "type") &&
           ClassifyType(text) != TypeKind::kInvalid;
}

bool IsWildcard(std::string_view wire) {
    return wire.size() >= 2 && wire[0] == 1 && wire[1] == '*';
}

void AppendNameLine(std::string_view wire, std::string& out) {
    // The labels as they stand, then each length byte after the first made
    // a dot.
    const std::size_t start = out.size();
    if (wire.size() > 2) out.append(wire.substr(1, wire.size() - 2));
    for (std::size_t at = start + static_cast<unsigned char>(wire[0]); at < out.size();) {
        const std::size_t length = static_cast<unsigned char>(out[at]);
        out[at] = '.';
        at += 1 + length;
    }
    out.push_back('\n');
}

bool ParseZoneName(std::string_view text, const ZoneName* origin, ZoneName& name, bool& relative) {
    std::string& wire = name.wire;
    wire.clear();
    name.listable = true;
    relative = false;
    const auto needOrigin = [&]() -> const ZoneName& {
        if (!origin) throw Error(std::string(kNoOriginMessage));
        return *origin;
    };
    if (text == "@") {
        relative = true;
        wire = needOrigin().wire;
        name.listable = origin->listable;
        return true;
    }
    if (text == ".") {
        wire.push_back('\0');
        return true;
    }

    std::size_t labelStart = 0;
    const std::size_t size = text.size();
    if (text.find('\\') == std::string_view::npos) {
        // No escape: the text as it stands after a first length byte, each
        // dot then made its label's length byte.
        wire.resize(1 + size);
        std::memcpy(wire.data() + 1, text.data(), size);
        for (std::size_t i = 1; i <= size; ++i) {
            const char c = wire[i];
            if (c == '.') {
                const std::size_t length = i - labelStart - 1;
                if (length == 0 || length > kMaxLabelLength) return false;
                wire[labelStart] = static_cast<char>(length);
                wire[i] = '\0';
                labelStart = i;
            } else if (!IsListable(c)) {
                name.listable = false;
            }
        }
    } else {
        wire.push_back('\0');
        for (std::size_t i = 0; i < size;) {
            char c = text[i++];
            if (c == '.') {
                const std::size_t length = wire.size() - labelStart - 1;
                if (length == 0 || length > kMaxLabelLength) return false;
                wire[labelStart] = static_cast<char>(length);
                labelStart = wire.size();
                wire.push_back('\0');
                continue;
            }
            if (c == '\\') {
                if (i == size) return false;
                if (IsDigit(text[i])) {
                    std::uint64_t value;
                    if (size - i < 3 || !ParseDecimal(text.substr(i, 3), 255, value)) return false;
                    c = static_cast<char>(value);
                    i += 3;
                } else {
                    c = text[i++];
                }
            }
            if (!IsListable(c)) name.listable = false;
            wire.push_back(c);
        }
    }

    const std::size_t length = wire.size() - labelStart - 1;
    if (length == 0) return wire.size() <= kMaxWireLength;  // ended with a dot: absolute
    if (length > kMaxLabelLength) return false;
    wire[labelStart] = static_cast<char>(length);
    relative = true;
    const ZoneName& completion = needOrigin();
    wire.append(completion.wire);
    if (!completion.listable) name.listable = false;
    return wire.size() <= kMaxWireLength;
}

namespace {

// Blank bits are gathered in registers and stored once: narrow writes
// read back as one word would stall the load.
struct BlankBits {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    void Set(std::size_t at, std::uint64_t mask16) {
        if (at < 64) {
            low |= mask16 << at;
            if (at > 48) high |= mask16 >> (64 - at);
        } else if (at < 128) {
            high |= mask16 << (at - 64);
        }
    }
    void Store(LineBlanks& blanks) const {
        blanks.bits[0] = low;
        blanks.bits[1] = high;
    }
};
static_assert(LineBlanks::kBytes == 128);

bool ScanPlainBytes(std::string_view bytes, LineBlanks& blanks) {
    BlankBits bits;
    std::size_t at = 0;
    for (const char c : bytes) {
        const ZoneByteClass type = ZoneClassOf(c);
        if (type > kBlank) return false;
        if (type == kBlank) bits.Set(at, 1);
        ++at;
    }
    bits.Store(blanks);
    return true;
}

}  // namespace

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
        BlankBits bits;
        for (std::size_t i = 0;; i += 16) {
            if (i + 16 > n) i = n - 16;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
            const __m128i syntax = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(x, byte('\\')), _mm_cmpeq_epi8(x, byte(';'))),
                _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(x, byte(1)), byte(')')),
                             _mm_cmpeq_epi8(x, byte('"'))));
            if (_mm_movemask_epi8(syntax) != 0) return false;
            const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(x, byte(' ')),
                                               _mm_cmpeq_epi8(_mm_or_si128(x, byte(4)), byte('\r')));
            bits.Set(i, static_cast<std::uint64_t>(_mm_movemask_epi8(blank)));
            if (i + 16 >= n) {
                bits.Store(blanks);
                return true;
            }
        }
    }
#endif
    return ScanPlainBytes(line, blanks);
}

bool LooksLikeZoneRecord(std::string_view line) {
    std::size_t at = 0;
    const std::string_view first = NextWord(line, at);
    if (first.empty()) return false;
    if (EqualsLower(first, "$origin") || EqualsLower(first, "$ttl"))
        return !NextWord(line, at).empty();
    // An owner, then at most a TTL and a class, then the type.
    for (int field = 0; field < 3; ++field) {
        const std::string_view word = NextWord(line, at);
        if (word.empty()) return false;
        const TypeKind type = ClassifyType(word);
        if (type == TypeKind::kNs || type == TypeKind::kSoa) return !NextWord(line, at).empty();
        if (!IsTtl(word) && !IsClass(word)) return false;
    }
    return false;
}

}  // namespace corvantis
