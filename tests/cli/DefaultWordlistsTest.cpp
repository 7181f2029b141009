// The default wordlists: found in the user's and the machine's settings
// folders first, then beside the program, whatever the working folder, each
// slot on its own; a missing default or a folder is passed over, one that
// is there but cannot be read stops the run.

#include <gtest/gtest.h>

#include "tests/cli/CliTestSupport.h"

namespace corvantis::test {
namespace {

class DefaultWordlistsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The one folder a test cannot move elsewhere.
        for (const char* name : {"wordlist.txt", "wordlist2.txt", "wordlist3.txt"}) {
            if (std::filesystem::exists(std::filesystem::path("/etc/corvantis") / name))
                GTEST_SKIP() << "this machine has default wordlists of its own in /etc/corvantis";
        }
        m_program = m_programFolder / "corvantis-classify";
        std::filesystem::copy_file(ProgramCopy(), m_program);
        m_input = m_temp / "input.txt";
        WriteFile(m_input, "sky.com\nredapple.com\ngreat-big-car.com\n");
    }

    RunResult Run(std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> environment = {}) {
        args.push_back(m_input.string());
        RunOptions options;
        options.Program = m_program;
        options.Environment = std::move(environment);
        // Somewhere else than the program's folder, so a lookup in the
        // working folder would find nothing.
        options.WorkingFolder = m_temp.Path();
        return RunProgram(args, options);
    }

    void PutBeside(const char* name, const char* fixture) {
        std::filesystem::copy_file(FixturePath(fixture), m_programFolder / name);
    }
    // Into folder/corvantis, as a settings folder holds it.
    static void PutInto(const TempFolder& folder, const char* name, const char* fixture) {
        std::filesystem::create_directories(folder / "corvantis");
        std::filesystem::copy_file(FixturePath(fixture), folder / "corvantis" / name);
    }

    TempFolder m_programFolder;
    TempFolder m_temp;
    std::filesystem::path m_program;
    std::filesystem::path m_input;
};

TEST_F(DefaultWordlistsTest, NoDefaultsMeansEmptyWordlists) {
    const RunResult run = Run({});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "Other\tsky.com\nOther\tredapple.com\nOther\tgreat-big-car.com\n");
}

TEST_F(DefaultWordlistsTest, EachSlotTakesItsDefaultFileBesideTheProgram) {
    PutBeside("wordlist.txt", "wordlist.txt");
    PutBeside("wordlist2.txt", "wordlist2.txt");
    PutBeside("wordlist3.txt", "wordlist3.txt");
    const RunResult run = Run({"--word2-from-wordlist2", "--word3-from-wordlist3"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "OneWord\tSky.com\nTwoWord\tRedApple.com\nOther\tgreat-big-car.com\n");

    // great-big-car needs "big" as word 2: wordlist 2 holds only "apple".
    const RunResult wordlist1Only = Run({"--word3-from-wordlist3"});
    EXPECT_EQ(wordlist1Only.Out,
              "OneWord\tSky.com\nOther\tredapple.com\nThreeWordHyphen\tGreat-Big-Car.com\n");
}

TEST_F(DefaultWordlistsTest, TheUsersAndTheMachinesListsComeFirst) {
    // wordlist.txt holds sky, red, great, big and car, not apple;
    // wordlist2.txt apple alone.
    TempFolder user;
    TempFolder system1;
    TempFolder system2;
    TempFolder home;
    const std::string dirs = system1.Path().string() + ":" + system2.Path().string();
    PutBeside("wordlist.txt", "wordlist.txt");
    const std::string allOther = "Other\tsky.com\nOther\tredapple.com\nOther\tgreat-big-car.com\n";

    // The user's own wordlist.txt stands in for the program's.
    PutInto(user, "wordlist.txt", "wordlist2.txt");
    RunResult run = Run({}, {{"XDG_CONFIG_HOME", user.Path().string()}, {"XDG_CONFIG_DIRS", dirs}});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, allOther);

    // Without XDG_CONFIG_HOME, ~/.config is the user's folder.
    std::filesystem::create_directories(home / ".config" / "corvantis");
    std::filesystem::copy_file(FixturePath("wordlist2.txt"),
                               home / ".config" / "corvantis" / "wordlist.txt");
    run = Run({},
              {{"XDG_CONFIG_HOME", ""}, {"HOME", home.Path().string()}, {"XDG_CONFIG_DIRS", dirs}});
    EXPECT_EQ(run.Out, allOther);

    // A slot the user has no list for takes the machine's, the first of
    // XDG_CONFIG_DIRS that has one; the others still come from beside
    // the program.
    PutInto(system2, "wordlist2.txt", "wordlist.txt");
    PutInto(system1, "wordlist2.txt", "wordlist2.txt");
    run = Run({"--word2-from-wordlist2"}, {{"XDG_CONFIG_DIRS", dirs}});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "OneWord\tSky.com\nTwoWord\tRedApple.com\nOther\tgreat-big-car.com\n");
    std::filesystem::remove(system1 / "corvantis" / "wordlist2.txt");
    run = Run({"--word2-from-wordlist2"}, {{"XDG_CONFIG_DIRS", dirs}});
    EXPECT_EQ(run.Out,
              "OneWord\tSky.com\nOther\tredapple.com\nThreeWordHyphen\tGreat-Big-Car.com\n");
}

TEST_F(DefaultWordlistsTest, AnOptionReplacesTheDefaultOfItsSlotOnly) {
    PutBeside("wordlist.txt", "wordlist2.txt");  // "apple"
    PutBeside("wordlist2.txt", "wordlist2.txt");
    const RunResult run =
        Run({"--wordlist1", FixturePath("wordlist.txt").string(), "--word2-from-wordlist2"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "OneWord\tSky.com\nTwoWord\tRedApple.com\nOther\tgreat-big-car.com\n");
}

TEST_F(DefaultWordlistsTest, AFolderUnderADefaultNameIsPassedOver) {
    std::filesystem::create_directory(m_programFolder / "wordlist.txt");
    PutBeside("wordlist2.txt", "wordlist.txt");
    const RunResult run = Run({"--word2-from-wordlist2"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, Statistics(3, 0, 0, 0, 0, 0, 3));
}

TEST_F(DefaultWordlistsTest, ADefaultThatCannotBeReadStopsTheRun) {
    // A name that exists and opens but fails on read, even for root (whom
    // file permissions would not stop): reading one's own memory at address
    // 0 fails with EIO.
    std::filesystem::create_symlink("/proc/self/mem", m_programFolder / "wordlist2.txt");
    const RunResult run = Run({});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "corvantis-classify: " + (m_programFolder / "wordlist2.txt").string() +
                           ": Input/output error\n");
}

}  // namespace
}  // namespace corvantis::test
