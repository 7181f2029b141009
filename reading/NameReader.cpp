#include "reading/NameReader.h"

#include <algorithm>
#include <limits>

#include "reading/ModelBuilder.h"

namespace corvantis {
namespace {

// No token that no list holds is longer: a DNS label has at most 63 bytes,
// so every real name's brand fits whole.
constexpr std::size_t kMaxUnknownBytes = 64;
constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::max();

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || c >= 0x80; }
constexpr bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
constexpr unsigned char Lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// One thread's scratch space for a run, kept from run to run.
struct Scratch {
    std::string lowered;
    std::vector<int> classes;
    std::vector<std::int64_t> sums;     // sums[k]: the character costs of bytes 3..k-1
    std::vector<std::uint16_t> ends;    // ends[i]: the end after bytes i-3..i-1
    std::vector<std::int64_t> best;     // best[i]: the least cost of bytes 0..i-1
    std::vector<std::uint32_t> starts;  // starts[i]: where the last token of that reading starts
    std::vector<std::uint32_t> cuts;
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

}  // namespace

NameReader::NameReader(const ReadingModel& model,
                       std::span<const TStringHashTrie* const> dictionaries)
    : m_model(model) {
    struct Context {
        const WordCosts& known;
        WordCostsBuilder builder;
        std::uint16_t cost;
    } context{
        model.Words(), {}, static_cast<std::uint16_t>(std::min(model.Search().UserWord, 65535))};
    for (const TStringHashTrie* dictionary : dictionaries) {
        if (!dictionary) continue;
        dictionary->ForEachKey(
            [](void* opaque, std::string_view key) {
                auto& c = *static_cast<Context*>(opaque);
                const std::string word = ModelWord(key);
                if (word.empty() || c.known.Find(WordState(word), word)) return;
                c.builder.Add(word, c.cost);
            },
            &context);
    }
    if (context.builder.Size() == 0) return;
    m_userBuilt = context.builder.Build();
    m_user = WordCosts(m_userBuilt.Blocks, m_userBuilt.Slots, m_userBuilt.Text);
    m_userWordCount = 0;
    for (const WordCostEntry& entry : m_userBuilt.Slots) m_userWordCount += entry.State != 0;
}

void NameReader::AppendReading(std::string_view namePart, std::string& out) const {
    bool first = true;
    std::string& lowered = ThreadScratch().lowered;
    std::size_t i = 0;
    while (i < namePart.size()) {
        const auto c = Lower(static_cast<unsigned char>(namePart[i]));
        std::size_t end = i + 1;
        if (IsDigit(c)) {
            while (end < namePart.size() && IsDigit(static_cast<unsigned char>(namePart[end])))
                ++end;
            if (!first) out += ' ';
            out.append(namePart.substr(i, end - i));
            first = false;
        } else if (IsLetter(c)) {
            while (end < namePart.size() &&
                   IsLetter(Lower(static_cast<unsigned char>(namePart[end]))))
                ++end;
            lowered.clear();
            for (std::size_t k = i; k < end; ++k)
                lowered += static_cast<char>(Lower(static_cast<unsigned char>(namePart[k])));
            // A run may open with a stray continuation byte (a cut sequence):
            // the run is read from there all the same.
            ReadRun(lowered, out, first);
        }
        i = end;
    }
}

void NameReader::ReadRun(std::string_view run, std::string& out, bool& first) const {
    Scratch& s = ThreadScratch();
    const std::size_t n = run.size();
    const std::span<const std::uint16_t> table = m_model.Characters();
    const SearchSettings& settings = m_model.Search();
    const WordCosts& known = m_model.Words();
    const bool hasUser = !m_user.Empty();

    s.classes.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        s.classes[k] = CharacterClass(static_cast<unsigned char>(run[k]));
    const int* cls = s.classes.data();
    // The price of a byte after the three before it is the same for every
    // token that holds all four, so it is looked up once a position.
    s.sums.assign(n + 1, 0);
    s.ends.assign(n + 1, 0);
    for (std::size_t k = 3; k < n; ++k)
        s.sums[k + 1] =
            s.sums[k] + table[CharacterCell(cls[k - 3], cls[k - 2], cls[k - 1], cls[k])];
    for (std::size_t k = 3; k <= n; ++k)
        s.ends[k] = table[CharacterCell(cls[k - 3], cls[k - 2], cls[k - 1], 0)];

    s.best.assign(n + 1, kUnreached);
    s.starts.assign(n + 1, 0);
    s.best[0] = 0;
    const auto isCut = [&](std::size_t k) {
        return k == 0 || k == n || !IsContinuation(static_cast<unsigned char>(run[k]));
    };
    const auto shortCost = [&](std::size_t length) -> std::int64_t {
        return settings.EveryToken + (length == 1   ? settings.OneByteToken
                                      : length == 2 ? settings.TwoByteToken
                                                    : 0);
    };
    const auto relax = [&](std::size_t from, std::size_t to, std::int64_t cost) {
        const std::int64_t total = s.best[from] + cost;
        if (total < s.best[to]) {
            s.best[to] = total;
            s.starts[to] = static_cast<std::uint32_t>(from);
        }
    };

    for (std::size_t j = 0; j < n; ++j) {
        if (s.best[j] == kUnreached || !isCut(j)) continue;
        // Known words from j: which lengths they have, so that no such
        // token is priced as unknown too.
        std::uint64_t knownLengths = 0;
        WordCosts::State state = WordCosts::kStart;
        const std::size_t walkEnd = std::min(n, j + kMaxWordBytes);
        for (std::size_t k = j; k < walkEnd; ++k) {
            const bool modelGoesOn = known.MayGoOn(state);
            if (!modelGoesOn && !(hasUser && m_user.MayGoOn(state))) break;
            state = WordCosts::Step(state, static_cast<unsigned char>(run[k]));
            if (!isCut(k + 1)) continue;
            const bool modelEnds = known.MayEnd(state);
            const bool userEnds = hasUser && m_user.MayEnd(state);
            if (!modelEnds && !userEnds) continue;
            const std::string_view word = run.substr(j, k + 1 - j);
            const WordCostEntry* entry = modelEnds ? known.Find(state, word) : nullptr;
            if (!entry && userEnds) entry = m_user.Find(state, word);
            if (!entry) continue;
            knownLengths |= std::uint64_t{1} << (k - j);
            relax(j, k + 1, entry->Cost + shortCost(k + 1 - j));
        }
        // Tokens no list holds, priced by the character model: the first
        // three bytes after the token's edge, then the bytes that have
        // three of the token's own before them, then its end.
        const std::size_t last = std::min(n, j + kMaxUnknownBytes);
        const int c0 = cls[j];
        const std::int64_t head0 = table[CharacterCell(0, 0, 0, c0)];
        for (std::size_t i = j + 1; i <= last; ++i) {
            const std::size_t length = i - j;
            if (!isCut(i) || (knownLengths >> (length - 1) & 1)) continue;
            std::int64_t chars;
            if (length == 1) {
                chars = head0 + table[CharacterCell(0, 0, c0, 0)];
            } else if (length == 2) {
                chars = head0 + table[CharacterCell(0, 0, c0, cls[j + 1])] +
                        table[CharacterCell(0, c0, cls[j + 1], 0)];
            } else {
                chars = head0 + table[CharacterCell(0, 0, c0, cls[j + 1])] +
                        table[CharacterCell(0, c0, cls[j + 1], cls[j + 2])] +
                        (s.sums[i] - s.sums[j + 3]) + s.ends[i];
            }
            relax(j, i, settings.UnknownToken + chars + shortCost(length));
        }
    }

    s.cuts.clear();
    for (std::size_t i = n; i > 0; i = s.starts[i]) s.cuts.push_back(static_cast<std::uint32_t>(i));
    std::size_t from = 0;
    for (auto it = s.cuts.rbegin(); it != s.cuts.rend(); ++it) {
        if (!first) out += ' ';
        out.append(run.substr(from, *it - from));
        from = *it;
        first = false;
    }
}

}  // namespace corvantis
