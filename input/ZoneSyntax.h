#pragma once
// The fields of a DNS zone master file (RFC 1035 section 5) as the zone
// extractor reads them: TTLs, classes and types, and domain names in wire
// form. Plain functions over one token each, so that they can be tried
// alone; none allocates once a name's buffer has grown to 256 bytes.
//
// Failure: the predicates answer false for anything malformed; ParseZoneName
// throws Error(kNoOriginMessage) only when a relative name has no origin.

#include <array>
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

// The predicates that run for every token are defined inline, at the end.
// Digits, or BIND's units (1h30m, 2W); at most 2^32 - 1 seconds:
//   bool IsTtl(std::string_view text);
// IN, CH, HS, CS or CLASSnnn, in any case:
//   bool IsClass(std::string_view text);
// A type mnemonic or TYPEnnn, in any case; kInvalid for what cannot be one
// (a digit first, a dot, a class):
//   TypeKind ClassifyType(std::string_view text);
// True when text is lower (lower-case ASCII) in any case:
//   bool EqualsLower(std::string_view text, std::string_view lower);
// Two wire names alike but for ASCII case:
//   bool SameName(std::string_view a, std::string_view b);
// owner is one label below zone (both wire form):
//   bool IsChild(std::string_view owner, std::string_view zone);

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
    if (a == b) return true;  // the common case, one memcmp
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
    // The fields of registry lines, decided at once; what follows would
    // give the same. Nine digits stay below 2^32: a TTL, or after one no
    // type.
    if (!text.empty() && text.size() <= 9 && zone_syntax_detail::IsDigit(text[0])) {
        std::size_t digits = 1;
        while (digits < text.size() && zone_syntax_detail::IsDigit(text[digits])) ++digits;
        if (digits == text.size()) return sawTtl ? FieldKind::kInvalid : FieldKind::kTtl;
    }
    if (text.size() == 2 && zone_syntax_detail::IsLetter(text[0])) {
        switch (AsciiToLower(text[0]) << 8 | AsciiToLower(text[1])) {
            case 'i' << 8 | 'n':
            case 'c' << 8 | 'h':
            case 'h' << 8 | 's':
            case 'c' << 8 | 's':
                return sawClass ? FieldKind::kInvalid : FieldKind::kClass;
            case 'n' << 8 | 's':
                return FieldKind::kNs;
            case 'd' << 8 | 's':
            case 'm' << 8 | 'x':
                return FieldKind::kOther;
            default:
                break;
        }
    }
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

inline bool IsChild(std::string_view owner, std::string_view zone) {
    const std::size_t first = static_cast<unsigned char>(owner[0]);
    return first != 0 && owner.size() == 1 + first + zone.size() &&
           SameName(owner.substr(1 + first), zone);
}

}  // namespace corvantis
