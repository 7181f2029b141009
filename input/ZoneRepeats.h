#pragma once
// Tells, for each delegated name of a zone in the order read, whether it is
// new to the zone, so that a name is counted once however often and in
// whatever case its NS records come (owner groups broken by glue, "alpha"
// and "Alpha").
//
// Registry zones come sorted by owner, where a repeat can only follow its
// twin: the last name is all that is needed. So the filter compares each
// name with the last one always, and keeps the names seen only while that
// may be needed:
// - from the start, up to kRememberedWhileSorted names, appended to
//   blocks of up to kNameBlock bytes, so that a small zone is exact
//   whenever its disorder shows;
// - once a sorted zone has passed that many, it forgets them (memory flat
//   from there on however long the zone is);
// - as soon as the names go out of order (neither in canonical DNS order
//   nor in the text order of "sort"), it puts the names kept into a hash
//   set and remembers every name from then on.
// The one case it cannot be sure of: a zone sorted for more than
// kRememberedWhileSorted names that then goes out of order. A name of the
// forgotten part given again after that is counted again; UncertainFrom()
// says from which line, so that the caller can say so.
//
// Cost: a lower-cased copy and two comparisons a name, and while sorted an
// append of some 20 bytes; once out of order, a hash set lookup and some
// 60 bytes a name.
//
// A sorted zone can be read in chunks on several threads: each chunk's
// names go through a filter of their own (ForChunk), and the zone's filter
// then takes the chunk's as a whole (Adopt) when the zone stays sorted
// across it, which makes every one of its names new; the names the zone
// still keeps come with the chunk, its blocks taken over as they are: a
// thousand small zones keep all their names, and copying them from chunk
// to zone, or growing one buffer, would move each several times.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corvantis {

class ZoneRepeats {
public:
    // Some 16 MB of names: far beyond a hand-kept zone, far below a registry's.
    static constexpr std::size_t kRememberedWhileSorted = std::size_t{1} << 18;
    // Names kept while sorted are appended to blocks of up to this many
    // bytes (a name longer than that has one of its own).
    static constexpr std::size_t kNameBlock = std::size_t{64} << 10;

    // rememberedWhileSorted: the names kept while sorted (kRememberedWhileSorted;
    // tests give fewer).
    explicit ZoneRepeats(std::size_t rememberedWhileSorted = kRememberedWhileSorted)
        : m_rememberedWhileSorted(rememberedWhileSorted) {}

    // A filter for one chunk of a zone: it notes the chunk's first name, and
    // keeps every name only with keepNames (for a zone that has not yet
    // forgotten its sorted names).
    static ZoneRepeats ForChunk(bool keepNames);

    // Whether wire (a name in wire form) is new; line is where it stands.
    bool IsNew(std::string_view wire, std::uint64_t line);

    // Whether the names so far were too many to keep while sorted.
    bool Forgot() const { return m_forgot; }
    // Whether every name is kept from now on: then no chunk can be adopted.
    bool RemembersEveryName() const { return m_remembering; }

    // Takes the names of a chunk read after these through ForChunk, when
    // they leave the zone sorted, the names chunk keeps moved here; false,
    // changing neither, when they do not (or one is the last name here
    // again), and the chunk must be read again through this filter.
    bool Adopt(ZoneRepeats& chunk);

    // The line at which the names went out of order after the earlier ones
    // had been forgotten; nullopt while every answer is exact.
    std::optional<std::uint64_t> UncertainFrom() const { return m_uncertainFrom; }

private:
    bool Sorted() const { return m_canonicalOrder || m_textOrder; }
    // The order broke at `line`: from now on every name is kept in m_seen.
    void StartRemembering(std::uint64_t line);
    // Keeps m_last among the sorted names.
    void KeepSorted();
    // Past the names kept while sorted, keeps none.
    void ForgetIfTooMany();

    std::size_t m_rememberedWhileSorted;
    std::string m_key;    // the name in lower case
    std::string m_first;  // the key of the first name, for Adopt
    std::string m_last;   // the key of the name before
    bool m_haveLast = false;
    bool m_canonicalOrder = true;  // every name so far came after the one before
    bool m_textOrder = true;
    bool m_remembering = false;  // m_seen holds every name since the start or since m_uncertainFrom
    bool m_forgot = false;       // the sorted names were too many to keep
    // While sorted and not forgotten: the names so far, one after another,
    // in blocks that are only appended to.
    std::vector<std::string> m_sortedNames;
    std::size_t m_sortedCount = 0;
    std::unordered_set<std::string> m_seen;
    std::optional<std::uint64_t> m_uncertainFrom;
};

// The order of two wire names (lower case) in RFC 4034's canonical order
// (labels compared from the root) and in the order of their text (labels
// from the left, a dot after each).
bool CanonicalLess(std::string_view a, std::string_view b);
bool TextLess(std::string_view a, std::string_view b);

}  // namespace corvantis
