#pragma once
// Ordering of result lines by the user's locale (from LC_ALL, LC_COLLATE or
// LANG, as Linux programs take it), through ICU collation: letters without
// regard to case, punctuation and symbols before digits, digits before
// letters, hyphen and apostrophe passed over except between lines that are
// otherwise equal ("Gold-Bar.com" before "Go-On.com"). Lines that collate
// equal come out in byte order, so the output is deterministic.
//
// The order is that of a composite sort key per line (SortKeyMaker), so lists
// too large for memory can be sorted in runs and merged: keys made by any
// maker of the same locale, in any thread or process with the same ICU, are
// comparable with each other.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

// The ICU locale name the sort uses, from the environment ("" for root).
std::string CollationLocaleFromEnvironment();

// The locale of every sort that is given none (SortKeyMaker(), SortLines,
// SortLineText): the one set by SetCollationLocale, else the environment's.
std::string DefaultCollationLocale();
// Sets it for the rest of the process (--collation), so that a script gets
// the same lists on every machine; nullopt: the environment's again. Call
// before any sort begins: a thread's key maker keeps the locale it was
// made with.
void SetCollationLocale(std::optional<std::string> locale);
// Whether ICU has a collation of its own for locale or one of its parents,
// or locale is "root" (or ""), the locale-neutral order. ICU sorts a name
// it does not know ("xx", "C") as root without saying so; a script that
// asks for a locale by name is told instead.
bool IsKnownCollationLocale(const std::string& locale);

// Makes the composite sort keys that SortLines orders by. Two lines compare as
// their keys do, bytewise as unsigned bytes (memcmp, or
// std::lexicographical_compare); lines whose keys are equal compare by their
// own bytes. No key is a proper prefix of another, so memcmp over the shorter
// length decides unless the keys are equal.
//
// A key is the ICU sort key (secondary strength, punctuation not ignorable)
// of the line with every '-' and '\'' removed, followed by the ICU sort key of
// the whole line: for ASCII names about twice the line's length plus 6 bytes.
// Keys of ASCII lines are built from a table of per-character weights taken
// from the collator when the first maker of a locale is made, several times
// faster than through ICU (bench_run: BM_SortKeys); they are the very bytes
// ICU gives. The table is used only where it is exact: not where the locale
// has contractions or expansions among ASCII characters (Czech "ch", Danish
// "aa") or settings such as backward secondary weights (Canadian French) or
// numeric ordering, and not if any of a fixed set of probe strings comes out
// different from ICU.
//
// Not thread-safe: make one per thread. Making one opens an ICU collator (a
// few microseconds); the first maker of a locale in the process also builds
// and checks its table (some 15 ms, most of it ICU listing its contractions),
// which later makers share.
class SortKeyMaker {
public:
    enum class Path {
        Fastest,  // the ASCII table where it is exact, ICU for the rest
        IcuOnly,  // every line through ICU, to compare against
    };

    // The collation of the locale from the environment. Throws Error when ICU
    // cannot open it.
    SortKeyMaker();
    // locale is an ICU locale name ("" for root, "de_DE").
    explicit SortKeyMaker(const std::string& locale, Path path = Path::Fastest);
    ~SortKeyMaker();
    SortKeyMaker(const SortKeyMaker&) = delete;
    SortKeyMaker& operator=(const SortKeyMaker&) = delete;
    // A maker moved from may only be destroyed or assigned to.
    SortKeyMaker(SortKeyMaker&&) noexcept;
    SortKeyMaker& operator=(SortKeyMaker&&) noexcept;

    // Appends the composite key of a UTF-8 line to keys; keys grows by the
    // key's size only. Invalid UTF-8 sorts as U+FFFD. Throws Error when ICU
    // fails.
    void AppendCompositeKey(std::string_view utf8Line, std::vector<std::uint8_t>& keys);

    // The first kKeyHeadSize bytes of the composite key, zeros after a
    // shorter key: what AppendCompositeKey would give, made from the first
    // characters only where the table allows. Throws as AppendCompositeKey.
    static constexpr std::size_t kKeyHeadSize = 16;
    void KeyHead(std::string_view utf8Line, std::uint8_t (&head)[kKeyHeadSize]);

    // Whether ASCII lines are keyed from the table rather than through ICU.
    bool UsesAsciiTable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Sorts UTF-8 lines ascending. Throws Error when ICU cannot open a collator.
void SortLines(std::vector<std::string>& lines);

// Sorts the LF-ended lines of text (the last LF may be missing; it is then
// added) into SortLines' order, on up to `threads` threads. Memory: 24
// bytes a line and a second copy of the text while it is written out. Throws
// as SortLines; text is then unchanged.
void SortLineText(std::string& text, int threads);

}  // namespace corvantis
