#pragma once
// The fields of a DNS zone master file (RFC 1035 section 5) as the zone
// extractor reads them: TTLs, classes and types, and domain names in wire
// form. Plain functions over one token each, so that they can be tried
// alone; none allocates once a name's buffer has grown to 256 bytes.
//
// Failure: the predicates answer false for anything malformed; ParseZoneName
// throws Error(kNoOriginMessage) only when a relative name has no origin.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Ascii.h"

namespace corvantis {

inline constexpr std::string_view kNoOriginMessage =
    "Zone has no origin: neither an SOA record nor a $ORIGIN line comes before its names; "
    "give it with --origin NAME";

inline constexpr std::size_t kMaxLabelLength = 63;
inline constexpr std::size_t kMaxWireLength = 255;

// A domain name in DNS wire form: length-prefixed labels ending with the
// empty root label, at most 255 bytes; listable when every label byte can
// stand in a list line.
struct ZoneName {
    std::string wire;
    bool listable = true;
};

enum class TypeKind { kNs, kSoa, kOther, kInvalid };

// What a field between the owner and the type is, given what came before
// it in the record: a TTL unless one came, else a class unless one came,
// else the type (an unquoted field without escapes).
enum class FieldKind { kTtl, kClass, kNs, kSoa, kOther, kInvalid };
inline FieldKind ClassifyField(std::string_view text, bool sawTtl, bool sawClass);

// How the tokenizer sees a byte of a line. CR is a blank, so CR LF line
// ends need no case of their own.
enum ZoneByteClass : std::uint8_t { kWord, kBlank, kEscape, kComment, kOpen, kClose, kQuote };
inline ZoneByteClass ZoneClassOf(char c);

// The blanks among a line's first kBytes bytes, one bit a byte, for a
// line with no byte but word bytes and blanks.
struct LineBlanks {
    static constexpr std::size_t kBytes = 128;
    std::uint64_t bits[kBytes / 64] = {};
    std::size_t size = 0;   // the line's length
    std::size_t known = 0;  // min(size, kBytes): the bytes the bits tell of

    // The first position in [from, known) whose byte is a blank (or is
    // none, with blank false); known when there is none. from <= known.
    std::size_t Find(std::size_t from, bool blank) const;
};

// Fills blanks for line and answers true when the line holds no byte other
// than word bytes and blanks; false, at the first that is one.
bool ScanPlainLine(std::string_view line, LineBlanks& blanks);

// One of the types that zones commonly hold, or TYPEnnn: stricter than
// ClassifyType, for telling a record from the continuation of another.
bool IsCommonType(std::string_view text);

// A wildcard: the name's first label is "*".
bool IsWildcard(std::string_view wire);
// The name's labels joined by dots, with no final dot, and a line end.
void AppendNameLine(std::string_view wire, std::string& out);

// Decodes text (a name as written, "@", escapes) into name; false when it
// is no valid name. A relative name is completed with origin and sets
// relative; with no origin (null) it throws Error(kNoOriginMessage).
bool ParseZoneName(std::string_view text, const ZoneName* origin, ZoneName& name, bool& relative);

// Whether a line of a plain list reads as a zone record: a $ORIGIN or $TTL
// line, or a record whose type, after the owner and an optional TTL and
// class, is SOA or NS and has data after it.
bool LooksLikeZoneRecord(std::string_view line);

inline bool EqualsLower(std::string_view text, std::string_view lower);

namespace zone_syntax_detail {

constexpr std::uint64_t kMaxTtl = 0xFFFFFFFF;
constexpr std::uint64_t kMaxTypeOrClass = 0xFFFF;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }

// Decimal digits only, at most max.
inline bool ParseDecimal(std::string_view digits, std::uint64_t max, std::uint64_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) return false;
    }
    return true;
}

// Seconds in a BIND TTL unit, or 0 for none.
inline std::uint64_t UnitSeconds(char c) {
    switch (AsciiToLower(c)) {
        case 'w':
            return 7 * 86400;
        case 'd':
            return 86400;
        case 'h':
            return 3600;
        case 'm':
            return 60;
        case 's':
            return 1;
        default:
            return 0;
    }
}

inline bool StartsWithLower(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && EqualsLower(text.substr(0, lower.size()), lower);
}

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    classes[' '] = classes['\t'] = classes['\r'] = kBlank;
    classes['\\'] = kEscape;
    classes[';'] = kComment;
    classes['('] = kOpen;
    classes[')'] = kClose;
    classes['"'] = kQuote;
    return classes;
}
inline constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

}  // namespace zone_syntax_detail

inline bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiToLower(text[i]) != lower[i]) return false;
    }
    return true;
}

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Length bytes are at most 63, below 'A', so lowering them changes nothing.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

