// Input that arrives gzip-compressed, and DNS zone master files (--zone):
// decompressed and parsed as they stream, with any number of jobs, in both
// modes.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/GzipMember.h"

namespace corvantis::test {
namespace {

// Mixes "\n", "\r\n" and a bare "\r" as line ends, plus one line that is no domain and gives no
// output line.
constexpr std::string_view kList = "nowhere.com\nblue-sky.com\r\nsky.net\rnot a domain\n";
constexpr std::string_view kListOutput =
    "TwoWord\tNoWhere.com\nTwoWordHyphen\tBlue-Sky.com\nOneWord\tSky.net\n";

class CompressedAndZoneInputTest : public CliTest {
protected:
    // Appends the jobs option, then names the input either as standard input or as a file
    // argument; Args puts the fixture wordlist arguments in front.
    RunResult Run(std::vector<std::string> args, const std::filesystem::path& input, bool fromStdin,
                  const char* jobs) {
        args.insert(args.end(), {"--jobs", jobs});
        RunOptions options;
        if (fromStdin) {
            options.Stdin = input;
        } else {
            args.push_back(input.string());
        }
        return RunProgram(Args(args), options);
    }
};

// Each case runs four times, from a file and from standard input with 1 and 2 jobs, and must give
// the same output every time.
TEST_F(CompressedAndZoneInputTest, GzipInputIsDecompressedAsItIsRead) {
    const std::string member = GzipMember(kList);
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"one member", member, std::string(kListOutput)},
        {"two members, as cat a.gz b.gz", member + GzipMember("deal.com\n"),
         std::string(kListOutput) + "OneWord\tDeal.com\n"},
        {"an empty member", GzipMember(""), ""},
        // Only a file that starts with the magic bytes is decompressed.
        {"not gzip", std::string(kList), std::string(kListOutput)},
        {"a lone first magic byte", "\x1f", ""},
    };
    const std::filesystem::path input = m_temp / "list.gz";
    for (const auto& c : cases) {
        WriteFile(input, c.bytes);
        for (const bool fromStdin : {false, true}) {
            for (const char* jobs : {"1", "2"}) {
                SCOPED_TRACE(std::string(c.what) + (fromStdin ? ", standard input" : ", file") +
                             ", jobs " + jobs);
                const RunResult run = Run({}, input, fromStdin, jobs);
                EXPECT_EQ(run.ExitCode, 0) << run.Err;
                EXPECT_EQ(run.Out, c.expected);
            }
        }
    }
}

