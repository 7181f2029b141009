// The batch tool's streaming path: DomainListReader's chunks hold exactly
// the lines of the whole list for any block size, and RunChunkPipeline on
// several threads hands over what one thread does, what one ClassifyChunk
// of the whole list does, and what the window's run of the decoded list
// finds, errors included.
//
// Input: a block-size byte for the reader, a byte of pipeline choices, a
// block-size byte for the pipeline's reader, a byte for a consumer that
// stops early, then the list's bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "classify/ClassificationResult.h"
#include "classify/ClassifierSettings.h"
#include "classify/DomainLines.h"
#include "classify/Run.h"
#include "dictionary/HashTrie.h"
#include "fuzz/FuzzSupport.h"
#include "input/ContentSniffer.h"
#include "input/DomainListReader.h"
#include "output/ChunkClassifier.h"
#include "tests/support/MemoryFile.h"

namespace corvantis {
namespace {

enum Choice : std::uint8_t {
    kJobsMask = 3,  // jobs = 1 + these bits
    kListTexts = 4,
    // Minima so large that the first name reaching the three-word search
    // raises "Integer overflow" on whichever thread classifies it.
    kOverflow = 8,
    kExtensionFilter = 16,
    kIndex = 32,
    kStopEarly = 64,
};

using fuzz::BlockSize;

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (const std::string_view line : SplitDomainListText(text)) lines.emplace_back(line);
    return lines;
}

void CheckChunks(const test::MemoryFile& file, std::string_view bytes, std::size_t blockSize) {
    DomainListReader reader(file.Rewound(), "fuzz input", blockSize);
    std::vector<std::string> lines;
    std::string chunk;
    std::string previous;
    while (reader.NextChunk(chunk)) {
        FUZZ_CHECK(!chunk.empty(), "empty chunk at block size " + std::to_string(blockSize));
        // Every chunk but the last ends just after a line end.
        FUZZ_CHECK(previous.empty() || previous.back() == '\n' || previous.back() == '\r',
                   "chunk " + fuzz::Quoted(previous) + " ends inside a line");
        for (std::string& line : Lines(chunk)) lines.push_back(std::move(line));
        previous = chunk;
    }
    FUZZ_CHECK(reader.BytesRead() <= bytes.size(), std::to_string(reader.BytesRead()));
    const std::vector<std::string> expected = Lines(bytes);
    FUZZ_CHECK(lines == expected, std::to_string(lines.size()) + " lines, expected " +
                                      std::to_string(expected.size()) + " at block size " +
                                      std::to_string(blockSize) + " of " + fuzz::Quoted(bytes));
}

struct StopEarly {};

// What a consumer receives, joined.
struct Handed {
    std::vector<DomainCategory> categories;
    std::string text;
    std::array<std::string, kDomainCategoryCount> lists;
    std::string error;
    bool stopped = false;

