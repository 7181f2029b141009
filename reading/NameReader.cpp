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
    std::vector<std::int64_t> ends;     // ends[i]: the end after bytes i-3..i-1
    std::vector<std::int64_t> best;     // best[i]: the least cost of bytes 0..i-1
    std::vector<std::uint32_t> starts;  // starts[i]: where the last token of that reading starts
    std::vector<std::uint32_t> cuts;
    struct Hit {
        std::uint32_t Start;
        std::uint32_t Length;
        std::uint64_t State;  // then its cost, or kNoWord
    };
    std::vector<Hit> hits;
};

constexpr std::uint64_t kNoWord = ~std::uint64_t{0};

// m_heads: a cell for each start of up to three ASCII letters, 1 to 26
// each, 0 after the start's last.
constexpr std::size_t kHeadCells = 27 * 27 * 27;
constexpr int LetterCode(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 1 : 0; }

// Marks word's first three bytes in heads, when they are ASCII letters: a
// word of up to three letters with its cost (the first marked keeps its
// own), a longer one as going on past them.
void MarkHead(std::vector<NameReader::Head>& heads, std::string_view word, std::uint16_t cost) {
    std::size_t cell = 0;
    std::size_t scale = 27 * 27;
    for (std::size_t depth = 0; depth < 3 && depth < word.size(); ++depth, scale /= 27) {
        const int code = LetterCode(static_cast<unsigned char>(word[depth]));
        if (code == 0) return;
        cell += static_cast<std::size_t>(code) * scale;
        NameReader::Head& head = heads[cell];
        if (word.size() > depth + 1) {
            head.GoesOn = true;
        } else if (!head.IsWord) {
            head.IsWord = true;
            head.Cost = cost;
        }
    }
}

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

}  // namespace

NameReader::NameReader(const ReadingModel& model,
                       std::span<const TStringHashTrie* const> dictionaries)
    : m_model(model) {
    const WordCosts& words = model.Words();
    m_filter.assign(words.Blocks().begin(), words.Blocks().end());
    m_heads.assign(kHeadCells, Head{});
    for (const WordCostEntry& entry : words.Slots()) {
        if (entry.Length != 0)
            MarkHead(m_heads, words.Text().substr(entry.TextOffset, entry.Length), entry.Cost);
    }
    struct Context {
        const WordCosts& known;
        std::vector<std::uint64_t>& filter;
        std::vector<Head>& heads;
        WordCostsBuilder builder;
        std::uint16_t cost;
    } context{words,
              m_filter,
              m_heads,
              {},
              static_cast<std::uint16_t>(std::min(model.Search().UserWord, 65535))};
    for (const TStringHashTrie* dictionary : dictionaries) {
        if (!dictionary) continue;
        dictionary->ForEachKey(
            [](void* opaque, std::string_view key) {
                auto& c = *static_cast<Context*>(opaque);
                const std::string word = ModelWord(key);
                if (word.empty() || c.known.Find(WordState(word), word)) return;
                MarkWord(c.filter, word);
                MarkHead(c.heads, word, c.cost);
                c.builder.Add(word, c.cost);
            },
            &context);
    }
    m_known = WordCosts(m_filter, words.Slots(), words.Text());
    if (context.builder.Size() == 0) return;
    // The table alone: the words are in m_filter already.
    m_userBuilt = context.builder.Build(1);
    m_user = WordCosts(m_userBuilt.Blocks, m_userBuilt.Slots, m_userBuilt.Text);
    for (const WordCostEntry& entry : m_userBuilt.Slots) m_userWordCount += entry.Length != 0;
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
            bool upper = c != static_cast<unsigned char>(namePart[i]);
            for (; end < namePart.size(); ++end) {
                const auto b = static_cast<unsigned char>(namePart[end]);
                if (!IsLetter(Lower(b))) break;
                upper |= b >= 'A' && b <= 'Z';
            }
            // A name part comes lower-cased from its line as a rule: only
            // one that does not is copied.
            std::string_view run = namePart.substr(i, end - i);
            if (upper) {
                lowered.clear();
                for (const char b : run)
                    lowered += static_cast<char>(Lower(static_cast<unsigned char>(b)));
                run = lowered;
            }
            // A run may open with a stray continuation byte (a cut sequence):
            // the run is read from there all the same.
            ReadRun(run, out, first);
        }
        i = end;
    }
}

