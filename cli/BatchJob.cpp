#include "cli/BatchJob.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/ChunkPipeline.h"
#include "base/Errors.h"
#include "base/FdIo.h"
#include "base/FileText.h"
#include "base/ProgramFolder.h"
#include "base/TextCodec.h"
#include "base/Threads.h"
#include "classify/ClassificationResult.h"
#include "classify/Run.h"
#include "classify/Sorting.h"
#include "cli/ErrorText.h"
#include "cli/Progress.h"
#include "input/InputSequence.h"
#include "input/ZoneChunks.h"
#include "output/ChunkClassifier.h"
#include "output/ListFiles.h"
#include "output/SortedLists.h"
#include "reading/NameReader.h"

namespace corvantis {
namespace {

using Wordlists = std::array<std::unique_ptr<TStringHashTrie>, kWordlistSlotCount>;

Wordlists LoadWordlists(const BatchJob& job) {
    Wordlists wordlists;
    std::array<std::optional<std::filesystem::path>, kWordlistSlotCount> files;
    // The user's and the machine's own lists before those beside the program.
    std::vector<std::filesystem::path> folders = ConfigFolders();
    if (std::filesystem::path programFolder = ProgramFolder(); !programFolder.empty())
        folders.push_back(std::move(programFolder));
    for (int slot = 0; slot < kWordlistSlotCount; ++slot) {
        wordlists[slot] = std::make_unique<TStringHashTrie>();
        if (job.WordlistFiles[slot]) {
            files[slot] = job.WordlistFiles[slot];
        } else {
            files[slot] = DefaultWordlistFile(folders, slot + 1);
        }
    }
    // Side by side when the job may use several threads: a large wordlist
    // takes a tenth of a second, and three of them in turn add up. The
    // failures are taken in slot order, so a job that fails on two reports
    // the first, as when they load in turn.
    std::array<std::future<void>, kWordlistSlotCount> loads;
    for (int slot = 0; slot < kWordlistSlotCount; ++slot) {
        if (!files[slot]) continue;
        const auto load = [&wordlists, &files, slot] {
            LoadWordlist(wordlists[slot], *files[slot]);
        };
        loads[slot] = job.Jobs > 1 ? StartOrDefer(load) : std::async(std::launch::deferred, load);
    }
    for (std::future<void>& loaded : loads) {
        if (loaded.valid()) loaded.get();
    }
    return wordlists;
}

ClassifierSettings ReadSettings(const BatchJob& job) {
    ClassifierSettingsText text = job.Settings;
    // The filter is compared with decoded lines, so it is decoded the same way.
    std::string scratch;
    text.Extension = std::string(DecodeLine(text.Extension, scratch));
    return ReadClassifierSettings(text);
}

// The seven statistics lines.
std::string StatisticsText(const ClassificationResult& result) {
    std::string text;
    for (const std::string& label : StatisticsLabelTexts(result)) {
        text += label;
        text += '\n';
    }
    return text;
}

// Where the statistics go: standard error when streaming, standard output
// in directory mode.
struct StatisticsStream {
    int fd;
    const char* name;
};

// The input's size for the progress line: that of all files together when
// every one is a regular file, else none (the line then counts domains).
std::optional<std::uint64_t> RegularFilesSize(const std::vector<std::filesystem::path>& files) {
    std::uint64_t total = 0;
    for (const std::filesystem::path& file : files) {
        const std::optional<std::uint64_t> size = Progress::RegularFileSize(file);
        if (!size) return std::nullopt;
        total += *size;
    }
    return total;
}

// With --verbose: each file's statistics, once the file has been read, in
// the order of the files (those without domains too).
class FileStatistics {
public:
    FileStatistics(const InputSequence& input, bool zone, StatisticsStream stream)
        : m_input(input), m_zone(zone), m_stream(stream) {}

    // The categories of a chunk of file `part`, in input order.
    void Count(std::size_t part, const std::vector<DomainCategory>& categories) {
        WriteBlocksBefore(part);
        for (const DomainCategory category : categories) m_counts.AddCount(category);
    }
    // Every file has been read.
    void Finish() { WriteBlocksBefore(m_input.PartCount()); }

private:
    void WriteBlocksBefore(std::size_t part) {
        for (; m_next < part; ++m_next) {
            std::string text = m_input.PartName(m_next).string() + ":\n" + StatisticsText(m_counts);
            if (m_zone) {
                const ZoneReport report = m_input.ZoneReportOf(m_next);
                text += ZoneCountLines(report.LinesSkipped, report.NamesSkipped);
            }
            text += '\n';
            WriteAll(m_stream.fd, text, m_stream.name);
            m_counts = ClassificationResult();
        }
    }

