#pragma once
// The in-memory sort of directory mode's lists: their indexes sorted by the
// key heads (classify/RadixSort.h), lines whose heads tie by their whole
// keys, made again for those lines alone, then by their bytes. Within
// output/ only.
//
// Cost: the radix sort's passes over the index; a key made for each line of
// a tie (most domain lines differ within their heads). Runs on `threads`.
// Failure: Error when ICU fails; the indexes are then in some order.

#include <span>
#include <vector>

#include "classify/RadixSort.h"

namespace corvantis {

// Sorts each index (an index of LineArena) on its own. wordsColumn: the
// lines may hold a words column after kWordsColumnMark.
void SortIndexes(const std::vector<std::span<HeadItem>>& indexes, int threads, bool wordsColumn);

}  // namespace corvantis
