// The progress line's choices and texts, without a terminal: where it is
// drawn, and what it says at a given moment.

#include <gtest/gtest.h>

#include "cli/Progress.h"

namespace corvantis {
namespace {

// With Auto, the line is drawn only on a non-dumb standard error terminal, and not when records
// share that terminal unless they go into a folder. On always draws, falling back to Plain without
// a usable terminal. Off never draws.
TEST(ProgressLine, DrawnOnlyWhereItCannotMixWithTheOutput) {
    using R = ProgressRequest;
    using S = ProgressStyle;
    const ProgressStreams terminal{.StderrTerminal = true};
    const ProgressStreams sameTerminal{.StderrTerminal = true, .StdoutSameTerminal = true};
    const ProgressStreams dumb{.StderrTerminal = true, .DumbTerminal = true};
    const ProgressStreams noTerminal{};
    const struct {
        const char* what;
        R request;
        ProgressStreams streams;
        bool directoryMode;
        S style;
    } cases[] = {
        {"standard error a terminal, output elsewhere", R::Auto, terminal, false, S::Terminal},
        {"output on the same terminal", R::Auto, sameTerminal, false, S::Off},
        {"the same terminal, but lists into a folder", R::Auto, sameTerminal, true, S::Terminal},
        {"a dumb terminal", R::Auto, dumb, false, S::Off},
        {"no terminal", R::Auto, noTerminal, true, S::Off},
        {"forced over the output", R::On, sameTerminal, false, S::Terminal},
        {"forced on a dumb terminal: no escape sequences", R::On, dumb, false, S::Plain},
        {"forced into a file", R::On, noTerminal, false, S::Plain},
        {"refused", R::Off, terminal, true, S::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseProgressStyle(c.request, c.streams, c.directoryMode), c.style);
    }
}

// Worked cases. 20 of 100 MiB in 3 s leaves 80 MiB at about 6.7 MiB/s, so 12 s left. 3 of 4 GiB in
// an hour leaves 1 GiB at 3 GiB/h, so 20:00 left. Sorting 1,000 of 4,000 lines in 2 s leaves 3,000
// at 500 lines/s, so 6 s left.
TEST(ProgressLine, SaysHowFarHowFastAndHowLong) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // Rates are domains divided by seconds: 4,000 / 0.1 = 40,000, and a pipe's 1,234,567 / 2 =
    // 617,283.5, shown as 617,284. The percentage of 0.2 of 5.7 MiB, 3.5%, shows as 3%. Zero of
    // zero lines counts as 100% and gives no time left.
    const struct {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"the first moment: no estimate yet",
         ReadingProgressText(kMiB / 5, 57 * kMiB / 10, 4'000, 0.1),
         "reading: 0.2 of 5.7 MiB (3%), 40,000 domains/s, 0:00 elapsed"},
        {"a fifth of the file in 3 s: 12 s left",
         ReadingProgressText(20 * kMiB, 100 * kMiB, 5'400'000, 3),
         "reading: 20.0 of 100.0 MiB (20%), 1,800,000 domains/s, 0:03 elapsed, 0:12 left"},
        {"gigabytes, and an hour",
         ReadingProgressText(3 * 1024 * kMiB, 4 * 1024 * kMiB, 36'000'000'000, 3'600),
         "reading: 3.0 of 4.0 GiB (75%), 10,000,000 domains/s, 1:00:00 elapsed, 20:00 left"},
        {"a pipe: domains read instead of a share",
         ReadingProgressText(50 * kMiB, std::nullopt, 1'234'567, 2),
         "reading: 1,234,567 domains, 617,284 domains/s, 0:02 elapsed"},
        {"nothing read yet", ReadingProgressText(0, 10 * kMiB, 0, 0),
         "reading: 0.0 of 10.0 MiB (0%), 0 domains/s, 0:00 elapsed"},
        {"a later phase", PhaseProgressText("sorting", 1'000, 4'000, 2),
         "sorting: 1,000 of 4,000 lines (25%), 0:06 left"},
        {"a phase with nothing to do", PhaseProgressText("writing", 0, 0, 5),
         "writing: 0 of 0 lines (100%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, c.expected);
    }
}

}  // namespace
}  // namespace corvantis