    const InputSequence& m_input;
    const bool m_zone;
    const StatisticsStream m_stream;
    std::size_t m_next = 0;  // the first file whose block is still to come
    ClassificationResult m_counts;
};

// Where the records of a job go, chunk by chunk in input order.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // The form the workers are to make the records in.
    virtual OutputForm Form() const = 0;
    // The records of one chunk, or only its first `count` when counting
    // failed there (a failure follows).
    virtual void Take(const ChunkOutput& out, std::size_t count) = 0;
    // After the last chunk: the output complete, then the statistics.
    virtual void Finish(const ClassificationResult& counts) = 0;
    virtual StatisticsStream Statistics() const = 0;
};

// Standard output, as the records come; the statistics to standard error.
class StreamSink final : public RecordSink {
public:
    StreamSink(StreamFormat format, bool words, bool reading, Progress& progress)
        : m_progress(progress) {
        WriteAll(STDOUT_FILENO, StreamHeader(format, words, reading), "standard output");
    }
    OutputForm Form() const override { return OutputForm::StreamLines; }
    void Take(const ChunkOutput& out, std::size_t count) override {
        WriteAll(STDOUT_FILENO, FirstRecords(out.Text, count), "standard output");
    }
    void Finish(const ClassificationResult& counts) override {
        m_progress.Clear();
        WriteAll(STDERR_FILENO, StatisticsText(counts), "standard error");
    }
    StatisticsStream Statistics() const override { return {STDERR_FILENO, "standard error"}; }

private:
    // The prefix of text that holds its first `count` records, each ended by LF.
    static std::string_view FirstRecords(std::string_view text, std::size_t count) {
        std::size_t end = 0;
        for (std::size_t i = 0; i < count && end < text.size(); ++i) end = text.find('\n', end) + 1;
        return text.substr(0, end);
    }

    Progress& m_progress;
};

// The six lists of a folder, sorted or in input order; they replace the
// earlier six only once all are complete. The statistics to standard output.
class ListSink final : public RecordSink {
public:
    ListSink(const OutputFolder& folder, const ListFolderOutput& output, bool sorted, int jobs,
             bool columns, Progress& progress, const char*& stage)
        : m_writer(folder.Path()), m_progress(progress), m_stage(stage) {
        if (sorted) {
            const std::filesystem::path spillParent =
                output.SpillFolder.empty() ? folder.Path() : output.SpillFolder;
            m_sorted.emplace(SortedListsSettings{output.MemoryBudget, spillParent, jobs, columns},
                             progress);
        } else {
            for (int c = 0; c < kDomainCategoryCount; ++c) m_writer.Begin(Category(c));
        }
    }
    OutputForm Form() const override {
        return m_sorted ? OutputForm::ListSortRecords : OutputForm::ListTexts;
    }
    void Take(const ChunkOutput& out, std::size_t count) override {
        // A chunk cut short fails the job, which then commits nothing.
        if (count < out.Categories.size()) return;
        for (int c = 0; c < kDomainCategoryCount; ++c) {
            if (m_sorted) {
                m_sorted->Add(Category(c), out.ListRecords[c]);
            } else if (!out.ListTexts[c].empty()) {
                m_writer.Append(Category(c), out.ListTexts[c]);
            }
        }
    }
    void Finish(const ClassificationResult& counts) override {
        if (m_sorted) {
            m_stage = "sorting the lists";
            m_sorted->WriteTo(m_writer);
            m_sorted.reset();  // its spill files go before the lists take their place
        } else {
            for (int c = 0; c < kDomainCategoryCount; ++c) m_writer.End(Category(c));
        }
        m_progress.Clear();
        m_writer.Commit();
        WriteAll(STDOUT_FILENO, StatisticsText(counts), "standard output");
    }
    StatisticsStream Statistics() const override { return {STDOUT_FILENO, "standard output"}; }

private:
    static DomainCategory Category(int c) { return static_cast<DomainCategory>(c); }

