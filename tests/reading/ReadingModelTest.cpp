// The model file: what the builder writes is read back whole, and a file
// that is not what it seems (empty, text, compressed, cut short, damaged,
// of another version, made to pass the checksum yet pointing outside its
// text) is refused with its message, never trusted.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "base/FileText.h"
#include "reading/ModelBuilder.h"
#include "reading/ReadingModel.h"
#include "tests/support/TempFolder.h"

namespace corvantis {
namespace {

// Mixes counted, ranked, listed and character words, including words with a hyphen, an apostrophe
// and a digit, and one ranked word that is also counted.
std::string SmallModel() {
    ModelSources sources;
    sources.CountedWords = {{"best", 900},  {"deal", 100}, {"Shop", 50},
                            {"e-mail", 40}, {"don't", 30}, {"4sale", 20}};
    sources.RankedWords = {"the", "bern", "best"};
    sources.ListedWords = {"huddlestone", "bücher"};
    sources.CharacterWords = {"best", "deal", "shop"};
    return BuildReadingModel(sources, ModelBuildSettings{});
}

ModelHeader HeaderOf(const std::string& bytes) {
    ModelHeader header;
    // Takes the header from the first sizeof(ModelHeader) bytes by byte copy, so the string's
    // alignment does not matter.
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

void PutHeader(std::string& bytes, const ModelHeader& header) {
    // Writes the header back over the same leading bytes and leaves the rest untouched.
    std::memcpy(bytes.data(), &header, sizeof header);
}

// Looks a word up by its WordState and text; a missing word adds a failure and returns 0, so calls
// whose result is ignored still assert that the word is present.
std::uint16_t CostOf(const ReadingModel& model, std::string_view word) {
    const WordCostEntry* entry = model.Words().Find(WordState(word), word);
    EXPECT_NE(entry, nullptr) << word;
    return entry ? entry->Cost : 0;
}

TEST(ReadingModelTest, ReadsBackWhatTheBuilderWrote) {
    const std::string bytes = SmallModel();
    // Building twice from the same sources must give identical bytes.
    EXPECT_EQ(bytes, SmallModel()) << "the same sources give the same bytes";
    test::TempFolder folder;
    const std::filesystem::path file = folder / "reading.model";
    std::ofstream(file, std::ios::binary) << bytes;
    // Opens the model from a file, so the path through Open is tested as well as FromBytes.
    const std::unique_ptr<ReadingModel> model = ReadingModel::Open(file);

    // Counted words cost by their counts, ranked ones by rank where no count
    // covers them, listed ones a fixed cost; case folded.
    EXPECT_LT(CostOf(*model, "best"), CostOf(*model, "deal"));
    // Counts 900, 100 and 50 must give strictly rising costs; Shop, stored capitalised, is found
    // as shop.
    EXPECT_LT(CostOf(*model, "deal"), CostOf(*model, "shop"));
    // These calls only check that the ranked words are present.
    CostOf(*model, "the");
    CostOf(*model, "bern");
    // Listed words share one fixed cost whatever their characters.
    EXPECT_EQ(CostOf(*model, "huddlestone"), CostOf(*model, "bücher"));
    // Words no reading can hold (a hyphen, an apostrophe, a digit) are left out.
    for (const std::string_view word : {"e-mail", "don't", "4sale", "bes", ""})
        EXPECT_EQ(model->Words().Find(WordState(word), word), nullptr) << word;
    // The character table has kCharacterCells entries, and the search settings come back at their
    // defaults.
    EXPECT_EQ(model->Characters().size(), kCharacterCells);
    EXPECT_EQ(model->Search().UserWord, SearchSettings{}.UserWord);
}

TEST(ReadingModelTest, RefusesFilesThatAreNoGoodModel) {
    const std::string good = SmallModel();
    std::string flipped = good;
    // Changes one byte in the middle without changing the size, so only the checksum can catch it.
    flipped[good.size() / 2] ^= 0x20;
    std::string version = good;
    {
        ModelHeader header = HeaderOf(good);
        // Only the version field changes, to 9, and the expected message echoes that number.
        header.Version = 9;
        PutHeader(version, header);
    }
    std::string oversized = good;
    {
        ModelHeader header = HeaderOf(good);
        // A huge slot count while FileBytes still matches the real size must be refused as a size
        // error.
        header.SlotCount = 0x80000000u;
        header.FileBytes = good.size();
        PutHeader(oversized, header);
    }
    // A slot made to point past the text, with the checksum made to match:
    // the checksum guards against damage, the slot check against the rest.
    std::string outside = good;
    {
        ModelHeader header = HeaderOf(good);
        // Slots follow the header and FilterBlocks 8-byte filter blocks; the first used slot, one
        // with nonzero Length, gets a text offset of TextBytes, just past the text.
        const std::size_t slots = sizeof header + header.FilterBlocks * 8;
        for (std::size_t s = 0; s < header.SlotCount; ++s) {
            WordCostEntry entry;
            std::memcpy(&entry, outside.data() + slots + s * sizeof entry, sizeof entry);
            if (entry.Length == 0) continue;
            entry.TextOffset = header.TextBytes;
            std::memcpy(outside.data() + slots + s * sizeof entry, &entry, sizeof entry);
            break;
        }
        // The checksum covers only the bytes after the header, so it is recomputed over them to
        // match the altered slot.
        header.Checksum = ModelChecksum(std::string_view(outside).substr(sizeof header));
        PutHeader(outside, header);
    }
    std::string badSetting = good;
    {
        ModelHeader header = HeaderOf(good);
        // The header lies outside the checksum, so only the setting range check can refuse a
        // negative unknown-token cost.
        header.Search.UnknownToken = -5;
        PutHeader(badSetting, header);
    }
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "is not a reading model"},
        {"text", "best\ndeal\n", "is not a reading model"},
        {"gzip",
         std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(80, '\0'),
         "is not a reading model"},
        {"header alone", good.substr(0, sizeof(ModelHeader)),
         "is damaged (its size is not what its header says)"},
        {"cut short", good.substr(0, good.size() - 9),
         "is damaged (its size is not what its header says)"},
        {"a byte more", good + "x", "is damaged (its size is not what its header says)"},
        {"a byte changed", flipped, "is damaged (its checksum does not match)"},
        {"another version", version,
         "is a reading model of another version (9; this program reads version 1)"},
        {"sizes past the file", oversized, "is damaged (its size is not what its header says)"},
        {"a word outside its text", outside, "is damaged (a word lies outside its text)"},
        {"a setting out of range", badSetting, "is damaged (a search setting is out of range)"},
    };
    test::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = folder / "reading.model";
        // Truncation makes each case replace the previous file whole.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        // Each case must be refused both by Open on the file and by FromBytes given the same bytes
        // and name, with the same message and that name on the FileError.
        for (const bool fromFile : {true, false}) {
            try {
                if (fromFile) {
                    ReadingModel::Open(file);
                } else {
                    ReadingModel::FromBytes(c.bytes, file);
                }
                // Reached only when no FileError was thrown.
                ADD_FAILURE() << "taken";
            } catch (const FileError& error) {
                EXPECT_STREQ(error.what(), c.message);
                EXPECT_EQ(error.Name(), file);
            }
        }
    }
}

TEST(ReadingModelTest, AMissingFileOrAFolderIsAFileError) {
    test::TempFolder folder;
    // Opening a missing path and opening a folder must both raise FileError.
    for (const std::filesystem::path& path : {folder / "none.model", folder.Path()}) {
        SCOPED_TRACE(path.string());
        EXPECT_THROW(ReadingModel::Open(path), FileError);
    }
}

}  // namespace
}  // namespace corvantis
