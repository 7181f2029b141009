#pragma once
// Turns a DNS zone in master-file form (RFC 1035 section 5) into a domain
// list: the owner names of the NS records exactly one label below the zone's
// origin, that is, the zone's delegations, one line each ("example.com.
// 172800 in ns ns1.example.net." gives "example.com\n").
//
// Which records count:
// - The zone's origin is the owner of the last SOA record read; before any
//   SOA, the current $ORIGIN, or before any, the origin given to the
//   constructor (as a server's configuration names a zone). An NS record
//   read while there is none, or a zone that gives none by its end, throws
//   Error(kNoOriginMessage), as does a relative name (or "@") with no
//   origin to complete it.
// - Each delegated name is given once per zone, at its first NS record,
//   written as there without its final dot; names compare ASCII
//   case-insensitively (relative names are completed with the current
//   $ORIGIN, or with none given, the zone's origin). Repeats are told by
//   ZoneRepeats.h, which says what an unsorted zone costs.
// - The apex's own NS records, deeper names, glue, DS and every other type
//   are passed over without a word.
// - An owner that is no plain name is not given but counted (Report().
//   NamesSkipped): a "*" wildcard, or a label holding a byte that no list
//   line can carry (an escaped dot, a blank or a control byte, written as
//   \. or \DDD). Other escapes are decoded, so "ex\097mple" gives "example".
//
// Syntax followed: a UTF-8 byte-order mark opening the zone (dropped);
// $ORIGIN and $TTL; relative names and "@"; a blank first column (the
// previous owner again); ";" comments; parentheses that continue an entry
// over several lines; quoted strings with "\" escapes; TTL (digits, or BIND
// units such as 1h30m) and class (IN, CH, HS, CS, CLASSnnn) in either order;
// types in any case and as TYPEnnn; RFC 3597 generic rdata (\# ...).
//
// Malformed entries are skipped, and Report().LinesSkipped counts their
// lines: a record without a type, or whose type field is no type mnemonic
// (starts with a digit, holds a dot, quoted, a second class); an NS record
// without exactly one name or an SOA record without its seven fields; a
// blank owner with no valid owner before it; an owner that is no valid name
// (empty label, label over 63 or name over 255 bytes, bad escape, quoted); a
// ")" without "("; a quote not closed on its line (a quoted string never
// spans lines); $ORIGIN or $TTL without exactly one valid argument; every
// other "$" directive, $INCLUDE and $GENERATE among them, which are not
// followed; a line longer than kMaxLineLength. A record of an unknown type
// is not malformed.
//
// An entry left open by "(" ends, malformed, where the zone plainly goes on
// with new entries: at a line that starts in column 1 with an owner and then
// a TTL, class or common type (or with "$"), after kMaxEntryLines lines, or
// at the end of the zone. Report() names the lines where such entries
// opened, and every delegation after them is found.
//
// A registry zone can be read on several threads: once the zone has an
// origin, a reader may hand its text on in chunks cut before a line that
// starts with an owner. Each chunk is read by
// an extractor of its own made by ChunkExtractor, and the zone's extractor
// then takes that one's end state (Adopt) wherever the result is exactly
// what reading the chunk in order would have given: the chunk began and
// ended between entries, changed no origin, and left the names sorted.
// Otherwise the chunk is fed to the zone's extractor again, in order.
//
// Cost: one pass over the text, sixteen bytes a step for a line of words
// and blanks (a registry's), else a byte-class table; no allocation per
// line once the buffers have grown; a name is decoded only when the owner
// changes. Memory: the unfinished last line between calls, at most
// kMaxLineLength bytes, and the names ZoneRepeats keeps. After any exception
// the extractor is not to be used again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/ZoneRepeats.h"
#include "input/ZoneSyntax.h"

namespace corvantis {

// What reading a zone found beside its delegations, for the user.
struct ZoneReport {
    std::uint64_t LinesSkipped = 0;
    std::uint64_t NamesSkipped = 0;
    // Delegations given while the zone was the root: top-level domains,
    // which have no dot.
    std::uint64_t TopLevelDelegations = 0;
    // The lines where the first kMaxReportedOpenEntries entries left open
    // by "(" began, and how many there were in all.
    std::vector<std::uint64_t> OpenEntryLines;
    std::uint64_t OpenEntries = 0;
    // See ZoneRepeats::UncertainFrom.
    std::optional<std::uint64_t> RepeatsUncertainFrom;

