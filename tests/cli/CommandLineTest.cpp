// The command line as the parser reads it: option forms, values taken as
// they stand, the domain file, and every way a command line is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace corvantis {
namespace {

// Prepends the program name as argv[0]. The c_str pointers stay valid because args is neither
// changed nor destroyed before ParseCommandLine returns.
CommandLineOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "corvantis-classify");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, ReadsEachFormOfAnOption) {
    // With no arguments, Jobs 0 means none was given, sorting is on, and Format and Words are
    // unset.
    const CommandLineOptions none = Parse({});
    EXPECT_TRUE(none.DomainFiles.empty());
    EXPECT_EQ(none.Jobs, 0);
    EXPECT_FALSE(none.OutputDir);
    EXPECT_TRUE(none.SettingsText.SortOutput);
    EXPECT_FALSE(none.Format);
    EXPECT_FALSE(none.Words);
    EXPECT_FALSE(none.SettingsText.DecodeIdn);

    // Covers both "--name=value" and "--name value". "--extension" takes the following "--odd" as
    // its value even though it looks like an option.
    const CommandLineOptions o =
        Parse({"--wordlist2", "w2.txt", "--min-word1-length=-5", "--max-word3-length", "",
               "--extension", "--odd", "--no-sort", "--word3-from-wordlist3", "--jobs=3",
               "--output-dir", "out", "list.txt"});
    EXPECT_FALSE(o.WordlistFiles[0]);
    EXPECT_EQ(o.WordlistFiles[1], "w2.txt");
    // Values are taken as they stand, a leading "-" or an empty value too:
    // the limits are converted later, with the window's messages.
    EXPECT_EQ(o.SettingsText.MinWord1Length, "-5");
    EXPECT_EQ(o.SettingsText.MaxWord3Length, "");
    EXPECT_EQ(o.SettingsText.Extension, "--odd");
    EXPECT_FALSE(o.SettingsText.SortOutput);
    EXPECT_TRUE(o.SettingsText.Word3FromWordlist3);
    // Setting the flag for slot 3 leaves the flag for slot 2 untouched.
    EXPECT_FALSE(o.SettingsText.Word2FromWordlist2);
    EXPECT_EQ(o.Jobs, 3);
    EXPECT_EQ(o.OutputDir, "out");
    EXPECT_EQ(o.DomainFiles, std::vector<std::string>{"list.txt"});

    // A lone "-" is a file name that stands for standard input.
    EXPECT_EQ(Parse({"-"}).DomainFiles, std::vector<std::string>{"-"});
    // After "--" every argument is a file name, so "--help" sets no Help, as checked below.
    EXPECT_EQ(Parse({"--", "--help"}).DomainFiles, std::vector<std::string>{"--help"});
    // Files in the order given, options between them.
    EXPECT_EQ(Parse({"b.txt", "--words", "a.txt", "-", "c.gz"}).DomainFiles,
              (std::vector<std::string>{"b.txt", "a.txt", "-", "c.gz"}));
    EXPECT_FALSE(Parse({"--", "--help"}).Help);
    EXPECT_TRUE(Parse({"-h"}).Help);
    EXPECT_TRUE(Parse({"list.txt", "-V"}).Version);
    // Only the first '=' splits name from value; the rest stays in the value.
    EXPECT_EQ(Parse({"--extension=a=b"}).SettingsText.Extension, "a=b");

    const CommandLineOptions stream = Parse({"--format", "jsonl", "--words", "--idn"});
    EXPECT_EQ(stream.Format, StreamFormat::Jsonl);
    EXPECT_TRUE(stream.Words);
    EXPECT_TRUE(stream.SettingsText.DecodeIdn);
    EXPECT_EQ(Parse({"--format=csv"}).Format, StreamFormat::Csv);
    EXPECT_EQ(Parse({"--format", "tsv"}).Format, StreamFormat::Tsv);
    // --words belongs to both modes.
    EXPECT_TRUE(Parse({"--words", "--output-dir", "out"}).Words);
}

// Every case must throw UsageError with exactly this message. A case that parses is reported as
// "accepted", and any other exception type escapes and fails the test.
TEST(CommandLine, RefusesWhatCannotRun) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        // Short names stand alone: no value, no bundling, no "--" form.
        {{"-h=1"}, "unknown option '-h=1'"},
        {{"-hV"}, "unknown option '-hV'"},
        {{"--h"}, "unknown option '--h'"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"--extension"}, "option '--extension' needs a value"},
        {{"--no-sort=yes"}, "option '--no-sort' takes no value"},
        {{"-", "a.txt", "-"}, "standard input ('-') named twice"},
        {{"--jobs", "0"}, "--jobs needs a whole number from 1 to 256, not '0'"},
        {{"--jobs", "257"}, "--jobs needs a whole number from 1 to 256, not '257'"},
        {{"--jobs", "2x"}, "--jobs needs a whole number from 1 to 256, not '2x'"},
        {{"--jobs="}, "--jobs needs a whole number from 1 to 256, not ''"},
        {{"--jobs", "+2"}, "--jobs needs a whole number from 1 to 256, not '+2'"},
        {{"--format", "xml"}, "--format needs tsv, csv or jsonl, not 'xml'"},
        {{"--format", "CSV"}, "--format needs tsv, csv or jsonl, not 'CSV'"},
        {{"--format="}, "--format needs tsv, csv or jsonl, not ''"},
        {{"--format"}, "option '--format' needs a value"},
        {{"--words=yes"}, "option '--words' takes no value"},
        // Any format, the default one too, in either order.
        {{"--format", "csv", "--output-dir", "out"},
         "--format is for standard output; --output-dir writes plain lists"},
        {{"--output-dir=out", "--format=tsv"},
         "--format is for standard output; --output-dir writes plain lists"},
    };
    for (const auto& c : cases) {
        // The trace names which argument list a failure belongs to.
        SCOPED_TRACE(testing::PrintToString(c.args));
        try {
            Parse(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Counts lines that begin with two spaces and a dash, checks that each fits 80 columns, and
// requires one such line per entry of the option table.
TEST(CommandLine, UsageListsEveryOptionWithinEightyColumns) {
    const std::string usage = UsageText();
    std::size_t optionLines = 0;
    for (std::size_t start = usage.find("\n  -"); start != std::string::npos;
         start = usage.find("\n  -", start + 1)) {
        ++optionLines;
        // On a last line without a newline, end is npos, and substr clamps the length to the end
        // of the text.
        const std::size_t end = usage.find('\n', start + 1);
        const std::string line = usage.substr(start + 1, end - start - 1);
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_EQ(optionLines, CommandLineOptionTable().size());
}

}  // namespace
}  // namespace corvantis
