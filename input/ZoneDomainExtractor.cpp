#include "input/ZoneDomainExtractor.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/Errors.h"

// Design: the input is cut into lines (memchr), lines are cut into tokens
// with a 256-entry byte-class table, and each token goes straight to the
// entry being read, which keeps only what decides its fate:
//
//     Entry { kind (owner / blank owner / directive / skip), type (none,
//             NS, SOA, other), saw TTL, saw class, rdata token count,
//             malformed }
//
// So no token is ever stored: a name is decoded into wire form the moment
// its token is seen, and only when its text differs from the last owner's
// (a TLD zone writes each owner two to four times in a row). Open
// parentheses and an open quote are the only state that joins lines into
// one entry. Emission waits for the entry's end, when the rdata count is
// known.

namespace corvantis {
namespace {

enum ByteClass : std::uint8_t { kWord, kBlank, kEscape, kComment, kOpen, kClose, kQuote };

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    // CR is a blank, so CR LF line ends need no case of their own.
    classes[' '] = classes['\t'] = classes['\r'] = kBlank;
    classes['\\'] = kEscape;
    classes[';'] = kComment;
    classes['('] = kOpen;
    classes[')'] = kClose;
    classes['"'] = kQuote;
    return classes;
}
constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

ByteClass ClassOf(char c) {
    return static_cast<ByteClass>(kByteClasses[static_cast<unsigned char>(c)]);
}

constexpr std::size_t kMaxLabelLength = 63;
constexpr std::size_t kMaxWireLength = 255;
constexpr std::uint64_t kMaxTtl = 0xFFFFFFFF;
constexpr std::uint64_t kMaxTypeOrClass = 0xFFFF;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when text is lower (lower-case ASCII) in any case.
bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiLower(text[i]) != lower[i]) return false;
    }
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Length bytes are at most 63, below 'A', so lowering them changes nothing.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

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
    switch (AsciiLower(c)) {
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

// Digits, or BIND's units: groups of digits each followed by w, d, h, m or s
// (the last group may go without); at most 2^32 - 1 seconds in all.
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

bool StartsWithLower(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() && EqualsLower(text.substr(0, lower.size()), lower);
}

bool IsClass(std::string_view text) {
    if (text.size() == 2) {
        return EqualsLower(text, "in") || EqualsLower(text, "ch") || EqualsLower(text, "hs") ||
               EqualsLower(text, "cs");
    }
    std::uint64_t value;
    return StartsWithLower(text, "class") && ParseDecimal(text.substr(5), kMaxTypeOrClass, value);
}

enum class TypeKind { kNs, kSoa, kOther, kInvalid };

TypeKind ClassifyType(std::string_view text) {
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

// A label byte that a domain list line can hold as it is.
bool IsListable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F && c != '.';
}

bool IsChild(std::string_view owner, std::string_view zone) {
    const std::size_t first = static_cast<unsigned char>(owner[0]);
    return first != 0 && owner.size() == 1 + first + zone.size() &&
           SameName(owner.substr(1 + first), zone);
}

// The name's labels joined by dots, with no final dot, and a line end.
void AppendLine(std::string_view wire, std::string& out) {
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

}  // namespace

ZoneDomainExtractor::ZoneDomainExtractor() {
    // With room for the longest name, no later assignment allocates.
    for (Name* name : {&m_origin, &m_zone, &m_pendingOrigin, &m_owner, &m_scratch}) {
        name->wire.reserve(kMaxWireLength + 1);
    }
    m_ownerText.reserve(kMaxWireLength + 1);
}

void ZoneDomainExtractor::Feed(std::string_view input, std::string& out) {
    m_out = &out;
    const char* p = input.data();
    const char* const end = p + input.size();
    if (p == end) return;

    if (m_discarding || !m_carry.empty()) {
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const std::size_t length = (newline ? newline : end) - p;
        if (m_discarding) {
            if (!newline) return;
            m_discarding = false;
            OnOverlongLine(m_discardedFirstByte);
        } else if (m_carry.size() + length > kMaxLineLength) {
            m_discardedFirstByte = m_carry[0];
            m_carry.clear();
            if (!newline) {
                m_discarding = true;
                return;
            }
            OnOverlongLine(m_discardedFirstByte);
        } else {
            m_carry.append(p, length);
            if (!newline) return;
            ProcessLine(m_carry.data(), m_carry.data() + m_carry.size());
            m_carry.clear();
        }
        p = newline + 1;
    }

    while (p < end) {
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const std::size_t length = (newline ? newline : end) - p;
        if (length > kMaxLineLength) {
            if (!newline) {
                m_discardedFirstByte = *p;
                m_discarding = true;
                return;
            }
            OnOverlongLine(*p);
        } else if (!newline) {
            m_carry.assign(p, length);
            return;
        } else {
            ProcessLine(p, newline);
        }
        p = newline + 1;
    }
}

void ZoneDomainExtractor::Finish(std::string& out) {
    m_out = &out;
    if (m_discarding) {
        m_discarding = false;
        OnOverlongLine(m_discardedFirstByte);
    } else if (!m_carry.empty()) {
        ProcessLine(m_carry.data(), m_carry.data() + m_carry.size());
        m_carry.clear();
    }
    if (m_depth > 0 || m_quoteOpen) {
        m_entry.malformed = true;
        m_depth = 0;
        m_quoteOpen = false;
        EndEntry();
    }
    if (!m_haveOrigin && !m_haveZone) throw Error(std::string(kNoOriginMessage));
}

void ZoneDomainExtractor::ProcessLine(const char* begin, const char* end) {
    const char* p = begin;
    if (m_quoteOpen) {
        p = ScanQuoted(p, end);  // a text literal that an earlier line opened
    } else if (m_depth == 0) {
        StartEntry(begin, end);
    }
    Tokenize(p, end);
    if (m_depth == 0 && !m_quoteOpen) EndEntry();
}

void ZoneDomainExtractor::OnOverlongLine(char firstByte) {
    if (m_depth > 0 || m_quoteOpen) {
        // The line belongs to an open entry, which it spoils.
        m_depth = 0;
        m_quoteOpen = false;
    } else {
        m_entry = Entry{};
        m_entry.kind = EntryKind::kSkip;
        const ByteClass first = ClassOf(firstByte);
        // It may have named an owner, which the lines after it refer to.
        if (first != kBlank && first != kComment && firstByte != '$') ForgetOwner();
    }
    m_entry.malformed = true;
    EndEntry();
}

void ZoneDomainExtractor::StartEntry(const char* begin, const char* end) {
    m_entry = Entry{};
    if (begin == end) return;
    switch (ClassOf(*begin)) {
        case kBlank:
        case kComment:
            break;
        case kOpen:
        case kClose:
            m_entry.kind = EntryKind::kSkip;  // no owner, nor the blank that omits it
            m_entry.malformed = true;
            break;
        default:
            m_entry.kind = *begin == '$' ? EntryKind::kDirective : EntryKind::kOwner;
            break;
    }
}

void ZoneDomainExtractor::Tokenize(const char* p, const char* end) {
    while (p < end) {
        switch (ClassOf(*p)) {
            case kBlank:
                ++p;
                break;
            case kComment:
                return;
            case kOpen:
                ++m_depth;
                ++p;
                break;
            case kClose:
                if (m_depth == 0) {
                    m_entry.malformed = true;
                } else {
                    --m_depth;
                }
                ++p;
                break;
            case kQuote:
                // Quoted text is only ever rdata here, so only its presence counts.
                OnToken({}, true, false);
                p = ScanQuoted(p + 1, end);
                break;
            case kWord:
            case kEscape: {
                const char* const start = p;
                bool escaped = false;
                for (;;) {
                    while (p < end && ClassOf(*p) == kWord) ++p;
                    if (p == end || ClassOf(*p) != kEscape) break;
                    escaped = true;
                    if (end - p < 2) {
                        m_entry.malformed = true;  // a "\" at the line end escapes nothing
                        p = end;
                        break;
                    }
                    p += 2;
                }
                OnToken(std::string_view(start, static_cast<std::size_t>(p - start)), false,
                        escaped);
                break;
            }
        }
    }
}

const char* ZoneDomainExtractor::ScanQuoted(const char* p, const char* end) {
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            m_quoteOpen = false;
            return p;
        }
        if (c == '\\' && p < end) ++p;
    }
    m_quoteOpen = true;  // text literals may hold line ends
    return end;
}