// The first name is 200,000 characters long, so the damage below falls well inside the compressed
// stream.
TEST_F(CompressedAndZoneInputTest, CorruptOrTruncatedGzipFailsAndReplacesNoList) {
    const std::string member =
        GzipMember(std::string(200'000, 'x') + ".com\n" + std::string(kList));
    std::string flipped = member;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    std::string badCrc = member;
    // A gzip member ends with the CRC-32 and then the length, 4 bytes each, so size - 6 lies
    // inside the CRC.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
    // A NUL ends a list, but not the check of the stream: stored (level 0),
    // a byte of the list changed to NUL, which only the CRC a block later
    // tells.
    std::string toNul = GzipMember(std::string(kList) + std::string(300'000, 'x') + ".com\n", 0);
    // The offset skips the gzip header and the 5-byte header of a stored block, landing a few
    // bytes into the list's first line.
    toNul[10 + 5 + 3] = '\0';
    const std::string nulThenCut = GzipMember(std::string(kList) + '\0' + "after.com\n");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in the middle", member.substr(0, member.size() / 2)},
        {"cut before the trailer", member.substr(0, member.size() - 4)},
        {"a flipped byte", flipped},
        {"a wrong CRC", badCrc},
        {"garbage after a member", member + "garbage"},
        {"a byte changed to NUL", toNul},
        {"a NUL in the list, the member cut before its trailer",
         nulThenCut.substr(0, nulThenCut.size() - 4)},
    };
    const std::filesystem::path input = m_temp / "list.gz";
    const std::filesystem::path out = m_temp / "lists";
    // Builds lists once from the fixture. Every failing run below, in either mode, must leave
    // two-word.txt exactly as that run wrote it.
    ASSERT_EQ(RunProgram(Args({"--output-dir", out.string(), FixturePath("domains.txt").string()}))
                  .ExitCode,
              0);
    const std::string earlier = ReadFile(out / "two-word.txt");
    for (const auto& c : cases) {
        WriteFile(input, c.bytes);
        for (const bool directory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (directory ? ", directory mode" : ", streaming"));
            std::vector<std::string> args;
            if (directory) args = {"--output-dir", out.string()};
            const RunResult run = Run(args, input, false, "2");
            // A bad stream ends the run with exit code 1 and one message naming the file.
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_EQ(run.Err,
                      "corvantis-classify: " + input.string() + ": Invalid compressed data\n");
            EXPECT_EQ(ReadFile(out / "two-word.txt"), earlier);
        }
    }
}

// A registry's zone: tab-separated, fully qualified, with the apex's own
// records, glue, DS, a deeper name, a delegation given again, a wildcard,
// a comment and a malformed line.
constexpr std::string_view kZone =
    "$ORIGIN com.\n"
    "$TTL 86400\n"
    "com.\tIN\tSOA\ta.gtld-servers.net. nstld.verisign-grs.com. (\n"
    "\t\t1700000000 1800 900 604800 86400 )\n"
    "com.\t172800\tin\tns\ta.gtld-servers.net.\n"
    "nowhere.com.\t172800\tin\tns\tns1.nowhere.com.\n"
    "nowhere.com.\t172800\tin\tns\tns2.nowhere.com.\n"
    "nowhere.com.\t86400\tin\tds\t12345 8 2 ABCDEF\n"
    "ns1.nowhere.com.\t172800\tin\ta\t192.0.2.1\n"
    "ns2.nowhere.com.\t172800\tin\taaaa\t2001:db8::1\n"
    "; a comment\n"
    "blue-sky\t172800\tIN\tNS\tns1.example.net.\n"
    "\t\t\t\tNS\tns2.example.net.\n"
    "deep.sky.com.\t172800\tin\tns\tns1.example.net.\n"
    "sky.com.\t172800\tin\n"
    "qqq.com.\t172800\tin\tns\tns1.example.net.\n"
    "*.com.\t172800\tin\tns\tns1.example.net.\n"
    "NoWhere.com.\t172800\tin\tns\tns3.example.net.\n";
// Only names directly under com. count, and the repeated NoWhere delegation appears once. The
// apex, glue, DS records, deeper name, wildcard, comment and malformed line add nothing.
constexpr std::string_view kZoneOutput =
    "TwoWord\tNoWhere.com\nTwoWordHyphen\tBlue-Sky.com\nOther\tqqq.com\n";
// Follows the statistics on standard error in streaming mode; in directory mode it is all that
// standard error holds.
constexpr std::string_view kZoneCounts = "Zone lines skipped: 1\nZone names skipped: 1\n";

// The plain zone is named as a file and the gzip one arrives on standard input, because the last
// argument of Run is input == packed.
TEST_F(CompressedAndZoneInputTest, ZonesGiveTheirDelegationsInBothModesFromPlainOrGzip) {
    const std::filesystem::path plain = m_temp / "com.zone";
    const std::filesystem::path packed = m_temp / "com.zone.gz";
    WriteFile(plain, kZone);
    WriteFile(packed, GzipMember(kZone));
    for (const auto& input : {plain, packed}) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(input.filename().string() + ", jobs " + jobs);
            const RunResult streamed = Run({"--zone"}, input, input == packed, jobs);
            EXPECT_EQ(streamed.ExitCode, 0) << streamed.Err;
            EXPECT_EQ(streamed.Out, kZoneOutput);
            EXPECT_EQ(streamed.Err, Statistics(3, 0, 1, 0, 1, 0, 1) + std::string(kZoneCounts));

            const std::filesystem::path out = m_temp / "lists";
            const RunResult listed =
                Run({"--zone", "--output-dir", out.string()}, input, false, jobs);
            EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
            // In directory mode the statistics go to standard output and the zone counts to
            // standard error.
            EXPECT_EQ(listed.Out, Statistics(3, 0, 1, 0, 1, 0, 1));
            EXPECT_EQ(listed.Err, kZoneCounts);
            EXPECT_EQ(ReadFile(out / "two-word.txt"), "NoWhere.com\n");
            EXPECT_EQ(ReadFile(out / "other.txt"), "qqq.com\n");
        }
    }

    // Without an origin the zone cannot say which names are delegations.
    WriteFile(plain, "nowhere.com.\t172800\tin\tns\tns1.nowhere.com.\n");
    // A zone with neither SOA nor $ORIGIN is refused with exit code 1 and a message pointing to
    // --origin.
    const RunResult noOrigin = Run({"--zone"}, plain, false, "2");
    EXPECT_EQ(noOrigin.ExitCode, 1);
    EXPECT_EQ(noOrigin.Err, "corvantis-classify: " + plain.string() +
                                ": Zone has no origin: neither an SOA record nor a $ORIGIN line "
                                "comes before its names; give it with --origin NAME\n");
}

