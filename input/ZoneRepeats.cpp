#include "input/ZoneRepeats.h"

#include <algorithm>
#include <array>

#include "base/Ascii.h"

namespace corvantis {
namespace {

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
    const LabelOffsets la = Labels(a);
    const LabelOffsets lb = Labels(b);
    for (std::size_t i = 0; i < la.count && i < lb.count; ++i) {
        const std::string_view x = Label(a, la.at[la.count - 1 - i]);
        const std::string_view y = Label(b, lb.at[lb.count - 1 - i]);
        if (x != y) {
            return std::lexicographical_compare(
                x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
                    return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
                });
        }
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

bool ZoneRepeats::IsNew(std::string_view wire, std::uint64_t line) {
    m_key.assign(wire);
    for (char& c : m_key) c = AsciiToLower(c);  // length bytes are below 'A'
    if (m_haveLast) {
        if (m_key == m_last) return false;
        if (m_canonicalOrder && !CanonicalLess(m_last, m_key)) m_canonicalOrder = false;
        if (m_textOrder && !TextLess(m_last, m_key)) m_textOrder = false;
        if (!Sorted() && !m_remembering) {
            m_remembering = true;
            m_seen.insert(m_last);
            if (m_forgot && !m_uncertainFrom) m_uncertainFrom = line;
        }
    }
    m_last.swap(m_key);
    m_haveLast = true;
    if (!m_remembering) return true;
    if (!m_seen.insert(m_last).second) return false;
    if (Sorted() && m_seen.size() > kRememberedWhileSorted) {
        m_seen = {};
        m_remembering = false;
        m_forgot = true;
    }
    return true;
}

}  // namespace corvantis
