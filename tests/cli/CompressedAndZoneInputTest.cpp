// Input that arrives gzip-compressed, and DNS zone master files (--zone):
// decompressed and parsed as they stream, with any number of jobs, in both
// modes.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/GzipMember.h"

namespace corvantis::test {
namespace {

constexpr std::string_view kList = "nowhere.com\nblue-sky.com\r\nsky.net\rnot a domain\n";
constexpr std::string_view kListOutput =
    "TwoWord\tNoWhere.com\nTwoWordHyphen\tBlue-Sky.com\nOneWord\tSky.net\n";

class CompressedAndZoneInputTest : public CliTest {
protected:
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

TEST_F(CompressedAndZoneInputTest, CorruptOrTruncatedGzipFailsAndReplacesNoList) {
    const std::string member =
        GzipMember(std::string(200'000, 'x') + ".com\n" + std::string(kList));
    std::string flipped = member;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    std::string badCrc = member;
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
    // A NUL ends a list, but not the check of the stream: stored (level 0),
    // a byte of the list changed to NUL, which only the CRC a block later
    // tells.
    std::string toNul = GzipMember(std::string(kList) + std::string(300'000, 'x') + ".com\n", 0);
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
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_EQ(run.Err,
                      "corvantis-classify: " + input.string() + ": Invalid compressed data\n");
            EXPECT_EQ(ReadFile(out / "two-word.txt"), earlier);
        }
    }
}

// A registry's zone: tab-separated, fully qualified, with the apex's own
// records, glue, DS, a deeper name, a repeated owner, a comment and a
// malformed line.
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
    "nowhere.com.\t172800\tin\tns\tns3.example.net.\n";
constexpr std::string_view kZoneOutput =
    "TwoWord\tNoWhere.com\nTwoWordHyphen\tBlue-Sky.com\nOther\tqqq.com\nTwoWord\tNoWhere.com\n";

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
            EXPECT_EQ(streamed.Err, Statistics(4, 0, 2, 0, 1, 0, 1) + "Zone lines skipped: 1\n");

            const std::filesystem::path out = m_temp / "lists";
            const RunResult listed =
                Run({"--zone", "--output-dir", out.string()}, input, false, jobs);
            EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
            EXPECT_EQ(listed.Out, Statistics(4, 0, 2, 0, 1, 0, 1));
            EXPECT_EQ(listed.Err, "Zone lines skipped: 1\n");
            EXPECT_EQ(ReadFile(out / "two-word.txt"), "NoWhere.com\nNoWhere.com\n");
            EXPECT_EQ(ReadFile(out / "other.txt"), "qqq.com\n");
        }
    }

    // Without --zone a zone file is a list of odd lines.
    EXPECT_NE(Run({}, plain, false, "1").Out, kZoneOutput);
    // Without an origin the zone cannot say which names are delegations.
    WriteFile(plain, "nowhere.com.\t172800\tin\tns\tns1.nowhere.com.\n");
    const RunResult noOrigin = Run({"--zone"}, plain, false, "2");
    EXPECT_EQ(noOrigin.ExitCode, 1);
    EXPECT_EQ(noOrigin.Err, "corvantis-classify: " + plain.string() +
                                ": Zone has no origin: no SOA record and no $ORIGIN\n");
}

}  // namespace
}  // namespace corvantis::test
