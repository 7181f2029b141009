#include "input/ZoneSyntax.h"

#include <array>

#include "base/Ascii.h"
#include "base/Errors.h"

namespace corvantis {
namespace {

constexpr std::uint64_t kMaxTtl = 0xFFFFFFFF;
constexpr std::uint64_t kMaxTypeOrClass = 0xFFFF;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }

// Decimal digits only, at most max.
bool ParseDecimal(std::string_view digits, std::uint64_t max, std::uint64_t& value) {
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
std::uint64_t UnitSeconds(char c) {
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

bool StartsWithLower(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && EqualsLower(text.substr(0, lower.size()), lower);
}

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

bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiToLower(text[i]) != lower[i]) return false;
    }
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Length bytes are at most 63, below 'A', so lowering them changes nothing.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

bool IsTtl(std::string_view text) {
    if (text.empty() || !IsDigit(text[0])) return false;
    std::uint64_t total = 0;
    std::uint64_t group = 0;
    bool inGroup = false;
    for (const char c : text) {
        if (IsDigit(c)) {
            group = group * 10 + static_cast<std::uint64_t>(c - '0');
            if (group > kMaxTtl) return false;
            inGroup = true;
            continue;
        }
        const std::uint64_t unit = UnitSeconds(c);
        if (unit == 0 || !inGroup) return false;
        total += group * unit;
        if (total > kMaxTtl) return false;
        group = 0;
        inGroup = false;
    }
    return total + group <= kMaxTtl;
}

bool IsClass(std::string_view text) {
    if (text.size() == 2) {
        return EqualsLower(text, "in") || EqualsLower(text, "ch") || EqualsLower(text, "hs") ||
               EqualsLower(text, "cs");
    }
    std::uint64_t value;
    return StartsWithLower(text, "class") && ParseDecimal(text.substr(5), kMaxTypeOrClass, value);
}

TypeKind ClassifyType(std::string_view text) {
    if (text.empty()) return TypeKind::kInvalid;
    if (EqualsLower(text, "ns")) return TypeKind::kNs;
    if (EqualsLower(text, "soa")) return TypeKind::kSoa;
    if (text.size() > 4 && StartsWithLower(text, "type") && IsDigit(text[4])) {
        std::uint64_t value;
        if (!ParseDecimal(text.substr(4), kMaxTypeOrClass, value)) return TypeKind::kInvalid;
        // Type numbers of RFC 1035 3.2.2.
        if (value == 2) return TypeKind::kNs;
        if (value == 6) return TypeKind::kSoa;
        return TypeKind::kOther;
    }
    // A mnemonic: a letter, then letters, digits and hyphens. What else
    // stands here is a mistake, such as a TTL with a typo or a second class.
    if (!IsLetter(text[0]) || IsClass(text)) return TypeKind::kInvalid;
    for (const char c : text.substr(1)) {
        if (!IsLetter(c) && !IsDigit(c) && c != '-') return TypeKind::kInvalid;
    }
    return TypeKind::kOther;
}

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

bool IsChild(std::string_view owner, std::string_view zone) {
    const std::size_t first = static_cast<unsigned char>(owner[0]);
    return first != 0 && owner.size() == 1 + first + zone.size() &&
           SameName(owner.substr(1 + first), zone);
}

bool IsWildcard(std::string_view wire) {
    return wire.size() >= 2 && wire[0] == 1 && wire[1] == '*';
}

void AppendNameLine(std::string_view wire, std::string& out) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t length = static_cast<unsigned char>(wire[at]);
        if (length == 0) break;
        if (at > 0) out.push_back('.');
        out.append(wire.substr(at + 1, length));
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
    wire.push_back('\0');
    const std::size_t size = text.size();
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
