// SortLines and SortLineText: composite keys (Sorting.cpp) ordered by the
// radix sort on their heads (RadixSort.h). SortLines keeps every key, as its
// lines are separate strings anyway; SortLineText keeps only the heads, 24
// bytes a line, and makes whole keys again for the lines whose heads tie, so
// that a text of millions of lines sorts in about its own size again.

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>

#include "base/Threads.h"
#include "classify/RadixSort.h"
#include "classify/Sorting.h"

namespace corvantis {
namespace {

constexpr std::size_t kHeadSize = 16;
// Below this many lines one thread makes every key.
constexpr std::size_t kParallelKeys = std::size_t{1} << 14;

// Where a line's composite key is in the keys of all lines.
struct KeySpan {
    std::size_t offset;
    std::size_t size;
};

// Orders lines whose key heads tie by the rest of their keys, then by their
// own bytes. No key is a proper prefix of another (each holds exactly two
// zero bytes, the terminators of its two parts), so the zero padding of a
// short key's head orders it as the key does.
class KeyRestOrder final : public TieOrder {
public:
    KeyRestOrder(const std::vector<std::uint8_t>& keys, const std::vector<KeySpan>& spans,
                 const std::vector<std::string>& lines)
        : m_keys(keys.data()), m_spans(spans), m_lines(lines) {}

    void SortTies(HeadItem* begin, HeadItem* end) const override {
        std::sort(begin, end, [this](const HeadItem& a, const HeadItem& b) {
            const KeySpan& x = m_spans[a.payload];
            const KeySpan& y = m_spans[b.payload];
            const std::size_t common = std::min(x.size, y.size);
            if (common > kHeadSize) {
                const int order = std::memcmp(m_keys + x.offset + kHeadSize,
                                              m_keys + y.offset + kHeadSize, common - kHeadSize);
                if (order != 0) return order < 0;
            }
            if (x.size != y.size) return x.size < y.size;
            return m_lines[a.payload] < m_lines[b.payload];
        });
    }

private:
    const std::uint8_t* m_keys;
    const std::vector<KeySpan>& m_spans;
    const std::vector<std::string>& m_lines;
};

// The calling thread's key maker for locale, made again when the locale
// differs from the last call's.
SortKeyMaker& ThreadKeyMaker(const std::string& locale) {
    thread_local std::string made;
    thread_local std::optional<SortKeyMaker> keys;
    if (!keys || made != locale) {
        keys.emplace(locale);
        made = locale;
    }
    return *keys;
}

// The lines of a text, each an item whose payload is where it starts.
class TextLines {
public:
    explicit TextLines(std::string_view text) : m_text(text) {}

    std::string_view Line(std::uint64_t start) const {
        const std::size_t end = m_text.find('\n', start);
        return m_text.substr(start, (end == std::string_view::npos ? m_text.size() : end) - start);
    }

private:
    std::string_view m_text;
};

// Lines of a text whose heads tie, by their whole keys made again, then by
// their bytes.
class TextTieOrder final : public TieOrder {
public:
    TextTieOrder(const TextLines& lines, const std::string& locale)
        : m_lines(lines), m_locale(locale) {}

    void SortTies(HeadItem* begin, HeadItem* end) const override {
        SortKeyMaker& keys = ThreadKeyMaker(m_locale);
        SortTiesByWholeKeys(
            begin, end, [this](const HeadItem& item) { return m_lines.Line(item.payload); },
            [&](std::string_view line, std::vector<std::uint8_t>& key) {
                keys.AppendCompositeKey(line, key);
            });
    }

private:
    const TextLines& m_lines;
    const std::string& m_locale;
};

}  // namespace

void SortLines(std::vector<std::string>& lines) {
    if (lines.size() < 2) return;
    SortKeyMaker keyMaker;

    std::size_t textSize = 0;
    for (const std::string& line : lines) textSize += line.size();
    std::vector<std::uint8_t> keys;
    // A key takes about two bytes a character and its level separators.
    keys.reserve(2 * textSize + 8 * lines.size());
    std::vector<KeySpan> spans;
    spans.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::size_t offset = keys.size();
        keyMaker.AppendCompositeKey(line, keys);
        spans.push_back({offset, keys.size() - offset});
    }
    std::vector<HeadItem> items(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        items[i] = {KeyHead(keys.data() + spans[i].offset, spans[i].size), i};
    SortByHeads(items, KeyRestOrder(keys, spans, lines));

    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    for (const HeadItem& item : items) sorted.push_back(std::move(lines[item.payload]));
    lines.swap(sorted);
}

void SortLineText(std::string& text, int threads) {
    if (text.empty()) return;
    const std::string locale = DefaultCollationLocale();
    ThreadKeyMaker(locale);  // an unknown locale throws here, before any thread
    const std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                              (text.back() == '\n' ? 0 : 1);
    std::vector<HeadItem> items;
    items.reserve(count);
    for (std::size_t start = 0; start < text.size();) {
        items.push_back({{}, start});
        const std::size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    const TextLines lines(text);
    // The keys' heads, in parts of equal line counts on the threads.
    const int parts = items.size() < kParallelKeys ? 1 : std::max(1, threads);
    RunOnThreads(parts, [&](int p) {
        SortKeyMaker& keys = ThreadKeyMaker(locale);
        std::vector<std::uint8_t> key;
        const std::size_t first = items.size() * static_cast<std::size_t>(p) / parts;
        const std::size_t last = items.size() * static_cast<std::size_t>(p + 1) / parts;
        for (std::size_t i = first; i < last; ++i) {
            key.clear();
            keys.AppendCompositeKey(lines.Line(items[i].payload), key);
            items[i].head = KeyHead(key.data(), key.size());
        }
    });
    SortByHeads({std::span<HeadItem>(items)}, threads, TextTieOrder(lines, locale));

    // Lines this many ahead are fetched while one is copied: after the sort
    // they are read in no order the processor could guess.
    constexpr std::size_t kPrefetchDistance = 16;
    std::string sorted;
    sorted.reserve(text.size() + 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i + kPrefetchDistance < items.size())
            __builtin_prefetch(text.data() + items[i + kPrefetchDistance].payload);
        sorted += lines.Line(items[i].payload);
        sorted += '\n';
    }
    text.swap(sorted);
}

}  // namespace corvantis