void ZoneDomainExtractor::OnToken(std::string_view text, bool quoted, bool escaped) {
    const std::uint64_t index = m_entry.tokens++;
    switch (m_entry.kind) {
        case EntryKind::kSkip:
            return;
        case EntryKind::kDirective:
            OnDirectiveToken(index, text, quoted);
            return;
        case EntryKind::kOwner:
            if (index == 0) {
                OnOwner(text, quoted);
                return;
            }
            OnField(text, quoted, escaped);
            return;
        case EntryKind::kBlankOwner:
            OnField(text, quoted, escaped);
            return;
    }
}

void ZoneDomainExtractor::OnDirectiveToken(std::uint64_t index, std::string_view text,
                                           bool quoted) {
    if (index == 0) {
        if (EqualsLower(text, "$origin")) {
            m_entry.directive = Directive::kOrigin;
        } else if (EqualsLower(text, "$ttl")) {
            m_entry.directive = Directive::kTtl;
        } else {
            // $INCLUDE would read another file and $GENERATE make records;
            // neither is followed, so what they stand for is not here.
            m_entry.kind = EntryKind::kSkip;
            m_entry.malformed = true;
        }
        return;
    }
    if (index > 1 || quoted) {
        m_entry.malformed = true;
        return;
    }
    if (m_entry.directive == Directive::kOrigin) {
        bool relative;
        if (!ParseName(text, m_pendingOrigin, relative)) m_entry.malformed = true;
    } else if (!IsTtl(text)) {
        m_entry.malformed = true;
    }
}