    ListFilesWriter m_writer;
    std::optional<SortedLists> m_sorted;
    Progress& m_progress;
    const char*& m_stage;
};

// The "Integer overflow" of Total at the chunk's domain number `index`,
// named after its file and that domain's line, found by classifying the
// chunk's lines one by one as the workers did.
FileError OverflowAt(const ChunkStart& start, std::size_t index, const InputSequence& input,
                     const ChunkContext& context) {
    ChunkOutput one;
    const std::optional<std::uint64_t> line = LineOfItem(start, index, [&](std::string_view text) {
        one.Clear();
        ClassifyChunk(text, context, one);
        return !one.Categories.empty();
    });
    std::string message =
        std::string(kIntegerOverflowMessage) + ": more than 2,147,483,647 domains";
    if (line) message = "line " + std::to_string(*line) + ": " + message;
    return FileError(message, 0, input.PartName(start.Part));
}

// The chunk's work: a zone's chunk of text is read into names first
// (ZoneChunks.h), a chunk of names classified as it is.
ChunkWork<ChunkOutput> ZoneAwareClassifier(const ChunkContext& context) {
    return [&context](std::string_view chunk, ChunkOutput& out) {
        auto* zone = dynamic_cast<ZoneChunkNote*>(out.Note.get());
        if (!zone) {
            ClassifyChunk(chunk, context, out);
            return;
        }
        thread_local std::string names;
        names.clear();
        zone->Extract(names);
        ClassifyChunk(names, context, out);
    };
}

// On the consumer, before a chunk's records count: a zone chunk whose
// worker guessed wrong is read in order and classified here.
void SettleZoneChunk(ChunkOutput& out, const ChunkContext& context) {
    auto* zone = dynamic_cast<ZoneChunkNote*>(out.Note.get());
    if (!zone) return;
    thread_local std::string names;
    if (zone->Settle(names)) return;
    out.ClearRecords();
    ClassifyChunk(names, context, out);
}

// The output folder, made ready before any input is read; null when streaming.
std::unique_ptr<OutputFolder> PrepareListFolder(const BatchJob& job) {
    if (!job.ListFolder) return nullptr;
    return std::make_unique<OutputFolder>(job.ListFolder->Folder, job.ListFolder->SpillFolder);
}

constexpr const char* kLoadingWordlists = "loading the wordlists";

// With --reading: the model beside the program, its vocabulary joined by
// the words of the job's wordlists.
struct Reading {
    std::unique_ptr<ReadingModel> model;
    std::optional<NameReader> reader;

    Reading(const BatchJob& job, const Wordlists& wordlists) {
        if (!job.Reading) return;
        model = ReadingModel::Open(ProgramFolder() / kReadingModelFileName);
        const std::array<const TStringHashTrie*, kWordlistSlotCount> dictionaries{
            wordlists[0].get(), wordlists[1].get(), wordlists[2].get()};
        reader.emplace(*model, dictionaries);
    }
    ReadingFunction Function() const {
        if (!reader) return {};
        return
            [this](std::string_view name, std::string& out) { reader->AppendReading(name, out); };
    }
};

// The message of memory that ran out while doing `stage`; with sorting, it
// names the budget that --memory sets.
std::string OutOfMemoryText(const BatchJob& job, bool sorted, const char* stage) {
    std::string text = std::string("Out of memory while ") + stage;
    if (sorted && stage != kLoadingWordlists) {
        text += " (--memory " + std::to_string(job.ListFolder->MemoryBudget >> 20) +
                "M): a smaller --memory needs less";
    }
    return text;
}

void PerformBatchJob(const BatchJob& job, const char*& stage);

}  // namespace

void LimitMallocArenas() {
    // glibc gives threads that allocate at once arenas of their own, up to
    // eight a core, each reserving 64 MiB of address space: under an
    // address-space limit (ulimit -v) that reserve, not the lists, would use
    // it up, so then two arenas serve all threads (the workers allocate a
    // few buffers a chunk, so they hardly wait for each other). The limit
    // is fixed when a second thread first allocates, hence first thing.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 2);
}

