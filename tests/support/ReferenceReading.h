#pragma once
// The reading of a name read literally, for tests and fuzz targets to hold
// NameReader to: the same cuts, and for each run of letters the cheapest
// reading by a plain search that prices every token from scratch, byte by
// byte, with no filter, no pruning and no batching. Among readings of equal
// cost, the one whose last token starts first wins, then the same for the
// rest (each position keeps the first start, counting up, that reaches its
// least cost). Slow (n^2 lookups a run) and plain on purpose.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "reading/ModelBuilder.h"
#include "reading/ReadingModel.h"
#include "reading/WordCosts.h"

namespace corvantis::reference {

class ReferenceReader {
public:
    // userWords: the words of the user's wordlists, as the dictionaries hold
    // them.
    ReferenceReader(const ReadingModel& model, const std::vector<std::string>& userWords)
        : m_model(model) {
        for (const std::string& word : userWords) {
            const std::string taken = ModelWord(word);
            if (!taken.empty() && taken.size() <= kMaxWordBytes) m_user.insert(taken);
        }
    }

    std::string Read(std::string_view name) const {
        std::string out;
        std::size_t i = 0;
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        const auto letter = [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b >= 'a' && b <= 'z') || b >= 0x80;
        };
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        while (i < name.size()) {
            const char c = lower(name[i]);
            std::size_t end = i + 1;
            if (digit(c)) {
                while (end < name.size() && digit(name[end])) ++end;
                Append(out, std::string(name.substr(i, end - i)));
            } else if (letter(c)) {
                while (end < name.size() && letter(lower(name[end]))) ++end;
                std::string run;
                for (std::size_t k = i; k < end; ++k) run += lower(name[k]);
                for (const std::string& token : ReadRun(run)) Append(out, token);
            }
            i = end;
        }
        return out;
    }

private:
    static void Append(std::string& out, const std::string& token) {
        if (!out.empty()) out += ' ';
        out += token;
    }

    std::int64_t Cell(int a, int b, int c, int d) const {
        return std::int64_t{m_model.Characters()[CharacterCell(a, b, c, d)]} * 10;
    }

    // The character price of a token: each byte after the three before it,
    // the token's edge standing in for bytes before its start, then its end.
    std::int64_t CharacterPrice(std::string_view token) const {
        std::vector<int> classes(3, 0);
        for (const char c : token) classes.push_back(CharacterClass(static_cast<unsigned char>(c)));
        classes.push_back(0);
        std::int64_t price = 0;
        for (std::size_t k = 3; k < classes.size(); ++k) {
            const int last = k + 1 == classes.size() ? 0 : classes[k];
            // The end is priced after the token's last three bytes, edges
            // standing in when it is shorter.
            price += Cell(classes[k - 3], classes[k - 2], classes[k - 1], last);
        }
        return price;
    }

    std::int64_t KnownCost(std::string_view token) const {
        if (token.size() > kMaxWordBytes) return -1;
        if (const WordCostEntry* entry = m_model.Words().Find(WordState(token), token))
            return entry->Cost;
        if (m_user.contains(std::string(token)))
            return std::min(m_model.Search().UserWord, std::int32_t{65535});
        return -1;
    }

    std::vector<std::string> ReadRun(const std::string& run) const {
        const SearchSettings& settings = m_model.Search();
        const std::size_t n = run.size();
        const auto cut = [&](std::size_t k) {
            return k == 0 || k == n || (static_cast<unsigned char>(run[k]) & 0xC0) != 0x80;
        };
        constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
        std::vector<std::int64_t> best(n + 1, kNone);
        std::vector<std::size_t> start(n + 1, 0);
        best[0] = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            if (!cut(i)) continue;
            for (std::size_t j = 0; j < i; ++j) {
                if (best[j] == kNone || !cut(j)) continue;
                const std::string_view token = std::string_view(run).substr(j, i - j);
                std::int64_t cost = kNone;
                if (token.size() <= 64) cost = settings.UnknownToken + CharacterPrice(token);
                const std::int64_t known = KnownCost(token);
                if (known >= 0) cost = std::min(cost, known);
                if (cost == kNone) continue;
                cost += settings.EveryToken;
                if (token.size() == 1) cost += settings.OneByteToken;
                if (token.size() == 2) cost += settings.TwoByteToken;
                if (best[j] + cost < best[i]) {
                    best[i] = best[j] + cost;
                    start[i] = j;
                }
            }
        }
        std::vector<std::string> tokens;
        if (best[n] == kNone) return {run};
        for (std::size_t i = n; i > 0; i = start[i])
            tokens.push_back(run.substr(start[i], i - start[i]));
        std::reverse(tokens.begin(), tokens.end());
        return tokens;
    }

    const ReadingModel& m_model;
    std::set<std::string> m_user;
};

}  // namespace corvantis::reference