void ZoneDomainExtractor::OnOwner(std::string_view text, bool quoted) {
    if (quoted) {
        ForgetOwner();
        m_entry.malformed = true;
        return;
    }
    if (m_ownerKnown && text == m_ownerText &&
        (m_ownerTextContext == 0 || m_ownerTextContext == m_context)) {
        if (!m_ownerValid) m_entry.malformed = true;
        return;
    }
    bool relative = true;
    const bool valid = ParseName(text, m_scratch, relative);
    m_ownerText.assign(text);
    m_ownerKnown = true;
    m_ownerTextContext = valid && !relative ? 0 : m_context;
    if (!valid) {
        m_ownerValid = false;
        m_entry.malformed = true;
        return;
    }
    // The same name written another way continues the run.
    if (m_ownerValid && SameName(m_scratch.wire, m_owner.wire)) return;
    std::swap(m_owner, m_scratch);
    m_ownerValid = true;
    m_runEmitted = false;
    m_childContext = 0;
}

void ZoneDomainExtractor::ForgetOwner() {
    m_ownerKnown = false;
    m_ownerValid = false;
}

void ZoneDomainExtractor::OnField(std::string_view text, bool quoted, bool escaped) {
    Entry& entry = m_entry;
    if (entry.type != RecordType::kNone) {
        if (++entry.rdataTokens == 1 && !quoted && text == "\\#") entry.genericRdata = true;
        return;
    }
    if (quoted || escaped) {
        entry.type = RecordType::kOther;
        entry.malformed = true;
        return;
    }
    if (!entry.sawTtl && IsTtl(text)) {
        entry.sawTtl = true;
        return;
    }
    if (!entry.sawClass && IsClass(text)) {
        entry.sawClass = true;
        return;
    }
    switch (ClassifyType(text)) {
        case TypeKind::kNs:
            entry.type = RecordType::kNs;
            break;
        case TypeKind::kSoa:
            entry.type = RecordType::kSoa;
            break;
        case TypeKind::kOther:
            entry.type = RecordType::kOther;
            break;
        case TypeKind::kInvalid:
            entry.type = RecordType::kOther;
            entry.malformed = true;
            break;
    }
}

void ZoneDomainExtractor::EndEntry() {
    Entry& entry = m_entry;
    if (entry.tokens == 0 && !entry.malformed) return;  // blank or comment only
    switch (entry.kind) {
        case EntryKind::kSkip:
            break;
        case EntryKind::kDirective:
            if (entry.tokens != 2) entry.malformed = true;
            if (!entry.malformed && entry.directive == Directive::kOrigin) {
                std::swap(m_origin, m_pendingOrigin);
                m_haveOrigin = true;
                ++m_context;
            }
            break;
        case EntryKind::kBlankOwner:
            if (!m_ownerValid) entry.malformed = true;
            [[fallthrough]];
        case EntryKind::kOwner: {
            if (entry.type == RecordType::kNone) entry.malformed = true;
            if (entry.malformed) break;
            // Generic rdata is "\#", its length and its bytes in hex.
            const auto fields = [&](std::uint64_t count) {
                return entry.genericRdata ? entry.rdataTokens >= 2 : entry.rdataTokens == count;
            };
            if (entry.type == RecordType::kNs) {
                if (!fields(1)) {
                    entry.malformed = true;
                } else {
                    OnDelegation();
                }
            } else if (entry.type == RecordType::kSoa) {
                if (!fields(7)) {
                    entry.malformed = true;
                } else {
                    m_zone = m_owner;
                    m_haveZone = true;
                    ++m_context;
                }
            }
            break;
        }
    }
    if (entry.malformed) ++m_skippedEntries;
}

void ZoneDomainExtractor::OnDelegation() {
    const Name& zone = ZoneOrigin();
    if (m_childContext != m_context) {
        m_isChild = IsChild(m_owner.wire, zone.wire);
        m_childContext = m_context;
    }
    if (!m_isChild || m_runEmitted) return;
    m_runEmitted = true;
    if (!m_owner.listable) {
        ++m_skippedNames;
        return;
    }
    AppendLine(m_owner.wire, *m_out);
}

bool ZoneDomainExtractor::ParseName(std::string_view text, Name& name, bool& relative) const {
    std::string& wire = name.wire;
    wire.clear();
    name.listable = true;
    relative = false;
    if (text == "@") {
        relative = true;
        const Name& origin = RelativeOrigin();
        wire = origin.wire;
        name.listable = origin.listable;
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
    const Name& origin = RelativeOrigin();
    wire.append(origin.wire);
    if (!origin.listable) name.listable = false;
    return wire.size() <= kMaxWireLength;
}

const ZoneDomainExtractor::Name& ZoneDomainExtractor::RelativeOrigin() const {
    if (m_haveOrigin) return m_origin;
    if (m_haveZone) return m_zone;
    throw Error(std::string(kNoOriginMessage));
}

const ZoneDomainExtractor::Name& ZoneDomainExtractor::ZoneOrigin() const {
    if (m_haveZone) return m_zone;
    if (m_haveOrigin) return m_origin;
    throw Error(std::string(kNoOriginMessage));
}

}  // namespace corvantis