    void Add(const ChunkOutput& out) {
        categories.insert(categories.end(), out.Categories.begin(), out.Categories.end());
        text += out.Text;
        for (int c = 0; c < kDomainCategoryCount; ++c) lists[c] += out.ListTexts[c];
        if (out.Error) error = ExceptionMessage(out.Error);
    }
    bool operator==(const Handed&) const = default;
};

std::string Describe(const Handed& h) {
    std::string text = std::to_string(h.categories.size()) + " domains, error " +
                       fuzz::Quoted(h.error) + (h.stopped ? ", stopped" : "") + ", text " +
                       fuzz::Quoted(h.text);
    for (const std::string& list : h.lists) text += " | " + fuzz::Quoted(list);
    return text;
}

// `stopAfter`: the consumer throws when handed that many chunks (0: never).
Handed RunPipeline(const test::MemoryFile& file, std::size_t blockSize, const ChunkContext& context,
                   int jobs, std::size_t stopAfter) {
    DomainListReader reader(file.Rewound(), "fuzz input", blockSize);
    Handed handed;
    std::size_t chunks = 0;
    std::uint64_t lastOffset = 0;
    try {
        RunChunkPipeline<ChunkOutput>(
            reader, jobs, ChunkClassifier(context), [&](ChunkOutput& out) {
                FUZZ_CHECK(handed.error.empty(),
                           "a chunk after the error " + fuzz::Quoted(handed.error));
                FUZZ_CHECK(out.EndOffset >= lastOffset, std::to_string(out.EndOffset));
                lastOffset = out.EndOffset;
                if (stopAfter != 0 && chunks == stopAfter) throw StopEarly{};
                ++chunks;
                handed.Add(out);
            });
    } catch (const StopEarly&) {
        handed.stopped = true;
    }
    FUZZ_CHECK(stopAfter != 0 || !handed.stopped, std::string("stopped"));
    return handed;
}

}  // namespace
}  // namespace corvantis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    fuzz::InputReader input(data, size);
    const std::size_t readerBlockSize = BlockSize(input.Byte());
    const std::uint8_t choices = input.Byte();
    const std::size_t pipelineBlockSize = 1 + input.Byte() % 32;
    const std::size_t stopAfter = (choices & kStopEarly) != 0 ? 1 + input.Byte() % 8 : 0;
    const std::string_view bytes = input.Rest();
    // The checks below read the bytes as the list's text: what is decoded
    // first or refused (a RAR signature) is fuzz_archive's and
    // fuzz_compressed_stream's.
    if (SniffContent(bytes, true)->kind != ContentKind::kText) return 0;
    const test::MemoryFile file(bytes);

    CheckChunks(file, bytes, readerBlockSize);

    static const std::unique_ptr<TStringHashTrie> wordlist = [] {
        auto dictionary = std::make_unique<TStringHashTrie>();
        for (const char* word :
             {"no", "now", "here", "where", "be", "beat", "able", "great", "gr", "eat", "big",
              "car", "blue", "sky", "red", "e-mail", "box", "caf\xC3\xA9", "na\xC3\xAFve"}) {
            dictionary->Add(word, nullptr);
        }
        return dictionary;
    }();
    ClassifierSettings settings;
    settings.SortOutput = false;
    if ((choices & kOverflow) != 0) {
        settings.MinWord2Length = 2147483647;
        settings.MinWord3Length = 2147483647;
    }
    if ((choices & kExtensionFilter) != 0) settings.ExtensionFilter = "com";
    const Dictionaries plain{*wordlist, *wordlist, *wordlist};
    const DictionaryIndex index(plain, settings);
    const Dictionaries dictionaries = (choices & kIndex) != 0 ? index.With(plain) : plain;
    const OutputForm form =
        (choices & kListTexts) != 0 ? OutputForm::ListTexts : OutputForm::StreamLines;
    const ChunkContext context{settings, dictionaries, form};
    const int jobs = 1 + (choices & kJobsMask);

    // One ClassifyChunk of the whole list is the plain answer.
    ChunkOutput whole;
    ClassifyChunk(bytes, context, whole);
    Handed direct;
    direct.Add(whole);

    // Another small block size for one thread (a large one costs a 256 KiB
    // buffer a run and finds nothing more: CheckChunks has met large ones).
    const Handed single = RunPipeline(file, 1 + pipelineBlockSize * 7 % 64, context, 1, 0);
    FUZZ_CHECK(single == direct,
               "one thread: " + Describe(single) + "\nwhole: " + Describe(direct));
    const Handed parallel = RunPipeline(file, pipelineBlockSize, context, jobs, 0);
    FUZZ_CHECK(parallel == direct, std::to_string(jobs) + " threads, blocks of " +
                                       std::to_string(pipelineBlockSize) + ": " +
                                       Describe(parallel) + "\nwhole: " + Describe(direct));
    if (stopAfter != 0) {
        // A consumer that throws ends the run on every thread; what it was
        // handed before is a prefix of the whole.
        const Handed stopped = RunPipeline(file, pipelineBlockSize, context, jobs, stopAfter);
        bool prefix = direct.text.starts_with(stopped.text) &&
                      stopped.categories.size() <= direct.categories.size() &&
                      std::equal(stopped.categories.begin(), stopped.categories.end(),
                                 direct.categories.begin());
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            prefix = prefix && direct.lists[c].starts_with(stopped.lists[c]);
        }
        FUZZ_CHECK(prefix, "stopped early: " + Describe(stopped) + "\nwhole: " + Describe(direct));
    }

    // The window decodes the whole list first and runs it in one go; the
    // categories and lines must be the same.
    try {
        const ClassificationResult result =
            RunClassification(DecodeDomainListText(bytes), settings, plain);
        FUZZ_CHECK(direct.error.empty(),
                   "the window's run has no error, the chunk " + fuzz::Quoted(direct.error));
        FUZZ_CHECK(result.Total() == static_cast<std::int32_t>(direct.categories.size()),
                   "total " + std::to_string(result.Total()) + ", streamed " +
                       std::to_string(direct.categories.size()));
        if (form == OutputForm::ListTexts) {
            std::array<std::string, kDomainCategoryCount> lists;
            for (int c = 0; c < kDomainCategoryCount; ++c) {
                for (const std::string& line : result.Lines(static_cast<DomainCategory>(c))) {
                    lists[c] += line + "\n";
                }
            }
            FUZZ_CHECK(lists == direct.lists,
                       "window run and chunk lists differ: " + Describe(direct));
        } else {
            std::string text;
            std::array<std::size_t, kDomainCategoryCount> next{};
            for (const DomainCategory category : direct.categories) {
                const int c = static_cast<int>(category);
                const std::vector<std::string>& lines = result.Lines(category);
                FUZZ_CHECK(next[c] < lines.size(),
                           "window run has fewer lines of " + std::string(CategoryName(category)));
                text += std::string(CategoryName(category)) + "\t" + lines[next[c]++] + "\n";
            }
            FUZZ_CHECK(text == direct.text, "window run " + fuzz::Quoted(text) + ", streamed " +
                                                fuzz::Quoted(direct.text));
        }
    } catch (const Error& e) {
        FUZZ_CHECK(e.what() == direct.error, "window run error " + fuzz::Quoted(e.what()) +
                                                 ", chunk " + fuzz::Quoted(direct.error));
    }
    return 0;
}
