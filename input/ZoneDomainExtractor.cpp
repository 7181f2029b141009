#include "input/ZoneDomainExtractor.h"

#include <cstring>
#include <utility>

#include "base/Errors.h"

// Design: the input is cut into lines (memchr), lines are cut into tokens
// with a 256-entry byte-class table, and each token goes straight to the
// entry being read, which keeps only what decides its fate:
//
//     Entry { kind (owner / blank owner / directive / skip), type (none,
//             NS, SOA, other), saw TTL, saw class, rdata token count,
//             malformed, first line, lines }
//
// So no token is ever stored: a name is decoded into wire form the moment
// its token is seen, and only when its text differs from the last owner's
// (a TLD zone writes each owner two to four times in a row). Open
// parentheses are the only state that joins lines into one entry; a line
// that plainly starts a new one ends it. Emission waits for the entry's
// end, when the rdata count is known.
//
// A line of words and blanks alone that starts no open entry, nearly every
// line of a registry zone, skips the tokenizer: ReadPlainLine
// (ZonePlainLine.cpp) marks its blanks sixteen bytes a step and cuts its
// fields from those bits, handing back any line it cannot settle.

namespace corvantis {
namespace {

using ByteClass = ZoneByteClass;

ByteClass ClassOf(char c) { return ZoneClassOf(c); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The end of the word (escapes included) that starts at p; escaped tells
// whether it holds a "\\", dangling of one at the line end, which escapes
// nothing.
const char* WordEnd(const char* p, const char* end, bool& escaped, bool& dangling) {
    for (;;) {
        while (p < end && ClassOf(*p) == kWord) ++p;
        if (p == end || ClassOf(*p) != kEscape) return p;
        escaped = true;
        if (end - p < 2) {
            dangling = true;
            return end;
        }
        p += 2;
    }
}

// Whether a line read while "(" is open plainly starts a new entry: "$" or
// an owner in column 1, then a TTL, a class or a common type. The owner may
// not look like a TTL, since an SOA's numbers often stand in column 1.
bool StartsNewEntry(const char* p, const char* end) {
    if (p == end || (ClassOf(*p) != kWord && ClassOf(*p) != kEscape)) return false;
    if (*p == '$') return true;
    bool escaped = false;
    bool dangling = false;
    const char* const ownerEnd = WordEnd(p, end, escaped, dangling);
    if (IsTtl(std::string_view(p, static_cast<std::size_t>(ownerEnd - p)))) return false;
    const char* field = ownerEnd;
    while (field < end && ClassOf(*field) == kBlank) ++field;
    if (field == ownerEnd) return false;
    const char* fieldEnd = field;
    while (fieldEnd < end && ClassOf(*fieldEnd) == kWord) ++fieldEnd;
    const std::string_view text(field, static_cast<std::size_t>(fieldEnd - field));
    return !text.empty() && (IsTtl(text) || IsClass(text) || IsCommonType(text));
}

}  // namespace

ZoneDomainExtractor::ZoneDomainExtractor(std::string_view origin, std::size_t rememberedWhileSorted)
    : m_repeats(rememberedWhileSorted) {
    // With room for the longest name, no later assignment allocates.
    for (ZoneName* name : {&m_origin, &m_zone, &m_pendingOrigin, &m_group.name, &m_scratch}) {
        name->wire.reserve(kMaxWireLength + 1);
    }
    m_group.text.reserve(kMaxWireLength + 1);
    if (origin.empty()) return;
    // Given as a configuration names a zone, with or without its final dot.
    std::string absolute(origin);
    if (absolute.back() != '.' || (absolute.size() > 1 && absolute[absolute.size() - 2] == '\\'))
        absolute += '.';
    bool relative;
    if (!ParseZoneName(absolute, nullptr, m_origin, relative))
        throw Error("Not a valid zone origin: " + std::string(origin));
    m_haveOrigin = true;
}

ZoneReport ZoneDomainExtractor::Report() const {
    ZoneReport report = m_report;
    report.RepeatsUncertainFrom = m_repeats.UncertainFrom();
    return report;
}

bool ZoneDomainExtractor::MayReadInChunks() const {
    return (m_haveOrigin || m_haveZone) && !m_discarding && m_depth == 0 &&
           !m_repeats.RemembersEveryName();
}

ZoneDomainExtractor ZoneDomainExtractor::ChunkExtractor(std::uint64_t linesBefore,
                                                        bool keepNames) const {
    ZoneDomainExtractor chunk;
    chunk.m_origin = m_origin;
    chunk.m_zone = m_zone;
    chunk.m_haveOrigin = m_haveOrigin;
    chunk.m_haveZone = m_haveZone;
    chunk.m_context = chunk.m_startContext = m_context;
    chunk.m_line = chunk.m_startLine = linesBefore;
    chunk.m_isChunk = true;
    chunk.m_plainLinePath = m_plainLinePath;
    chunk.m_repeats = ZoneRepeats::ForChunk(keepNames);
    return chunk;
}

bool ZoneDomainExtractor::Adopt(ZoneDomainExtractor& chunk) {
    // The chunk read from the state this one is in, and ended in one that
    // this one can go on from.
    if (!BetweenEntries() || !chunk.BetweenEntries() || m_context != chunk.m_startContext ||
        chunk.m_context != chunk.m_startContext || m_line != chunk.m_startLine)
        return false;
    if (m_group.valid && chunk.m_firstOwnerValid && SameName(m_group.name.wire, chunk.m_firstOwner))
        return false;
    if (!m_repeats.Adopt(chunk.m_repeats)) return false;
    m_line = chunk.m_line;
    m_group = chunk.m_group;
    const ZoneReport& more = chunk.m_report;
    m_report.LinesSkipped += more.LinesSkipped;
    m_report.NamesSkipped += more.NamesSkipped;
    m_report.TopLevelDelegations += more.TopLevelDelegations;
    for (const std::uint64_t line : more.OpenEntryLines) {
        if (m_report.OpenEntryLines.size() < kMaxReportedOpenEntries)
            m_report.OpenEntryLines.push_back(line);
    }
    m_report.OpenEntries += more.OpenEntries;
    return true;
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
    if (m_depth > 0) EndOpenEntry();
    if (!m_haveOrigin && !m_haveZone) throw Error(std::string(kNoOriginMessage));
}

void ZoneDomainExtractor::ProcessLine(const char* begin, const char* end) {
    if (++m_line == 1 && std::string_view(begin, end - begin).starts_with(kByteOrderMark))
        begin += kByteOrderMark.size();
    if (m_depth > 0 && (m_entry.lines >= kMaxEntryLines || StartsNewEntry(begin, end)))
        EndOpenEntry();
    if (m_depth == 0 && m_plainLinePath && ReadPlainLine(begin, end)) return;
    if (m_depth == 0) StartEntry(begin, end);
    ++m_entry.lines;
    Tokenize(begin, end);
    if (m_depth == 0) EndEntry();
}

void ZoneDomainExtractor::OnOverlongLine(char firstByte) {
    ++m_line;
    if (m_depth > 0) {
        // The line belongs to an open entry, which it spoils.
        m_depth = 0;
    } else {
        m_entry = Entry{};
        m_entry.kind = EntryKind::kSkip;
        m_entry.firstLine = m_line;
        const ByteClass first = ClassOf(firstByte);
        // It may have named an owner, which the lines after it refer to.
        if (first != kBlank && first != kComment && firstByte != '$') ForgetOwner();
    }
    ++m_entry.lines;
    m_entry.malformed = true;
    EndEntry();
}

void ZoneDomainExtractor::EndOpenEntry() {
    if (m_report.OpenEntryLines.size() < kMaxReportedOpenEntries)
        m_report.OpenEntryLines.push_back(m_entry.firstLine);
    ++m_report.OpenEntries;
    m_depth = 0;
    m_entry.malformed = true;
    EndEntry();
}

void ZoneDomainExtractor::StartEntry(const char* begin, const char* end) {
    m_entry = Entry{};
    m_entry.firstLine = m_line;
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
        if (m_entry.type == RecordType::kOther && m_entry.rdataTokens > 0) {
            // The rest of a DS or glue record counts for nothing but its
            // parentheses, quotes, comments and escapes.
            while (p < end && ClassOf(*p) <= kBlank) ++p;
            if (p == end) break;
        }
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
                bool dangling = false;
                p = WordEnd(p, end, escaped, dangling);
                if (dangling) m_entry.malformed = true;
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
        if (c == '"') return p;
        if (c == '\\' && p < end) ++p;
    }
    // A quoted string never spans lines: only parentheses continue an entry.
    m_entry.malformed = true;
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
    if (m_group.known && text == m_group.text &&
        (m_group.textContext == 0 || m_group.textContext == m_context)) {
        if (!m_group.valid) m_entry.malformed = true;
        return;
    }
    bool relative = true;
    const bool valid = ParseName(text, m_scratch, relative);
    if (m_isChunk && !m_firstOwnerSeen) {
        m_firstOwnerSeen = true;
        m_firstOwnerValid = valid;
        if (valid) m_firstOwner = m_scratch.wire;
    }
    m_group.text.assign(text);
    m_group.known = true;
    m_group.textContext = valid && !relative ? 0 : m_context;
    if (!valid) {
        m_group.valid = false;
        m_entry.malformed = true;
        return;
    }
    // The same name written another way continues the owner group.
    if (m_group.valid && SameName(m_scratch.wire, m_group.name.wire)) return;
    std::swap(m_group.name, m_scratch);
    m_group.valid = true;
    m_group.done = false;
    m_group.childContext = 0;
}

void ZoneDomainExtractor::ForgetOwner() {
    m_group.known = false;
    m_group.valid = false;
    m_firstOwnerSeen = true;  // what came before the chunk no longer counts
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
    const FieldKind field = ClassifyField(text, entry.sawTtl, entry.sawClass);
    if (entry.NoteField(field)) return;
    if (field == FieldKind::kSoa) {
        entry.type = RecordType::kSoa;
    } else {
        entry.type = RecordType::kOther;
        entry.malformed = true;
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
            if (!m_group.valid) entry.malformed = true;
            EndRecord();
            break;
        case EntryKind::kOwner:
            EndRecord();
            break;
    }
    if (entry.malformed) m_report.LinesSkipped += entry.lines;
}

void ZoneDomainExtractor::EndRecord() {
    Entry& entry = m_entry;
    if (entry.type == RecordType::kNone) entry.malformed = true;
    if (entry.malformed) return;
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
        } else if (!m_haveZone || m_group.name.wire != m_zone.wire) {
            // A zone sent by transfer ends with its SOA again, which
            // changes nothing.
            m_zone = m_group.name;
            m_haveZone = true;
            ++m_context;
        }
    }
}