    bool operator==(const ZoneReport&) const = default;
};

class ZoneDomainExtractor {
public:
    static constexpr std::string_view kNoOriginMessage = corvantis::kNoOriginMessage;
    // Far above any real record (the longest rdata written as \DDD escapes
    // is some 260 KB) and small enough to hold: a longer line is skipped as
    // malformed instead of kept, so input without line ends cannot fill
    // memory.
    static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;
    // Lines an entry opened by "(" may span: real ones (an SOA, a DNSKEY
    // in base64) take a dozen.
    static constexpr std::uint64_t kMaxEntryLines = 1000;
    static constexpr std::size_t kMaxReportedOpenEntries = 10;

    // origin: the zone's name as its server's configuration gives it, used
    // until the zone gives its own; empty for none. Throws Error when it is
    // no valid name.
    // rememberedWhileSorted: see ZoneRepeats (tests give fewer).
    explicit ZoneDomainExtractor(
        std::string_view origin = {},
        std::size_t rememberedWhileSorted = ZoneRepeats::kRememberedWhileSorted);

    // Reads the next bytes of the zone (any split of it gives the same
    // output), appending one line per delegation found to out.
    void Feed(std::string_view input, std::string& out);
    // Called once at the end of the zone: reads its last line, ends an entry
    // left open and throws when the zone had no origin at all.
    void Finish(std::string& out);

    ZoneReport Report() const;

    // The common record line (words and blanks only: no quote, escape,
    // parenthesis, comment or "$") is read by a path of its own that
    // decides it with a few checks; off, every line takes the full
    // tokenizer. The result is the same either way: tests and fuzz targets
    // compare the two. Chunk extractors inherit the setting.
    void SetPlainLinePath(bool enabled) { m_plainLinePath = enabled; }
    // Lines begun so far.
    std::uint64_t LinesBegun() const { return m_line; }

    // Whether the zone may be read on in chunks from the next line end: it
    // has an origin, its names are sorted so far, and no entry is open
    // across lines.
    bool MayReadInChunks() const;
    // Whether chunk extractors must keep their names for Adopt (the zone
    // still keeps its own).
    bool ChunksKeepNames() const { return !m_repeats.Forgot(); }
    // Whether the zone's names went out of order, so that no chunk can ever
    // be adopted again.
    bool RemembersEveryName() const { return m_repeats.RemembersEveryName(); }
    // Whether the text fed so far ends at a line end, with no entry open.
    bool BetweenEntries() const { return m_carry.empty() && !m_discarding && m_depth == 0; }
    // An extractor for a chunk of this zone whose first line follows
    // linesBefore lines: this one's origins, no owner yet, no names.
    ZoneDomainExtractor ChunkExtractor(std::uint64_t linesBefore, bool keepNames) const;
    // Takes the state of chunk, made by ChunkExtractor of an extractor in
    // this one's state and fed the text that follows what this one was fed
    // (Finish included when that is the zone's end), when its result is the
    // one this extractor would have given (the names chunk keeps are moved
    // here); false, changing neither, when the chunk must be fed here
    // instead.
    bool Adopt(ZoneDomainExtractor& chunk);
    // Origin changes so far: equal in two extractors that read their names
    // with the same origins.
    std::uint64_t Context() const { return m_context; }
    std::uint64_t SkippedLines() const { return m_report.LinesSkipped; }
    std::uint64_t SkippedNames() const { return m_report.NamesSkipped; }

private:
    enum class EntryKind : std::uint8_t {
        kBlankOwner,  // starts with a blank: a record of the previous owner
        kOwner,       // starts with the owner name
        kDirective,   // starts with "$"
        kSkip,        // malformed from its start; read only to find its end
    };
    enum class RecordType : std::uint8_t { kNone, kNs, kSoa, kOther };
    enum class Directive : std::uint8_t { kOrigin, kTtl };

