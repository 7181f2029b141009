/*
 * Builds and compares the whole sort keys of result lines. KeyText drops the words column,
 * KeyedLine::Make rebuilds a key into its reused vector, and CompareKeyed orders by key bytes,
 * then by line bytes.
 */
#include "output/LineKeys.h"

#include <algorithm>
#include <cstring>

#include "output/SortedLists.h"

namespace corvantis {
namespace {

int CompareBytes(const void* a, std::size_t aSize, const void* b, std::size_t bSize) {
    if (const int order = std::memcmp(a, b, std::min(aSize, bSize)); order != 0) return order;
    // On an equal common prefix the shorter sorts first, so "ab" comes before "abc".
    if (aSize != bSize) return aSize < bSize ? -1 : 1;
    return 0;
}

}  // namespace

std::string_view KeyText(std::string_view line, bool wordsColumn) {
    // find gives npos when the mark is absent, and substr(0, npos) keeps the whole line.
    return wordsColumn ? line.substr(0, line.find(kWordsColumnMark)) : line;
}

SortKeyMaker& ThreadKeyMaker() {
    // One maker per thread, reused across calls, so making keys needs no locking.
    thread_local SortKeyMaker keys;
    return keys;
}

void KeyedLine::Make(SortKeyMaker& keys, std::string_view text, bool wordsColumn) {
    key.clear();
    keys.AppendCompositeKey(KeyText(text, wordsColumn), key);
    line = text;
}

int CompareKeyed(const KeyedView& a, const KeyedView& b) {
    if (const int order = CompareBytes(a.key, a.keySize, b.key, b.keySize); order != 0)
        return order;
    return CompareBytes(a.line.data(), a.line.size(), b.line.data(), b.line.size());
}

}  // namespace corvantis