void ZoneDomainExtractor::OnDelegation() {
    const ZoneName* zone = ZoneOrigin();
    if (!zone) throw Error(std::string(kNoOriginMessage));
    if (m_group.childContext != m_context) {
        m_group.isChild = IsChild(m_group.name.wire, zone->wire);
        m_group.childContext = m_context;
    }
    if (!m_group.isChild || m_group.done) return;
    m_group.done = true;
    if (!m_repeats.IsNew(m_group.name.wire, m_line)) return;
    if (!m_group.name.listable || IsWildcard(m_group.name.wire)) {
        ++m_report.NamesSkipped;
        return;
    }
    if (zone->wire.size() == 1) ++m_report.TopLevelDelegations;
    AppendNameLine(m_group.name.wire, *m_out);
}

bool ZoneDomainExtractor::ParseName(std::string_view text, ZoneName& name, bool& relative) const {
    return ParseZoneName(text, RelativeOrigin(), name, relative);
}

const ZoneName* ZoneDomainExtractor::RelativeOrigin() const {
    if (m_haveOrigin) return &m_origin;
    if (m_haveZone) return &m_zone;
    return nullptr;
}

const ZoneName* ZoneDomainExtractor::ZoneOrigin() const {
    if (m_haveZone) return &m_zone;
    if (m_haveOrigin) return &m_origin;
    return nullptr;
}

}  // namespace corvantis