// What a zone holds that is not counted is said on standard error, after
// the statistics; a plain list that is a zone gets a note and is read on.
TEST_F(CompressedAndZoneInputTest, ZoneNotesSayWhatWasNotCounted) {
    // Each case is run with 1 and 2 jobs and must exit with 0.
    const std::filesystem::path input = m_temp / "example.zone";
    const std::string name = input.string();
    const std::string none = "Zone lines skipped: 0\nZone names skipped: 0\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string zone;
        std::string out;
        std::string err;
    } cases[] = {
        {"a server's zone with --origin",
         {"--zone", "--origin", "com"},
         "@ SOA a. b. 1 2 3 4 5\nsky NS x.\n",
         "OneWord\tSky.com\n",
         Statistics(1, 1, 0, 0, 0, 0, 0) + none},
        {"an unquoted ( and an unclosed quote",
         {"--zone"},
         "\xEF\xBB\xBF$ORIGIN com.\ninfo TXT smiley:-(\nsky NS x.\nq TXT \"open\nnowhere NS x.\n",
         "OneWord\tSky.com\nTwoWord\tNoWhere.com\n",
         Statistics(2, 1, 1, 0, 0, 0, 0) + "corvantis-classify: " + name +
             ": line 2: an entry opened by \"(\" is not closed; skipped up to where the zone goes "
             "on\nZone lines skipped: 2\nZone names skipped: 0\n"},
        {"the root zone",
         {"--zone"},
         ". SOA a. b. 1 2 3 4 5\ncom. NS a.\nnet. NS a.\n",
         "",
         Statistics(0, 0, 0, 0, 0, 0, 0) + "corvantis-classify: " + name +
             ": a root zone: its 2 delegations are top-level domains, which have no dot, so none "
             "is counted\n" +
             none},
        {"a zone read as a list",
         {},
         "$TTL 900\nsky.com. IN NS x.\n",
         "OneWord\tSky.com. in ns x.\n",
         Statistics(1, 1, 0, 0, 0, 0, 0) + "corvantis-classify: " + name +
             ": line 1 looks like a DNS zone record; the file is read as a list of domains, as "
             "asked (--zone reads a zone's delegations)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(input, c.zone);
        for (const char* jobs : {"1", "2"}) {
            const RunResult run = Run(c.args, input, false, jobs);
            EXPECT_EQ(run.ExitCode, 0) << run.Err;
            EXPECT_EQ(run.Out, c.out);
            EXPECT_EQ(run.Err, c.err);
        }
    }
    // An --origin that is no name, or without --zone, is a usage error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--zone", "--origin", "a..b"}, {"--origin", "com"}}) {
        // Usage errors end with exit code 2, unlike the code 1 of an unreadable input.
        EXPECT_EQ(Run(args, input, false, "1").ExitCode, 2);
    }
}

}  // namespace
}  // namespace corvantis::test
