/*
 * Tests the wordlist loader end to end. ReadWordlistText turns raw bytes into a dictionary and a
 * line count, applying rules for line ends, letter case, Ctrl-Z and per-line decoding.
 * ReadWordlistFile reads a path and unwraps compressed, archived or UTF-16 forms before those
 * rules apply. LoadWordlist fills a caller's slot and throws FileError with a fixed message,
 * leaving the slot's trie in place, when it cannot. The fixture gives each test a temporary
 * folder, writes files into it byte for byte, and deletes it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/FileText.h"
#include "dictionary/Wordlist.h"
#include "tests/support/ArchiveMember.h"
#include "tests/support/GzipMember.h"
#include "tests/support/Utf16Text.h"

namespace corvantis {
namespace {

using namespace std::string_literals;

// One input for ReadWordlistText and what must come of it; count is the reported Count, which
// counts lines rather than distinct words, so three spellings of one word give 3.
struct LineCase {
    const char* name;
    std::string bytes;
    std::int32_t count;
    std::vector<std::string> words;   // must be found
    std::vector<std::string> absent;  // must not be found
};

TEST(ReadWordlistText, LineRules) {
    // A lone CR is no line end and is dropped, so "word\rlist\rname" is one line, while a Ctrl-Z
    // ends the text where it stands, even mid-line or as the first byte.
    const LineCase cases[] = {
        {"zero bytes", "", 1, {""}, {"word"}},
        {"CR LF", "word\r\nlist\r\n", 2, {"word", "list"}, {""}},
        {"CR LF, no final end", "word\r\nlist", 2, {"word", "list"}, {""}},
        {"LF only", "word\nlist\n", 2, {"word", "list"}, {""}},
        {"empty line inside", "word\r\n\r\nlist", 3, {"word", "", "list"}, {}},
        {"empty line last", "word\r\n\r\n", 2, {"word", ""}, {}},
        {"lone CRs dropped", "word\rlist\rname", 1, {"wordlistname"}, {"word"}},
        {"lower-cased, counted thrice", "Word\r\nWORD\r\nword", 3, {"word"}, {""}},
        {"nothing trimmed", " word\t\n", 1, {" word\t"}, {"word"}},
        {"Ctrl-Z starts a line", "word\r\n\x1Alist", 1, {"word"}, {"list", ""}},
        {"Ctrl-Z inside a line", "wo\x1Ard\r\nlist", 2, {"wo", "list"}, {"word", "rd"}},
        {"Ctrl-Z opens the file", "\x1Aword\nmore", 1, {""}, {"word", "more"}},
        {"non-ASCII kept", "CAF\xC3\x89\n", 1, {"caf\xC3\x89"}, {"caf\xC3\xA9"}},
        {"byte-order mark stays",
         "\xEF\xBB\xBFword\nlist",
         2,
         {"\xEF\xBB\xBFword", "list"},
         {"word"}},
        {"long line", std::string(1000, 'x') + "\n", 1, {std::string(1000, 'x')}, {}},
        // Each line is decoded on its own: one Windows-1252 line does not
        // turn the UTF-8 lines around it into Windows-1252 readings.
        {"decoded line by line",
         "caf\xC3\xA9\r\ncaf\xE9s\nna\xC3\xAFve",
         3,
         {"caf\xC3\xA9", "caf\xC3\xA9s", "na\xC3\xAFve"},
         {"caf\xC3\x83\xC2\xA9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WordlistLoadResult result = ReadWordlistText(c.bytes);
        EXPECT_EQ(result.Count, c.count);
        // Words are looked up exactly as listed, so expected words are given in their stored
        // lower-case form.
        for (const auto& w : c.words) EXPECT_TRUE(result.Dictionary->Contains(w)) << w;
        for (const auto& w : c.absent) EXPECT_FALSE(result.Dictionary->Contains(w)) << w;
    }
}

class WordlistFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps separate test processes from sharing one folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("corvantis-wordlist-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    // remove_all deletes the folder with every file a test wrote into it.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const auto path = m_dir / name;
        // Binary mode keeps the CR LF and other bytes exactly as given; the stream is a temporary,
        // so it is flushed and closed before the path is returned and read.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(WordlistFileTest, DecodesWindows1252AndKeepsUtf8) {
    auto latin = ReadWordlistFile(Write("latin.txt", "Caf\xE9\r\n\x80uro\r\n"));
    EXPECT_EQ(latin.Count, 2);
    EXPECT_TRUE(latin.Dictionary->Contains("caf\xC3\xA9"));
    EXPECT_TRUE(
        latin.Dictionary->Contains("\xE2\x82\xAC"
                                   "uro"));

    auto utf8 = ReadWordlistFile(Write("utf8.txt", "caf\xC3\xA9\n"));
    EXPECT_TRUE(utf8.Dictionary->Contains("caf\xC3\xA9"));
}

// A wordlist is read as every file a user hands in: compressed, archived or
// UTF-16, it gives the words it holds, not the bytes it is stored as.
TEST_F(WordlistFileTest, ReadsCompressedArchivedAndUtf16Files) {
    const std::string words = "Best\r\ndeal\r\n";
    const std::string utf16 = test::Utf16WithMark(words);
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"words.txt.gz", test::GzipMember(words)},
        {"words.zip", test::MakeArchive(test::ArchiveFormat::kZip, {{"words.txt", words}})},
        {"words.txt.xz", test::Compress(test::Compression::kXz, words)},
        {"words-unicode.txt", utf16},
    };
    // Every form must give the same two words lower-cased and a Count of 2, so the CR LF line ends
    // survive unwrapping and decoding.
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const WordlistLoadResult result = ReadWordlistFile(Write(f.name, f.bytes));
        EXPECT_EQ(result.Count, 2);
        EXPECT_TRUE(result.Dictionary->Contains("best"));
        EXPECT_TRUE(result.Dictionary->Contains("deal"));
    }
}

TEST_F(WordlistFileTest, FailedLoadKeepsSlotAndNamesTheReason) {
    std::unique_ptr<TStringHashTrie> slot;
    ASSERT_EQ(LoadWordlist(slot, Write("good.txt", "alpha\nbeta\n")), 2);
    // Kept so each failure can be shown to leave the very same trie object in the slot.
    TStringHashTrie* before = slot.get();

    // A real folder, so that loading it fails with "Is a folder" rather than "File not found".
    std::filesystem::create_directories(m_dir / "folder");
    // A missing file and a file under a missing folder give different messages; the last two files
    // exist but hold bytes the loader refuses or cannot decompress.
    const struct {
        std::filesystem::path name;
        const char* message;
    } failures[] = {
        {m_dir / "missing.txt", "File not found"},
        {m_dir / "no-such-folder" / "words.txt", "Invalid filename"},
        {m_dir / "folder", "Is a folder"},
        {Write("words.7z", "7z\xBC\xAF\x27\x1C\x00\x04"s), "7-Zip archives are not read"},
        {Write("words.gz", "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x4B"s),
         "Invalid compressed data"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name.string());
        try {
            LoadWordlist(slot, f.name);
            // Reached only if LoadWordlist returns instead of throwing.
            ADD_FAILURE() << "load succeeded";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), f.message);
        }
        // The slot still holds the earlier trie and its words after every failed load.
        EXPECT_EQ(slot.get(), before);
        EXPECT_TRUE(slot->Contains("alpha"));
    }
}

TEST(FileErrorMessage, MapsSystemErrors) {
    // EMFILE and ENFILE share one message and EACCES and EPERM another; an errno with no message
    // of its own, such as EIO, falls back to "I/O error " followed by its number.
    EXPECT_EQ(FileErrorMessage(EMFILE, "x"), "Too many open files");
    EXPECT_EQ(FileErrorMessage(ENFILE, "x"), "Too many open files");
    EXPECT_EQ(FileErrorMessage(EACCES, "x"), "File access denied");
    EXPECT_EQ(FileErrorMessage(EPERM, "x"), "File access denied");
    EXPECT_EQ(FileErrorMessage(EISDIR, "x"), "Is a folder");
    EXPECT_EQ(FileErrorMessage(EIO, "x"), "I/O error " + std::to_string(EIO));
}

TEST(WordlistLabelText, KeepsThePlural) {
    // The label keeps "words" even for a count of 1; the default file name has no number for list
    // 1 and carries the number from list 2 on.
    EXPECT_EQ(WordlistLabelText(1, 1), "Wordlist1: 1 words");
    EXPECT_EQ(WordlistLabelText(3, 104334), "Wordlist3: 104334 words");
    EXPECT_STREQ(DefaultWordlistFileName(1), "wordlist.txt");
    EXPECT_STREQ(DefaultWordlistFileName(2), "wordlist2.txt");
}

}  // namespace
}  // namespace corvantis