inline bool IsTtl(std::string_view text) {
    if (text.empty() || !zone_syntax_detail::IsDigit(text[0])) return false;
    std::uint64_t total = 0;
    std::uint64_t group = 0;
    bool inGroup = false;
    for (const char c : text) {
        if (zone_syntax_detail::IsDigit(c)) {
            group = group * 10 + static_cast<std::uint64_t>(c - '0');
            if (group > zone_syntax_detail::kMaxTtl) return false;
            inGroup = true;
            continue;
        }
        const std::uint64_t unit = zone_syntax_detail::UnitSeconds(c);
        if (unit == 0 || !inGroup) return false;
        total += group * unit;
        if (total > zone_syntax_detail::kMaxTtl) return false;
        group = 0;
        inGroup = false;
    }
    return total + group <= zone_syntax_detail::kMaxTtl;
}

inline bool IsClass(std::string_view text) {
    if (text.size() == 2) {
        return EqualsLower(text, "in") || EqualsLower(text, "ch") || EqualsLower(text, "hs") ||
               EqualsLower(text, "cs");
    }
    std::uint64_t value;
    return zone_syntax_detail::StartsWithLower(text, "class") &&
           zone_syntax_detail::ParseDecimal(text.substr(5), zone_syntax_detail::kMaxTypeOrClass,
                                            value);
}

inline TypeKind ClassifyType(std::string_view text) {
    if (text.empty()) return TypeKind::kInvalid;
    if (EqualsLower(text, "ns")) return TypeKind::kNs;
    if (EqualsLower(text, "soa")) return TypeKind::kSoa;
    if (text.size() > 4 && zone_syntax_detail::StartsWithLower(text, "type") &&
        zone_syntax_detail::IsDigit(text[4])) {
        std::uint64_t value;
        if (!zone_syntax_detail::ParseDecimal(text.substr(4), zone_syntax_detail::kMaxTypeOrClass,
                                              value))
            return TypeKind::kInvalid;
        // Type numbers of RFC 1035 3.2.2.
        if (value == 2) return TypeKind::kNs;
        if (value == 6) return TypeKind::kSoa;
        return TypeKind::kOther;
    }
    // A mnemonic: a letter, then letters, digits and hyphens. What else
    // stands here is a mistake, such as a TTL with a typo or a second class.
    if (!zone_syntax_detail::IsLetter(text[0]) || IsClass(text)) return TypeKind::kInvalid;
    for (const char c : text.substr(1)) {
        if (!zone_syntax_detail::IsLetter(c) && !zone_syntax_detail::IsDigit(c) && c != '-')
            return TypeKind::kInvalid;
    }
    return TypeKind::kOther;
}

inline FieldKind ClassifyField(std::string_view text, bool sawTtl, bool sawClass) {
    if (!sawTtl && IsTtl(text)) return FieldKind::kTtl;
    if (!sawClass && IsClass(text)) return FieldKind::kClass;
    switch (ClassifyType(text)) {
        case TypeKind::kNs:
            return FieldKind::kNs;
        case TypeKind::kSoa:
            return FieldKind::kSoa;
        case TypeKind::kOther:
            return FieldKind::kOther;
        case TypeKind::kInvalid:
            break;
    }
    return FieldKind::kInvalid;
}

inline ZoneByteClass ZoneClassOf(char c) {
    return static_cast<ZoneByteClass>(
        zone_syntax_detail::kByteClasses[static_cast<unsigned char>(c)]);
}

inline const char* ZoneWordEnd(const char* p, const char* end) {
    while (p < end && ZoneClassOf(*p) == kWord) ++p;
    return p;
}

inline const char* SkipZoneBlanks(const char* p, const char* end) {
    while (p < end && ZoneClassOf(*p) == kBlank) ++p;
    return p;
}

inline bool HasZoneSyntaxByte(const char* p, const char* end) {
    while (p < end && ZoneClassOf(*p) <= kBlank) ++p;
    return p < end;
}

inline std::size_t LineBlanks::Find(std::size_t from, bool blank) const {
    for (std::size_t w = from / 64; w * 64 < known; ++w) {
        std::uint64_t word = blank ? bits[w] : ~bits[w];
        if (w == from / 64) word &= ~std::uint64_t{0} << (from % 64);
        if (word != 0) {
            const std::size_t at = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
            return at < known ? at : known;
        }
    }
    return known;
}

inline bool IsChild(std::string_view owner, std::string_view zone) {
    const std::size_t first = static_cast<unsigned char>(owner[0]);
    return first != 0 && owner.size() == 1 + first + zone.size() &&
           SameName(owner.substr(1 + first), zone);
}

}  // namespace corvantis
