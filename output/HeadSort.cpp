/*
 * Hands the radix sort by key heads a tie order that rebuilds whole composite keys only for
 * entries whose heads tie.
 */
#include "output/HeadSort.h"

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
        // The maker is thread_local, so ties sorted on several threads never share one.
        SortKeyMaker& keys = ThreadKeyMaker();
        SortTiesByWholeKeys(begin, end, EntryLine,
                            [&](std::string_view line, std::vector<std::uint8_t>& key) {
                                // With wordsColumn set, the words column is cut off before the key
                                // is made.
                                keys.AppendCompositeKey(KeyText(line, m_wordsColumn), key);
                            });
    }

private:
    bool m_wordsColumn;
};

}  // namespace

void SortIndexes(const std::vector<std::span<HeadItem>>& indexes, int threads, bool wordsColumn) {
    SortByHeads(indexes, threads, WholeKeyOrder(wordsColumn));
}

}  // namespace corvantis
