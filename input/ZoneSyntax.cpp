/*
 * Reads the fields of zone master file lines: domain names from text into wire form, the types
 * common in zones, wildcards, and whether a line of a plain list is really a zone record.
 * ParseZoneName first copies the text behind one zero byte and turns each dot into the length byte
 * of the label before it. Only at a backslash does it throw that work away and decode the text
 * again, byte by byte. A relative name is completed with the origin's wire form and takes on its
 * listability. AppendNameLine turns wire form back into a list line.
 */
#include "input/ZoneSyntax.h"

#include <array>
#include <cstring>

#include "base/Ascii.h"
#include "base/Errors.h"

namespace corvantis {
namespace {

using zone_syntax_detail::IsDigit;
using zone_syntax_detail::ParseDecimal;
using zone_syntax_detail::StartsWithLower;

// A label byte that a domain list line can hold as it is.
constexpr bool IsListable(char c) {
    // Bytes 0x80 and up count as listable; spaces, control bytes, DEL and the dot do not.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F && c != '.';
}

// What a byte of a name's text is, for decoding it a label at a time.
enum NameByte : std::uint8_t { kLabelByte, kDot, kBackslash, kUnlistable };

// The backslash must be tested before IsListable, which would make it a label byte; the dot would
// fall under kUnlistable without its own test.
constexpr std::array<NameByte, 256> MakeNameBytes() {
    std::array<NameByte, 256> bytes{};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        bytes[static_cast<std::size_t>(b)] = c == '.'        ? kDot
                                             : c == '\\'     ? kBackslash
                                             : IsListable(c) ? kLabelByte
                                                             : kUnlistable;
    }
    return bytes;
}
constexpr std::array<NameByte, 256> kNameBytes = MakeNameBytes();

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated word of line from `at`, which moves past it.
std::string_view NextWord(std::string_view line, std::size_t& at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    return line.substr(start, at - start);
}

}  // namespace

// Beyond the 24 mnemonics, which match in any case, a word passes only when it is longer than four
// bytes, starts with "type" in any case and ClassifyType accepts it.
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
    // A first length byte of 1 followed by '*', so "*.example." matches but "*a.example." does
    // not.
    return wire.size() >= 2 && wire[0] == 1 && wire[1] == '*';
}

void AppendNameLine(std::string_view wire, std::string& out) {
    // The labels as they stand, then each length byte after the first made
    // a dot.
    const std::size_t start = out.size();
    if (wire.size() > 2) out.append(wire.substr(1, wire.size() - 2));
    // out[start] is the first label's first byte, so skipping wire[0] bytes lands on the second
    // length byte.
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
    // First as if the text held no escape: as it stands after a first
    // length byte, each dot then made its label's length byte. At a
    // backslash it is read again, byte by byte.
    bool escaped = false;
    // For "a.b" the wire becomes "\0a.b": the dot at 2 sets byte 0 to 1 and itself becomes the
    // next length byte, which is filled in after the loop.
    wire.push_back('\0');
    wire.append(text);
    char* const bytes = wire.data();
    for (std::size_t i = 1; i <= size; ++i) {
        const NameByte kind = kNameBytes[static_cast<unsigned char>(bytes[i])];
        if (kind == kLabelByte) continue;
        if (kind == kDot) {
            const std::size_t length = i - labelStart - 1;
            // An empty label, from a leading dot or "a..b", makes the name invalid.
            if (length == 0 || length > kMaxLabelLength) return false;
            bytes[labelStart] = static_cast<char>(length);
            // The dot is zeroed so that, when the text ends with it, it already stands as the root
            // label.
            bytes[i] = '\0';
            labelStart = i;
        } else if (kind == kBackslash) {
            escaped = true;
            break;
        } else {
            // An unlistable byte stays in the name; it only makes the name unlistable.
            name.listable = false;
        }
    }
    if (escaped) {
        // The fast pass may have cleared listable for bytes it saw before the backslash, so the
        // slow pass judges them all again.
        wire.assign(1, '\0');
        labelStart = 0;
        name.listable = true;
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
                // \DDD takes exactly three digits of value at most 255, so "\065" gives 'A'; any
                // other escaped byte stands for itself, so "\." keeps a dot inside a label.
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
    // An empty last label means the text ended with a dot: the name is absolute and gets no
    // origin.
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
        // The owner has been read, so at most a TTL, a class and the type remain; a third TTL or
        // class ends the loop with false.
        const std::string_view word = NextWord(line, at);
        if (word.empty()) return false;
        const TypeKind type = ClassifyType(word);
        if (type == TypeKind::kNs || type == TypeKind::kSoa) return !NextWord(line, at).empty();
        if (!IsTtl(word) && !IsClass(word)) return false;
    }
    return false;
}

}  // namespace corvantis
