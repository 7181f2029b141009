// Design note. A group is sorted byte by byte of the head: counted into 256
// buckets, each item swapped straight into its bucket (in place), then each
// bucket sorted from the next byte on. The largest bucket goes on in the
// loop rather than by recursion, so the stack holds at most log2(n) levels.
// A group that has shared all sixteen bytes goes to TieOrder; a group below
// kRadixMinimum items goes to std::sort on the heads, whose runs of equal
// heads then go to TieOrder.
//
// On threads: a queue of work, largest first. Work larger than a fair share
// of the whole is split by its next byte on whichever thread takes it, and
// its buckets go back into the queue for any thread; smaller work is sorted
// whole.

#include "classify/RadixSort.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <queue>

#include "base/Threads.h"

namespace corvantis {
namespace {

constexpr int kHeadBytes = 16;
// Below this many items std::sort beats another pass over 256 buckets.
constexpr std::size_t kRadixMinimum = 64;
// Below this many items in all, one thread sorts everything.
constexpr std::size_t kParallelMinimum = std::size_t{1} << 15;

int HeadByte(const HeadItem& item, int byte) {
    return static_cast<int>((item.head[byte / 8] >> (56 - 8 * (byte % 8))) & 0xFF);
}

// Groups [begin, end) by head byte `byte`; starts[b] .. starts[b + 1] is
// group b afterwards.
void GroupByByte(HeadItem* begin, HeadItem* end, int byte, std::array<std::size_t, 257>& starts) {
    std::array<std::size_t, 256> counts{};
    for (const HeadItem* item = begin; item != end; ++item) ++counts[HeadByte(*item, byte)];
    starts[0] = 0;
    for (int b = 0; b < 256; ++b) starts[b + 1] = starts[b] + counts[b];
    std::array<std::size_t, 256> next;
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    for (int b = 0; b < 256; ++b) {
        while (next[b] < starts[b + 1]) {
            HeadItem& item = begin[next[b]];
            const int home = HeadByte(item, byte);
            if (home == b) {
                ++next[b];
            } else {
                std::swap(item, begin[next[home]++]);
            }
        }
    }
}

// By heads, then each run of equal heads by the ties' order.
void SortSmall(HeadItem* begin, HeadItem* end, const TieOrder& ties) {
    std::sort(begin, end, [](const HeadItem& a, const HeadItem& b) { return a.head < b.head; });
    for (HeadItem* run = begin; run != end;) {
        HeadItem* runEnd = run + 1;
        while (runEnd != end && runEnd->head == run->head) ++runEnd;
        if (runEnd - run > 1) ties.SortTies(run, runEnd);
        run = runEnd;
    }
}

// REQUIRES: the items share their head bytes before `byte`.
void RadixSort(HeadItem* begin, HeadItem* end, int byte, const TieOrder& ties) {
    for (;;) {
        const auto n = static_cast<std::size_t>(end - begin);
        if (n < 2) return;
        if (n < kRadixMinimum) {
            SortSmall(begin, end, ties);
            return;
        }
        if (byte == kHeadBytes) {
            ties.SortTies(begin, end);
            return;
        }
        std::array<std::size_t, 257> starts;
        GroupByByte(begin, end, byte, starts);
        int largest = 0;
        for (int b = 1; b < 256; ++b) {
            if (starts[b + 1] - starts[b] > starts[largest + 1] - starts[largest]) largest = b;
        }
        for (int b = 0; b < 256; ++b) {
            if (b != largest && starts[b + 1] - starts[b] > 1)
                RadixSort(begin + starts[b], begin + starts[b + 1], byte + 1, ties);
        }
        end = begin + starts[largest + 1];
        begin += starts[largest];
        ++byte;
    }
}

// A range still to sort, from a head byte on.
struct Work {
    HeadItem* begin;
    HeadItem* end;
    int byte;
    std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
};

}  // namespace

std::array<std::uint64_t, 2> KeyHead(const std::uint8_t* key, std::size_t size) {
    std::array<std::uint64_t, 2> head{};
    for (int i = 0; i < kHeadBytes; ++i) {
        const std::uint64_t byte = static_cast<std::size_t>(i) < size ? key[i] : 0;
        head[i / 8] |= byte << (56 - 8 * (i % 8));
    }
    return head;
}

void SortByHeads(std::span<HeadItem> items, const TieOrder& ties) {
    RadixSort(items.data(), items.data() + items.size(), 0, ties);
}

void SortByHeads(const std::vector<std::span<HeadItem>>& ranges, int threads,
                 const TieOrder& ties) {
    std::size_t total = 0;
    for (const std::span<HeadItem>& range : ranges) total += range.size();
    if (threads <= 1 || total < kParallelMinimum) {
        for (const std::span<HeadItem>& range : ranges) SortByHeads(range, ties);
        return;
    }
    const std::size_t share =
        std::max(kParallelMinimum, total / (4 * static_cast<std::size_t>(threads)));
    const auto smaller = [](const Work& a, const Work& b) { return a.Size() < b.Size(); };
    std::priority_queue<Work, std::vector<Work>, decltype(smaller)> queue(smaller);
    for (const std::span<HeadItem>& range : ranges)
        queue.push({range.data(), range.data() + range.size(), 0});
    std::mutex mutex;
    std::condition_variable more;
    int busy = 0;  // threads splitting work, whose groups may yet come
    RunOnThreads(threads, [&](int) {
        for (;;) {
            Work work{};
            {
                std::unique_lock lock(mutex);
                more.wait(lock, [&] { return !queue.empty() || busy == 0; });
                if (queue.empty()) return;
                work = queue.top();
                queue.pop();
                if (work.Size() <= share || work.byte == kHeadBytes) {
                    lock.unlock();
                    RadixSort(work.begin, work.end, work.byte, ties);
                    continue;
                }
                ++busy;
            }
            std::array<std::size_t, 257> starts;
            GroupByByte(work.begin, work.end, work.byte, starts);
            {
                const std::lock_guard lock(mutex);
                for (int b = 0; b < 256; ++b) {
                    if (starts[b + 1] - starts[b] > 1)
                        queue.push(
                            {work.begin + starts[b], work.begin + starts[b + 1], work.byte + 1});
                }
                --busy;
            }
            more.notify_all();
        }
    });
}

}  // namespace corvantis
