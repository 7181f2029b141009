// The batch tool on files that are not plain text: archives and compressed
// streams read as the list they hold, UTF-16 decoded, formats it cannot
// read refused by name with exit 1, and a NUL that ends a list named with
// its line, counts and exit status as the rule gives them.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"
#include "tests/support/ArchiveMember.h"
#include "tests/support/GzipMember.h"
#include "tests/support/Utf16Text.h"

namespace corvantis::test {
namespace {

using namespace std::string_literals;

// Three lines, the second ending in CR LF, shared by every readable case so that each container or
// encoding must give exactly the same records as the plain text would.
constexpr std::string_view kList = "nowhere.com\nblue-sky.com\r\nsky.net\n";
constexpr std::string_view kListOutput =
    "TwoWord\tNoWhere.com\nTwoWordHyphen\tBlue-Sky.com\nOneWord\tSky.net\n";

// A named object is needed because MakeArchive takes a pointer to the compression, and an
// enumerator alone has no address.
const Compression kBzip2 = Compression::kBzip2;

class InputFormatsTest : public CliTest {};

// Every case is written to the same path ending in .bin, so the file's name offers no format; a
// file that merely begins with the gzip magic bytes followed by a newline is still read as text,
// its first line being no domain, so the output is unchanged.
TEST_F(InputFormatsTest, ReadsWhatTheFileHoldsOrRefusesItByName) {
    const std::string list(kList);
    const std::filesystem::path input = m_temp / "list.bin";
    const std::string name = input.string();
    const struct {
        const char* what;
        std::string bytes;
        int exitCode;
        std::string out;
        std::string err;  // all of standard error when the run fails
    } cases[] = {
        {"zip", MakeArchive(ArchiveFormat::kZip, {{"list.txt", list}}), 0, std::string(kListOutput),
         ""},
        {"xz", Compress(Compression::kXz, list), 0, std::string(kListOutput), ""},
        {"zstd", Compress(Compression::kZstd, list), 0, std::string(kListOutput), ""},
        {"tar.bz2", MakeArchive(ArchiveFormat::kTar, {{"list.txt", list}}, &kBzip2), 0,
         std::string(kListOutput), ""},
        {"UTF-16, as Notepad saves \"Unicode\"", Utf16WithMark(list), 0, std::string(kListOutput),
         ""},
        {"text that starts with the gzip magic",
         "\x1F\x8B"
         "\n" +
             list,
         0, std::string(kListOutput), ""},
        {"zip of three files",
         MakeArchive(ArchiveFormat::kZip, {{"a.txt", list}, {"b.txt", list}, {"c.txt", list}}), 1,
         "",
         "corvantis-classify: " + name +
             ": The archive holds 3 files; only an archive of one file is read\n"},
        {"7-Zip", MakeArchive(ArchiveFormat::kSevenZip, {{"list.txt", list}}), 1, "",
         "corvantis-classify: " + name + ": 7-Zip archives are not read\n"},
    };
    // Each case overwrites the one input file and runs with one and with two jobs, so decoding and
    // refusal must not depend on the thread count.
    for (const auto& c : cases) {
        WriteFile(input, c.bytes);
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string(c.what) + ", jobs " + jobs);
            const RunResult run = RunProgram(Args({"--jobs", jobs, name}));
            EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err;
            EXPECT_EQ(run.Out, c.out);
            // Standard error is compared only for failing runs; the err field of a successful case
            // is empty and unused.
            if (c.exitCode != 0) {
                EXPECT_EQ(run.Err, c.err);
            }
        }
    }
}

// Decompressed zstd text parsed as a zone under origin com.: the SOA owned by @ gives no record,
// and the NS owned by sky becomes Sky.com.
TEST_F(InputFormatsTest, AZoneInAnArchiveIsReadAsAZone) {
    const std::string zone =
        "$ORIGIN com.\n@ 900 in soa a.example. b.example. 1 2 3 4 5\nsky 900 in ns ns1.sky.net.\n";
    const std::filesystem::path input = m_temp / "com.zone.zst";
    WriteFile(input, Compress(Compression::kZstd, zone));
    const RunResult run = RunProgram(Args({"--zone", input.string()}));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "OneWord\tSky.com\n");
}

TEST_F(InputFormatsTest, ANulThatEndsTheListIsNamedWithItsLine) {
    const std::filesystem::path input = m_temp / "list.txt";
    WriteFile(input, "sky.com\r\nnowhere.com\nbl\0ue.com\nmore.com\n"s);
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const RunResult run = RunProgram(Args({"--jobs", jobs, input.string()}));
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "OneWord\tSky.com\nTwoWord\tNoWhere.com\n");
        EXPECT_EQ(run.Err, Statistics(2, 1, 1, 0, 0, 0, 0) +
                               "corvantis-classify: " + input.string() +
                               ": line 3: a NUL byte ends the list; 17 bytes not read\n");
    }
    // Decoded input is read to its end, so the rest is counted there too.
    WriteFile(input, GzipMember("sky.com\n\0"s + std::string(20'000, 'x')));
    // With --output-dir the statistics move to standard output, leaving standard error with only
    // the NUL message; 20,001 is the NUL plus the 20,000 x bytes after it.
    const RunResult gzip =
        RunProgram(Args({"--output-dir", (m_temp / "out").string(), input.string()}));
    EXPECT_EQ(gzip.ExitCode, 0);
    EXPECT_EQ(gzip.Out, Statistics(1, 1, 0, 0, 0, 0, 0));
    EXPECT_EQ(gzip.Err, "corvantis-classify: " + input.string() +
                            ": line 2: a NUL byte ends the list; 20,001 bytes not read\n");
}

}  // namespace
}  // namespace corvantis::test
