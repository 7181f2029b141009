// The path of the common record line, kept apart from the tokenizer it
// stands in for: "example.com. 172800 IN NS ns1.example.net." and its like,
// with neither quotes nor escapes, parentheses, comments nor "$". A zone of
// a registry is almost all such lines, and Tokenize's byte-by-byte dispatch
// is most of what they cost: here one vector pass marks the line's blanks
// and the fields are cut from those bits.
//
// The line is read in full before anything changes, so that any doubt
// hands it back to Tokenize untouched; what it then sets is what Tokenize
// would have set for EndEntry to read.

#include "input/ZoneDomainExtractor.h"

namespace corvantis {

bool ZoneDomainExtractor::ReadPlainLine(const char* begin, const char* end) {
    const std::string_view line(begin, static_cast<std::size_t>(end - begin));
    if (line.empty() || line[0] == '$') return false;
    LineBlanks blanks;
    if (!ScanPlainLine(line, blanks)) return false;
    const std::size_t known = blanks.known;
    // Past the bytes the bits tell of, nothing is sure.
    const auto unsure = [&](std::size_t at) { return at == known && known < line.size(); };

    Entry entry;
    entry.firstLine = m_line;
    entry.lines = 1;
    std::size_t at = 0;
    std::string_view owner;
    if (blanks.Find(0, true) == 0) {
        entry.kind = EntryKind::kBlankOwner;
    } else {
        at = blanks.Find(0, true);
        if (at == known) return false;  // an owner alone, or unsure
        owner = line.substr(0, at);
        entry.kind = EntryKind::kOwner;
        entry.tokens = 1;
    }

    // The fields up to the type; a line without one is malformed, which
    // Tokenize tells.
    while (entry.type == RecordType::kNone) {
        const std::size_t start = blanks.Find(at, false);
        if (start == known) return false;
        at = blanks.Find(start, true);
        if (unsure(at)) return false;
        ++entry.tokens;
        switch (ClassifyField(line.substr(start, at - start), entry.sawTtl, entry.sawClass)) {
            case FieldKind::kTtl:
                entry.sawTtl = true;
                break;
            case FieldKind::kClass:
                entry.sawClass = true;
                break;
            case FieldKind::kNs:
                entry.type = RecordType::kNs;
                break;
            case FieldKind::kOther:
                entry.type = RecordType::kOther;
                break;
            case FieldKind::kSoa:  // seven fields to count, once a zone
            case FieldKind::kInvalid:
                return false;
        }
    }

    if (entry.type == RecordType::kNs) {
        // Exactly one name, then nothing but blanks to the line's end.
        const std::size_t start = blanks.Find(at, false);
        if (start == known) return false;
        const std::size_t nameEnd = blanks.Find(start, true);
        if (blanks.Find(nameEnd, false) != line.size()) return false;
        entry.rdataTokens = 1;
        ++entry.tokens;
    }
    // The rest of any other record counts for nothing, and holds no
    // syntax byte.

    m_entry = entry;
    if (entry.kind == EntryKind::kOwner) OnOwner(owner, false);
    EndEntry();
    return true;
}

}  // namespace corvantis
