#pragma once
// The fields of a DNS zone master file (RFC 1035 section 5) as the zone
// extractor reads them: TTLs, classes and types, and domain names in wire
// form. Plain functions over one token each, so that they can be tried
// alone; none allocates once a name's buffer has grown to 256 bytes.
//
// Failure: the predicates answer false for anything malformed; ParseZoneName
// throws Error(kNoOriginMessage) only when a relative name has no origin.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Digits, or BIND's units (1h30m, 2W); at most 2^32 - 1 seconds.
bool IsTtl(std::string_view text);
// IN, CH, HS, CS or CLASSnnn, in any case.
bool IsClass(std::string_view text);

enum class TypeKind { kNs, kSoa, kOther, kInvalid };
// A type mnemonic or TYPEnnn, in any case; kInvalid for what cannot be one
// (a digit first, a dot, a class).
TypeKind ClassifyType(std::string_view text);
// One of the types that zones commonly hold, or TYPEnnn: stricter than
// ClassifyType, for telling a record from the continuation of another.
bool IsCommonType(std::string_view text);

// True when text is lower (lower-case ASCII) in any case.
bool EqualsLower(std::string_view text, std::string_view lower);
// Two wire names alike but for ASCII case.
bool SameName(std::string_view a, std::string_view b);
// owner is one label below zone (both wire form).
bool IsChild(std::string_view owner, std::string_view zone);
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

}  // namespace corvantis
