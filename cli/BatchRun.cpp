#include "cli/BatchRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/ChunkPipeline.h"
#include "base/Errors.h"
#include "base/FdIo.h"
#include "base/FileText.h"
#include "base/ProgramFolder.h"
#include "base/TextCodec.h"
#include "base/Threads.h"
#include "classify/ClassificationResult.h"
#include "classify/Run.h"
#include "cli/Progress.h"
#include "dictionary/Wordlist.h"
#include "input/DomainListReader.h"
#include "output/ChunkClassifier.h"
#include "output/ListFiles.h"
#include "output/SortedLists.h"

namespace corvantis {
namespace {

using Wordlists = std::array<std::unique_ptr<TStringHashTrie>, kWordlistSlotCount>;

Wordlists LoadWordlists(const CommandLineOptions& options) {
    Wordlists wordlists;
    const std::filesystem::path programFolder = ProgramFolder();
    for (int slot = 0; slot < kWordlistSlotCount; ++slot) {
        wordlists[slot] = std::make_unique<TStringHashTrie>();
        if (const auto& file = options.WordlistFiles[slot]) {
            LoadWordlist(wordlists[slot], *file);
            continue;
        }
        if (programFolder.empty()) continue;
        if (const auto file = DefaultWordlistFile(programFolder, slot + 1))
            LoadWordlist(wordlists[slot], *file);
    }
    return wordlists;
}

ClassifierSettings ReadSettings(const CommandLineOptions& options) {
    ClassifierSettingsText text = options.SettingsText;
    // The filter is compared with decoded lines, so it is decoded the same way.
    if (!IsValidUtf8(text.Extension)) text.Extension = Windows1252ToUtf8(text.Extension);
    return ReadClassifierSettings(text);
}

// The open domain list: standard input or a file, closed at the end.
class DomainInput {
public:
    explicit DomainInput(const std::string& domainFile) {
        if (domainFile.empty() || domainFile == "-") {
            m_name = "standard input";
            return;
        }
        m_name = domainFile;
        m_file = OpenDomainListFile(m_name);
    }
    int Fd() const { return m_file.Get() >= 0 ? m_file.Get() : STDIN_FILENO; }
    const std::filesystem::path& Name() const { return m_name; }

private:
    FileDescriptor m_file;
    std::filesystem::path m_name;
};

struct DirectoryOptions {
    std::uint64_t MemoryBudget;
    std::optional<std::filesystem::path> TempDir;
};

// 1 GiB or half of the physical memory, whichever is smaller.
std::uint64_t DefaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::uint64_t budget = std::uint64_t{1} << 30;
    if (pages > 0 && pageSize > 0) {
        budget = std::min(
            budget, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2);
    }
    return std::max(budget, kMinimumMemoryBudget);
}

// The folder of --temp-dir: it must exist and take files, and the sorted
// runs of runs that were killed there are removed.
void PrepareTempDir(const std::filesystem::path& folder) {
    ProveWritable(folder);
    RemoveStaleSpillFolders(folder);
}

// Writes the seven statistics lines to fd.
void WriteStatistics(int fd, const ClassificationResult& result, const char* what) {
    std::string text;
    for (const std::string& label : StatisticsLabelTexts(result)) {
        text += label;
        text += '\n';
    }
    WriteAll(fd, text, what);
}

// The prefix of text that holds its first `lines` lines.
std::string_view FirstLines(std::string_view text, std::size_t lines) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// Counts the chunk's domains in input order (their lines go elsewhere).
// When Total would pass 2147483647 the "Integer overflow" error propagates
// with `counted` at the number of domains added before it, which is where
// one thread would have stopped.
void CountDomains(const ChunkOutput& out, ClassificationResult& counts, std::size_t& counted) {
    for (counted = 0; counted < out.Categories.size(); ++counted)
        counts.AddCount(out.Categories[counted]);
}

void RunStreaming(DomainListReader& reader, const ChunkContext& context, int jobs,
                  Progress& progress) {
    ClassificationResult counts;
    WriteAll(STDOUT_FILENO, StreamHeader(context.Format, context.Words), "standard output");
    RunChunkPipeline<ChunkOutput>(reader, jobs, ChunkClassifier(context), [&](ChunkOutput& out) {
        std::size_t counted = 0;
        try {
            CountDomains(out, counts, counted);
        } catch (...) {
            WriteAll(STDOUT_FILENO, FirstLines(out.Text, counted), "standard output");
            throw;
        }
        WriteAll(STDOUT_FILENO, out.Text, "standard output");
        if (out.Error) std::rethrow_exception(out.Error);
        progress.Update(out.EndOffset, counts.Total());
    });
    progress.Clear();
    WriteStatistics(STDERR_FILENO, counts, "standard error");
}

void RunDirectory(DomainListReader& reader, const ChunkContext& context, int jobs,
                  Progress& progress, const OutputFolder& folder, const DirectoryOptions& options) {
    ClassificationResult counts;
    ListFilesWriter writer(folder.Path());
    const bool sort = context.Settings.SortOutput;
    std::optional<SortedLists> sorted;
    if (sort) {
        sorted.emplace(
            SortedListsSettings{options.MemoryBudget, options.TempDir.value_or(folder.Path()), jobs,
                                context.Words},
            progress);
    } else {
        // Unsorted lists go straight to their files, in input order.
        for (int c = 0; c < kDomainCategoryCount; ++c) writer.Begin(static_cast<DomainCategory>(c));
    }
    RunChunkPipeline<ChunkOutput>(reader, jobs, ChunkClassifier(context), [&](ChunkOutput& out) {
        std::size_t counted = 0;
        CountDomains(out, counts, counted);
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            if (sort) {
                sorted->Add(static_cast<DomainCategory>(c), out.ListRecords[c]);
            } else if (!out.ListTexts[c].empty()) {
                writer.Append(static_cast<DomainCategory>(c), out.ListTexts[c]);
            }
        }
        if (out.Error) std::rethrow_exception(out.Error);
        progress.Update(out.EndOffset, counts.Total());
    });
    if (sort) {
        sorted->WriteTo(writer);
        sorted.reset();  // its runs go before the lists take their place
    } else {
        for (int c = 0; c < kDomainCategoryCount; ++c) writer.End(static_cast<DomainCategory>(c));
    }
    progress.Clear();
    writer.Commit();
    WriteStatistics(STDOUT_FILENO, counts, "standard output");
}

}  // namespace

