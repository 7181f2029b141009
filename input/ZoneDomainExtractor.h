#pragma once
// Turns a DNS zone in master-file form (RFC 1035 section 5) into a domain
// list: the owner names of the NS records exactly one label below the zone's
// origin, that is, the zone's delegations, one line each ("example.com.
// 172800 in ns ns1.example.net." gives "example.com\n").
//
// Which records count:
// - The zone's origin is the owner of the last SOA record read; before any
//   SOA, the current $ORIGIN. An NS record read while there is neither, or a
//   zone that gives neither by its end, throws Error(kNoOriginMessage), as
//   does a relative name (or "@") with no $ORIGIN and no SOA before it.
// - A name is emitted once per run of consecutive records of that owner, at
//   the run's first NS record, written as in the zone without its final dot
//   (names compare ASCII case-insensitively; relative names are completed
//   with the current $ORIGIN, or with no $ORIGIN given, the zone's origin).
// - The apex's own NS records, deeper names, glue, DS and every other type
//   are passed over without a word.
// - An owner whose label holds a byte that no list line can carry (an
//   escaped dot, a blank or a control byte, written as \. or \DDD) is no
//   plain domain: it is not emitted but counted by SkippedNames(). Other
//   escapes are decoded, so "ex\097mple" gives "example".
//
// Syntax followed: $ORIGIN and $TTL; relative names and "@"; a blank first
// column (the previous owner again); ";" comments; parentheses that continue
// an entry over several lines; quoted strings with "\" escapes, which may
// also run over line ends; TTL (digits, or BIND units such as 1h30m) and
// class (IN, CH, HS, CS, CLASSnnn) in either order; types in any case and as
// TYPEnnn; RFC 3597 generic rdata (\# ...).
//
// Malformed entries are skipped and counted by SkippedLines(), one per
// logical entry (a directive or record with all the lines its parentheses or
// quotes join): a record without a type, or whose type field is no type
// mnemonic (starts with a digit, holds a dot, quoted, a second class); an NS
// record without exactly one name or an SOA record without its seven fields;
// a blank owner with no valid owner before it; an owner that is no valid name
// (empty label, label over 63 or name over 255 bytes, bad escape, quoted); a
// ")" without "(" or a "(" or quote still open at the end of input; $ORIGIN
// or $TTL without exactly one valid argument; every other "$" directive,
// $INCLUDE and $GENERATE among them, which are not followed; a line longer
// than kMaxLineLength. A record of an unknown type is not malformed.
//
// Cost: one pass over the text with a byte-class table, no allocation per
// line once the buffers have grown; a name is decoded only when the owner
// changes. Memory: the unfinished last line between calls, at most
// kMaxLineLength bytes. After any exception the extractor is not to be used
// again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantis {

class ZoneDomainExtractor {
public:
    static constexpr std::string_view kNoOriginMessage =
        "Zone has no origin: no SOA record and no $ORIGIN";
    // Far above any real record (the longest rdata written as \DDD escapes
    // is some 260 KB) and small enough to hold: a longer line is skipped as
    // malformed instead of kept, so input without line ends cannot fill
    // memory.
    static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

    ZoneDomainExtractor();

    // Reads the next bytes of the zone (any split of it gives the same
    // output), appending one line per delegation found to out.
    void Feed(std::string_view input, std::string& out);
    // Called once at the end of the zone: reads its last line, counts an entry
    // left open and throws when the zone had no origin at all.
    void Finish(std::string& out);

    std::uint64_t SkippedLines() const { return m_skippedEntries; }
    std::uint64_t SkippedNames() const { return m_skippedNames; }

private:
    // A domain name in DNS wire form: length-prefixed labels ending with the
    // empty root label, at most 255 bytes; listable when every label byte
    // can stand in a list line.
    struct Name {
        std::string wire;
        bool listable = true;
    };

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
    };

    void ProcessLine(const char* begin, const char* end);
    void OnOverlongLine(char firstByte);
    void StartEntry(const char* begin, const char* end);
    void Tokenize(const char* p, const char* end);
    const char* ScanQuoted(const char* p, const char* end);
    void OnToken(std::string_view text, bool quoted, bool escaped);
    void OnOwner(std::string_view text, bool quoted);
    void OnDirectiveToken(std::uint64_t index, std::string_view text, bool quoted);
    void OnField(std::string_view text, bool quoted, bool escaped);
    void EndEntry();
    void OnDelegation();
    void ForgetOwner();

    // Decodes text into name; false when it is no valid name. relative tells
    // whether an origin completed it. Throws when a relative name has no
    // origin to complete it.
    bool ParseName(std::string_view text, Name& name, bool& relative) const;
    const Name& RelativeOrigin() const;
    const Name& ZoneOrigin() const;

    std::string* m_out = nullptr;  // the caller's output during Feed and Finish
    std::string m_carry;           // the unfinished last line
    bool m_discarding = false;     // inside a line longer than kMaxLineLength
    char m_discardedFirstByte = 0;

    Entry m_entry;
    int m_depth = 0;  // open parentheses
    bool m_quoteOpen = false;

    // Origins; m_context counts their changes so that cached facts derived
    // from them can tell when they are stale.
    Name m_origin;  // from $ORIGIN
    Name m_zone;    // the SOA owner
    Name m_pendingOrigin;
    bool m_haveOrigin = false;
    bool m_haveZone = false;
    std::uint64_t m_context = 1;

    // The current owner, with its text as written so that the next record
    // of the same owner costs a comparison.
    Name m_owner;
    Name m_scratch;
    std::string m_ownerText;
    std::uint64_t m_ownerTextContext = 0;  // 0: the text needs no origin
    bool m_ownerKnown = false;             // m_ownerText holds the last owner written
    bool m_ownerValid = false;             // m_owner holds it decoded
    bool m_runEmitted = false;             // the owner's run has had its line
    std::uint64_t m_childContext = 0;      // m_isChild holds for this context
    bool m_isChild = false;

    std::uint64_t m_skippedEntries = 0;
    std::uint64_t m_skippedNames = 0;
};

}  // namespace corvantis