void PerformBatchJob(const BatchJob& job) {
    // Before any sort, on any thread, makes its keys.
    if (job.Collation) SetCollationLocale(*job.Collation);
    const char* stage = kLoadingWordlists;
    try {
        PerformBatchJob(job, stage);
    } catch (const std::bad_alloc&) {
        const bool sorted = job.ListFolder && job.Settings.SortOutput;
        throw Error(OutOfMemoryText(job, sorted, stage));
    }
}

namespace {

void PerformBatchJob(const BatchJob& job, const char*& stage) {
    const ClassifierSettings settings = ReadSettings(job);
    InputSequence input(job.DomainFiles, job.Format);
    input.SetZoneOrigin(job.ZoneOrigin);
    input.CheckReadable();
    const Wordlists wordlists = LoadWordlists(job);
    const Reading reading(job, wordlists);
    // Only once the wordlists have loaded: a job that fails on a wordlist
    // leaves no new folder behind.
    const std::unique_ptr<OutputFolder> folder = PrepareListFolder(job);
    // Batch lists are long: the indexes cost a few tens of milliseconds and
    // spare most dictionary lookups.
    const Dictionaries plain{*wordlists[0], *wordlists[1], *wordlists[2]};
    const DictionaryIndex index(plain, settings);
    const Dictionaries dictionaries = index.With(plain);

    stage = "reading and classifying the domains";
    Progress progress(
        RegularFilesSize(job.DomainFiles),
        ChooseProgressStyle(job.ShowProgress, CurrentProgressStreams(), folder != nullptr),
        job.ShowProgress == ProgressRequest::On);
    std::unique_ptr<RecordSink> sink;
    if (folder) {
        sink = std::make_unique<ListSink>(*folder, *job.ListFolder, settings.SortOutput, job.Jobs,
                                          job.Words || job.Reading, progress, stage);
    } else {
        sink = std::make_unique<StreamSink>(job.RecordFormat, job.Words, job.Reading, progress);
    }
    const ChunkContext context{settings,     dictionaries,
                               sink->Form(), folder ? StreamFormat::Tsv : job.RecordFormat,
                               job.Words,    reading.Function()};
    const bool zone = job.Format == InputFormat::Zone;
    std::optional<FileStatistics> fileStatistics;
    if (job.Verbose) fileStatistics.emplace(input, zone, sink->Statistics());

    ClassificationResult counts;
    // A chunk that may hold the 2147483648th domain is kept, to name its line.
    if (!zone) input.RecordChunkStarts(std::numeric_limits<std::int32_t>::max());
    // With workers to share it, a zone is read by them too.
    if (zone && job.Jobs > 1) input.SetZoneChunking({.ForWorkers = true});
    const ChunkWork<ChunkOutput> work =
        zone ? ZoneAwareClassifier(context) : ChunkClassifier(context);
    RunChunkPipeline<ChunkOutput>(input, job.Jobs, work, [&](ChunkOutput& out) {
        SettleZoneChunk(out, context);
        // Counted in input order: when Total would pass 2147483647, the
        // domains before that one are what one thread would have handed on.
        const ChunkStart start = input.TakeChunkStart();
        std::size_t counted = 0;
        try {
            for (; counted < out.Categories.size(); ++counted)
                counts.AddCount(out.Categories[counted]);
        } catch (...) {
            sink->Take(out, counted);
            throw OverflowAt(start, counted, input, context);
        }
        sink->Take(out, counted);
        if (out.Error) std::rethrow_exception(out.Error);
        if (fileStatistics) fileStatistics->Count(out.Part, out.Categories);
        progress.Update(out.EndOffset, counts.Total());
    });
    if (fileStatistics) fileStatistics->Finish();
    sink->Finish(counts);
    for (std::size_t part = 0; part < input.PartCount(); ++part) {
        if (const std::optional<NulStop>& stop = input.EndedAtNul(part))
            WriteAll(STDERR_FILENO, NulStopLine(input.PartName(part), *stop), "standard error");
        WriteAll(STDERR_FILENO,
                 InputNoteLines(input.PartName(part), input.ZoneReportOf(part),
                                input.ZoneRecordLine(part)),
                 "standard error");
    }
    if (zone) {
        WriteAll(STDERR_FILENO, ZoneCountLines(input.ZoneLinesSkipped(), input.ZoneNamesSkipped()),
                 "standard error");
    }
}

}  // namespace
}  // namespace corvantis