    // What is known of the entry being read; reset when one starts.
    struct Entry {
        EntryKind kind = EntryKind::kBlankOwner;
        Directive directive = Directive::kOrigin;
        RecordType type = RecordType::kNone;
        bool malformed = false;
        bool sawTtl = false;
        bool sawClass = false;
        bool genericRdata = false;
        std::uint64_t tokens = 0;  // owner or directive name included
        std::uint64_t rdataTokens = 0;
        std::uint64_t firstLine = 0;
        std::uint64_t lines = 0;

        // Notes a field before the type: a TTL, a class, or the type when it
        // is NS or another valid one. False, noting nothing, for the kinds
        // each reader settles its own way (SOA, and a field that is none).
        bool NoteField(FieldKind field) {
            switch (field) {
                case FieldKind::kTtl:
                    sawTtl = true;
                    return true;
                case FieldKind::kClass:
                    sawClass = true;
                    return true;
                case FieldKind::kNs:
                    type = RecordType::kNs;
                    return true;
                case FieldKind::kOther:
                    type = RecordType::kOther;
                    return true;
                case FieldKind::kSoa:
                case FieldKind::kInvalid:
                    break;
            }
            return false;
        }
    };

    void ProcessLine(const char* begin, const char* end);
    // Reads a line of words and blanks that holds a whole record and starts
    // no open entry, as Tokenize would; false, changing nothing, for any
    // other line.
    bool ReadPlainLine(const char* begin, const char* end);
    void OnOverlongLine(char firstByte);
    void EndOpenEntry();
    void StartEntry(const char* begin, const char* end);
    void Tokenize(const char* p, const char* end);
    const char* ScanQuoted(const char* p, const char* end);
    void OnToken(std::string_view text, bool quoted, bool escaped);
    void OnOwner(std::string_view text, bool quoted);
    void OnDirectiveToken(std::uint64_t index, std::string_view text, bool quoted);
    void OnField(std::string_view text, bool quoted, bool escaped);
    void EndEntry();
    void EndRecord();
    void OnDelegation();
    void ForgetOwner();

    bool ParseName(std::string_view text, ZoneName& name, bool& relative) const;
    // The origin relative names are completed with, and the zone's; null
    // when there is none yet.
    const ZoneName* RelativeOrigin() const;
    const ZoneName* ZoneOrigin() const;

    std::string* m_out = nullptr;  // the caller's output during Feed and Finish
    std::string m_carry;           // the unfinished last line
    bool m_discarding = false;     // inside a line longer than kMaxLineLength
    char m_discardedFirstByte = 0;
    std::uint64_t m_line = 0;  // lines begun
    bool m_plainLinePath = true;

    Entry m_entry;
    int m_depth = 0;  // open parentheses

    // Origins; m_context counts their changes so that cached facts derived
    // from them can tell when they are stale.
    ZoneName m_origin;  // from $ORIGIN, or the one given
    ZoneName m_zone;    // the SOA owner
    ZoneName m_pendingOrigin;
    bool m_haveOrigin = false;
    bool m_haveZone = false;
    std::uint64_t m_context = 1;
    // A chunk extractor's state at its start, and its first owner: if that
    // is the name of the owner before the chunk written otherwise, reading
    // in order goes on with that owner's group as first written.
    std::uint64_t m_startContext = 0;
    std::uint64_t m_startLine = 0;
    bool m_isChunk = false;
    bool m_firstOwnerSeen = false;
    bool m_firstOwnerValid = false;
    std::string m_firstOwner;

    // The current owner, with its text as written so that the next record
    // of the same owner (its owner group) costs a comparison. All that one
    // line hands the next of the owner: Adopt takes a chunk's whole.
    struct OwnerGroup {
        ZoneName name;
        std::string text;
        std::uint64_t textContext = 0;   // 0: the text needs no origin
        bool known = false;              // text holds the last owner written
        bool valid = false;              // name holds it decoded
        bool done = false;               // the group's delegation is decided
        std::uint64_t childContext = 0;  // isChild holds for this context
        bool isChild = false;
    };
    OwnerGroup m_group;
    ZoneName m_scratch;

    ZoneRepeats m_repeats;
    ZoneReport m_report;
};

}  // namespace corvantis
