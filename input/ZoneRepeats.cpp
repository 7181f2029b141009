#include "input/ZoneRepeats.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include "base/Ascii.h"

namespace corvantis {
namespace {

// The first block of names a filter keeps, in bytes.
constexpr std::size_t kFirstNameBlock = 4096;

// The offsets of a wire name's labels, root label excluded; at most 127.
struct LabelOffsets {
    std::array<std::uint8_t, 128> at{};
    std::size_t count = 0;
};

LabelOffsets Labels(std::string_view wire) {
    LabelOffsets labels;
    for (std::size_t i = 0; i < wire.size() && wire[i] != 0;
         i += 1 + static_cast<unsigned char>(wire[i])) {
        labels.at[labels.count++] = static_cast<std::uint8_t>(i);
    }
    return labels;
}

std::string_view Label(std::string_view wire, std::size_t at) {
    return wire.substr(at + 1, static_cast<unsigned char>(wire[at]));
}

}  // namespace

bool CanonicalLess(std::string_view a, std::string_view b) {
    // Most often two children of one zone: only their first labels differ.
    const std::size_t firstA = 1 + static_cast<unsigned char>(a[0]);
    const std::size_t firstB = 1 + static_cast<unsigned char>(b[0]);
    if (a[0] != 0 && b[0] != 0 && a.substr(firstA) == b.substr(firstB)) {
        const std::string_view x = a.substr(1, firstA - 1);
        const std::string_view y = b.substr(1, firstB - 1);
        return x < y;  // char_traits<char> compares bytes as unsigned char
    }
    const LabelOffsets la = Labels(a);
    const LabelOffsets lb = Labels(b);
    for (std::size_t i = 0; i < la.count && i < lb.count; ++i) {
        const std::string_view x = Label(a, la.at[la.count - 1 - i]);
        const std::string_view y = Label(b, lb.at[lb.count - 1 - i]);
        if (x != y) return x < y;
    }
    return la.count < lb.count;
}

bool TextLess(std::string_view a, std::string_view b) {
    // Each length byte stands for the dot before its label: the first is
    // skipped, the others compare as '.'.
    std::size_t i = 1;
    std::size_t j = 1;
    std::size_t nextA = a.empty() ? 0 : 1 + static_cast<unsigned char>(a[0]);
    std::size_t nextB = b.empty() ? 0 : 1 + static_cast<unsigned char>(b[0]);
    for (;; ++i, ++j) {
        if (i >= a.size() || j >= b.size())
            return a.size() - std::min(i, a.size()) < b.size() - std::min(j, b.size());
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[j]);
        if (i == nextA) {
            nextA += 1 + x;
            x = '.';
        }
        if (j == nextB) {
            nextB += 1 + y;
            y = '.';
        }
        if (x != y) return x < y;
    }
}

ZoneRepeats ZoneRepeats::ForChunk(bool keepNames) {
    // A chunk is a few megabytes at most: its names are kept whole.
    ZoneRepeats chunk(keepNames ? std::numeric_limits<std::size_t>::max() : 0);
    chunk.m_forgot = !keepNames;
    return chunk;
}

bool ZoneRepeats::IsNew(std::string_view wire, std::uint64_t line) {
    m_key.assign(wire);
    for (char& c : m_key) c = AsciiToLower(c);  // length bytes are below 'A'
    if (!m_haveLast) m_first = m_key;
    if (m_haveLast) {
        if (m_key == m_last) return false;
        if (m_canonicalOrder && !CanonicalLess(m_last, m_key)) m_canonicalOrder = false;
        if (m_textOrder && !TextLess(m_last, m_key)) m_textOrder = false;
        if (!Sorted() && !m_remembering) StartRemembering(line);
    }
    m_last.swap(m_key);
    m_haveLast = true;
    if (m_remembering) return m_seen.insert(m_last).second;
    // Sorted so far: no name can come again but the last, and the names are
    // only kept, cheaply, in case the order breaks before the limit.
    if (!m_forgot) {
        KeepSorted();
        ++m_sortedCount;
        ForgetIfTooMany();
    }
    return true;
}

void ZoneRepeats::KeepSorted() {
    if (m_sortedNames.empty() ||
        m_sortedNames.back().capacity() - m_sortedNames.back().size() < m_last.size()) {
        // Small at first, for the zones and chunks of a few names.
        const std::size_t size = m_sortedNames.empty()
                                     ? kFirstNameBlock
                                     : std::min(kNameBlock, 2 * m_sortedNames.back().capacity());
        m_sortedNames.emplace_back().reserve(std::max(size, m_last.size()));
    }
    m_sortedNames.back() += m_last;
}

void ZoneRepeats::ForgetIfTooMany() {
    if (m_sortedCount <= m_rememberedWhileSorted) return;
    m_sortedNames = std::vector<std::string>();
    m_forgot = true;
}

bool ZoneRepeats::Adopt(ZoneRepeats& chunk) {
    if (!chunk.m_haveLast) return true;
    // Names this filter still keeps must come with the chunk.
    if (m_remembering || chunk.m_remembering || (!m_forgot && chunk.m_forgot)) return false;
    bool canonical = chunk.m_canonicalOrder;
    bool text = chunk.m_textOrder;
    if (m_haveLast) {
        // Strictly after the last name: so also never the last name again.
        canonical = canonical && m_canonicalOrder && CanonicalLess(m_last, chunk.m_first);
        text = text && m_textOrder && TextLess(m_last, chunk.m_first);
    }
    if (!canonical && !text) return false;
    m_canonicalOrder = canonical;
    m_textOrder = text;
    m_last = chunk.m_last;
    m_haveLast = true;
    if (!m_forgot) {
        // As IsNew keeps them, name by name: past the limit, none.
        m_sortedNames.insert(m_sortedNames.end(),
                             std::make_move_iterator(chunk.m_sortedNames.begin()),
                             std::make_move_iterator(chunk.m_sortedNames.end()));
        chunk.m_sortedNames.clear();
        m_sortedCount += chunk.m_sortedCount;
        ForgetIfTooMany();
    }
    return true;
}

void ZoneRepeats::StartRemembering(std::uint64_t line) {
    m_remembering = true;
    // Each key is a wire name, ended by its root label's zero byte.
    for (const std::string& block : m_sortedNames) {
        for (std::size_t at = 0; at < block.size();) {
            const std::size_t end = block.find('\0', at) + 1;
            m_seen.emplace(block, at, end - at);
            at = end;
        }
    }
    m_sortedNames = std::vector<std::string>();
    m_seen.insert(m_last);
    if (m_forgot) m_uncertainFrom = line;
}

}  // namespace corvantis