void NameReader::ReadRun(std::string_view run, std::string& out, bool& first) const {
    // Nearly every run is ASCII, and then every position is a cut: the
    // search is compiled for that case without the check.
    const bool ascii = std::all_of(run.begin(), run.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        ReadRunOf<true>(run, out, first);
    } else {
        ReadRunOf<false>(run, out, first);
    }
}

template <bool kAscii>
void NameReader::ReadRunOf(std::string_view run, std::string& out, bool& first) const {
    Scratch& s = ThreadScratch();
    const std::size_t n = run.size();
    const std::uint8_t* const cells = m_model.Characters().data();
    // In hundredths, as every other cost.
    const auto table = [cells](std::size_t cell) -> std::int64_t { return cells[cell] * 10; };
    const SearchSettings& settings = m_model.Search();
    const WordCosts& known = m_known;
    const bool hasUser = !m_user.Empty();

    s.classes.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        s.classes[k] = CharacterClass(static_cast<unsigned char>(run[k]));
    const int* cls = s.classes.data();
    // The price of a byte after the three before it is the same for every
    // token that holds all four, so it is looked up once a position.
    s.sums.resize(n + 1);
    s.ends.resize(n + 1);
    for (std::size_t k = 0; k <= std::min<std::size_t>(n, 3); ++k) s.sums[k] = 0;
    for (std::size_t k = 3; k < n; ++k)
        s.sums[k + 1] =
            s.sums[k] + table(CharacterCell(cls[k - 3], cls[k - 2], cls[k - 1], cls[k]));
    for (std::size_t k = 3; k <= n; ++k)
        s.ends[k] = table(CharacterCell(cls[k - 3], cls[k - 2], cls[k - 1], 0));

    s.best.assign(n + 1, kUnreached);
    s.starts.resize(n + 1);  // each set where its best is
    s.best[0] = 0;
    const auto isCut = [&](std::size_t k) {
        return kAscii || k == 0 || k == n || !IsContinuation(static_cast<unsigned char>(run[k]));
    };
    const std::int64_t every = settings.EveryToken;
    const std::int64_t oneByte = every + settings.OneByteToken;
    const std::int64_t twoBytes = every + settings.TwoByteToken;
    const auto shortCost = [&](std::size_t length) -> std::int64_t {
        return length > 2 ? every : length == 1 ? oneByte : twoBytes;
    };
    const auto relax = [&](std::size_t from, std::size_t to, std::int64_t cost) {
        const std::int64_t total = s.best[from] + cost;
        if (total < s.best[to]) {
            s.best[to] = total;
            s.starts[to] = static_cast<std::uint32_t>(from);
        }
    };

    const std::int64_t unknown = settings.UnknownToken + settings.EveryToken;
    // The whole run as one token: a reading to beat from the start, so that
    // tokens that cannot beat it are not priced at all.
    if (n <= kMaxUnknownBytes && n >= 3) {
        relax(0, n,
              unknown + table(CharacterCell(0, 0, 0, cls[0])) +
                  table(CharacterCell(0, 0, cls[0], cls[1])) +
                  table(CharacterCell(0, cls[0], cls[1], cls[2])) + s.sums[n] + s.ends[n]);
    }
    // The known words of the run, found before the search: every walk
    // first, asking the memory for each word's slot as the walk finds it,
    // so that the table's cache misses overlap rather than follow one
    // another.
    s.hits.clear();
    for (std::size_t j = 0; j < n; ++j) {
        if (!isCut(j)) continue;
        const std::size_t walkEnd = std::min(n, j + kMaxWordBytes);
        // The first three letters through the table of heads (their words
        // are priced in the search below), the rest through the filter.
        WordCosts::State state = WordCosts::kStart;
        std::size_t k = j;
        std::size_t head = 0;
        bool goesOn = true;
        for (std::size_t scale = 27 * 27; k < walkEnd && scale != 0; scale /= 27) {
            const auto byte = static_cast<unsigned char>(run[k]);
            const int code = LetterCode(byte);
            if (code == 0) break;
            head += static_cast<std::size_t>(code) * scale;
            state = WordCosts::Step(state, byte);
            ++k;
            if (!m_heads[head].GoesOn) {
                goesOn = false;
                break;
            }
        }
        if (!goesOn) continue;
        for (; k < walkEnd; ++k) {
            state = WordCosts::Step(state, static_cast<unsigned char>(run[k]));
            const WordCosts::Probe probe = known.ProbeState(state);
            if (probe.MayEnd && isCut(k + 1)) {
                known.Prefetch(state);
                s.hits.push_back(
                    {static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(k + 1 - j), state});
            }
            if (!probe.MayGoOn) break;
        }
    }
    for (Scratch::Hit& hit : s.hits) {
        const std::string_view word = run.substr(hit.Start, hit.Length);
        const WordCostEntry* entry = known.Find(hit.State, word);
        if (!entry && hasUser) entry = m_user.Find(hit.State, word);
        hit.State = entry ? entry->Cost + shortCost(hit.Length) : kNoWord;
    }

    const Scratch::Hit* hit = s.hits.data();
    const Scratch::Hit* const hitsEnd = hit + s.hits.size();
    for (std::size_t j = 0; j < n; ++j) {
        const Scratch::Hit* const firstHit = hit;
        while (hit != hitsEnd && hit->Start == j) ++hit;
        const std::int64_t from = s.best[j];
        // A reading through j costs more than one found already: no token
        // from j can be part of the cheapest (every cost is at least 0).
        if (from == kUnreached || from > s.best[n] || !isCut(j)) continue;
        // The words of up to three letters from j, from the table of heads.
        std::size_t head = 0;
        for (std::size_t length = 1, scale = 27 * 27; length <= 3 && j + length <= n;
             ++length, scale /= 27) {
            const int code = LetterCode(static_cast<unsigned char>(run[j + length - 1]));
            if (code == 0) break;
            head += static_cast<std::size_t>(code) * scale;
            const Head& cell = m_heads[head];
            if (cell.IsWord && isCut(j + length))
                relax(j, j + length, cell.Cost + shortCost(length));
            if (!cell.GoesOn) break;
        }
        for (const Scratch::Hit* h = firstHit; h != hit; ++h) {
            if (h->State != kNoWord) relax(j, j + h->Length, static_cast<std::int64_t>(h->State));
        }
        // Any token, priced by the character model (a known word takes the
        // lower of its two prices): the first three bytes after the token's
        // edge, then the bytes that have three of the token's own before
        // them, then its end.
        const int c0 = cls[j];
        const std::int64_t head0 = unknown + table(CharacterCell(0, 0, 0, c0));
        if (isCut(j + 1))
            relax(j, j + 1, head0 + settings.OneByteToken + table(CharacterCell(0, 0, c0, 0)));
        if (j + 2 > n) continue;
        const int c1 = cls[j + 1];
        const std::int64_t head1 = head0 + table(CharacterCell(0, 0, c0, c1));
        if (isCut(j + 2))
            relax(j, j + 2, head1 + settings.TwoByteToken + table(CharacterCell(0, c0, c1, 0)));
        if (j + 3 > n) continue;
        // From here the price grows with every byte: once it passes the
        // cheapest reading found, no longer token can be part of it.
        const std::int64_t base =
            from + head1 + table(CharacterCell(0, c0, c1, cls[j + 2])) - s.sums[j + 3];
        const std::size_t last = std::min(n, j + kMaxUnknownBytes);
        for (std::size_t i = j + 3; i <= last; ++i) {
            const std::int64_t partial = base + s.sums[i];
            if (partial > s.best[n]) break;
            const std::int64_t total = partial + s.ends[i];
            if (total < s.best[i] && isCut(i)) {
                s.best[i] = total;
                s.starts[i] = static_cast<std::uint32_t>(j);
            }
        }
    }

    s.cuts.clear();
    // The end unreached (only past a stretch of stray continuation bytes
    // longer than any token): the run stands whole.
    if (s.best[n] == kUnreached) s.starts[n] = 0;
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
