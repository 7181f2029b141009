#include "output/HeadSort.h"

#include <algorithm>
#include <numeric>

#include "output/LineArena.h"
#include "output/LineKeys.h"

namespace corvantis {
namespace {

// Entries whose heads are equal, by their whole keys, made on the calling
// thread.
class WholeKeyOrder final : public TieOrder {
public:
    explicit WholeKeyOrder(bool wordsColumn) : m_wordsColumn(wordsColumn) {}

    void SortTies(HeadItem* begin, HeadItem* end) const override {
        const auto n = static_cast<std::size_t>(end - begin);
        // A line that stands many times in a list ties with itself: nothing to order.
        const std::string_view first = EntryLine(*begin);
        if (std::all_of(begin + 1, end, [&](const HeadItem& e) { return EntryLine(e) == first; }))
            return;
        std::vector<KeyedLine> keyed(n);
        SortKeyMaker& keys = ThreadKeyMaker();
        for (std::size_t i = 0; i < n; ++i) keyed[i].Make(keys, EntryLine(begin[i]), m_wordsColumn);
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return CompareKeyed(keyed[a].View(), keyed[b].View()) < 0;
        });
        std::vector<HeadItem> sorted(n);
        for (std::size_t i = 0; i < n; ++i) sorted[i] = begin[order[i]];
        std::copy(sorted.begin(), sorted.end(), begin);
    }

private:
    bool m_wordsColumn;
};

}  // namespace

void SortIndexes(const std::vector<std::span<HeadItem>>& indexes, int threads, bool wordsColumn) {
    SortByHeads(indexes, threads, WholeKeyOrder(wordsColumn));
}

}  // namespace corvantis