void RunBatch(const CommandLineOptions& options) {
    const ClassifierSettings settings = ReadSettings(options);
    DomainInput input(options.DomainFile);
    const Wordlists wordlists = LoadWordlists(options);
    // Before any input is read, but only once the wordlists have loaded: a
    // run that fails on a wordlist leaves no new folder behind.
    std::optional<OutputFolder> folder;
    if (options.OutputDir) {
        folder.emplace(*options.OutputDir);
        RemoveStaleSpillFolders(folder->Path());
        if (options.TempDir) PrepareTempDir(*options.TempDir);
    }
    // Batch lists are long: the filters cost a few tens of milliseconds and
    // spare most dictionary lookups.
    const Dictionaries plain{*wordlists[0], *wordlists[1], *wordlists[2]};
    const DictionaryFilters filters(plain, settings);
    const Dictionaries dictionaries = filters.With(plain);

    const int jobs = options.Jobs > 0 ? options.Jobs : AvailableCores(kMaxJobs);
    DomainListReader reader(input.Fd(), input.Name(), DomainListReader::kDefaultBlockSize,
                            options.Zone ? InputFormat::Zone : InputFormat::DomainList);
    Progress progress(input.Fd());
    if (options.OutputDir) {
        const ChunkContext context{
            settings, dictionaries,
            settings.SortOutput ? OutputForm::SortRecords : OutputForm::ListTexts,
            StreamFormat::Tsv, options.Words};
        RunDirectory(reader, context, jobs, progress, *folder,
                     DirectoryOptions{options.MemoryBudget.value_or(DefaultMemoryBudget()),
                                      options.TempDir});
    } else {
        const ChunkContext context{settings, dictionaries, OutputForm::StreamLines,
                                   options.Format.value_or(StreamFormat::Tsv), options.Words};
        RunStreaming(reader, context, jobs, progress);
    }
    if (options.Zone) {
        WriteAll(STDERR_FILENO,
                 "Zone lines skipped: " + std::to_string(reader.ZoneLinesSkipped()) + "\n",
                 "standard error");
    }
}

}  // namespace corvantis
