// The chunk pipeline: on any number of threads the consumer gets what one
// thread gives, in order, failures last; the window between reading and
// consuming is bounded by the text it holds, so many small chunks may be in
// flight behind a large one, and a few large ones no more than before.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/ChunkPipeline.h"

namespace corvantis {
namespace {

struct TestOutput {
    std::exception_ptr Error;
    std::uint64_t EndOffset = 0;
    std::size_t Part = 0;
    std::shared_ptr<ChunkNote> Note;
    std::string Text;
    void Clear() {
        Error = nullptr;
        Note.reset();
        Text.clear();
    }
};

// A note that holds text for the work, as a zone's chunk does.
class SizedNote final : public ChunkNote {
public:
    SizedNote(std::size_t id, std::size_t size) : Id(id), m_size(size) {}
    std::size_t TextSize() const override { return m_size; }
    const std::size_t Id;

private:
    std::size_t m_size;
};

struct PlannedChunk {
    std::size_t text = 0;  // bytes of the chunk itself
    std::size_t note = 0;  // bytes its note holds; 0: no note
    std::size_t part = 0;
    bool fails = false;  // reading it throws
};

// Hands out the planned chunks, and keeps what was in flight (read, not yet
// consumed) as each was read.
class PlannedSource final : public ChunkSource {
public:
    explicit PlannedSource(std::vector<PlannedChunk> plan) : m_plan(std::move(plan)) {}

    bool NextChunk(std::string& chunk) override {
        if (m_next == m_plan.size()) return false;
        const PlannedChunk& planned = m_plan[m_next];
        if (planned.fails) throw std::runtime_error("chunk " + std::to_string(m_next) + " failed");
        chunk.assign(planned.text, static_cast<char>('a' + m_next % 26));
        if (!chunk.empty()) chunk.front() = static_cast<char>('0' + m_next % 10);
        m_bytes += planned.text + 1;
        m_part = planned.part;
        if (planned.note > 0) m_note = std::make_shared<SizedNote>(m_next, planned.note);

        const std::size_t size = planned.text + planned.note;
        m_sizes.push_back(size);
        m_largest = std::max(m_largest, size);
        const std::size_t read = ++m_next;
        const std::size_t consumed = Consumed.load();
        std::size_t bytes = 0;
        for (std::size_t i = consumed; i < read; ++i) bytes += m_sizes[i];
        MostInFlight = std::max(MostInFlight.load(), read - consumed);
        MostBytesOverLargest =
            std::max(MostBytesOverLargest.load(),
                     static_cast<double>(bytes) / static_cast<double>(m_largest));
        {
            const std::lock_guard lock(m_mutex);
            m_read = read;
        }
        m_readChanged.notify_all();
        return true;
    }
    std::uint64_t BytesRead() const override { return m_bytes; }
    std::size_t PartIndex() const override { return m_part; }
    std::shared_ptr<ChunkNote> TakeChunkNote() override { return std::move(m_note); }

    // Whether `count` chunks have been read within a few seconds.
    bool WaitUntilRead(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_readChanged.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return m_read >= count; });
    }

    std::atomic<std::size_t> Consumed{0};  // kept by the test's consumer
    std::atomic<std::size_t> MostInFlight{0};
    std::atomic<double> MostBytesOverLargest{0};

private:
    std::vector<PlannedChunk> m_plan;
    std::size_t m_next = 0;
    std::uint64_t m_bytes = 0;
    std::size_t m_part = 0;
    std::shared_ptr<ChunkNote> m_note;
    std::vector<std::size_t> m_sizes;
    std::size_t m_largest = std::size_t{64} << 10;  // the pipeline's least
    std::mutex m_mutex;
    std::condition_variable m_readChanged;
    std::size_t m_read = 0;
};

// What the consumer saw of one chunk.
struct Seen {
    std::string text;
    std::uint64_t endOffset;
    std::size_t part;
    long note;  // its id, -1 for none
    std::string error;
    bool operator==(const Seen&) const = default;
};

// The work: a digest of the chunk and its note, after a pause of a few
// microseconds now and then, so that chunks finish out of order.
void Digest(std::string_view chunk, TestOutput& out) {
    thread_local std::mt19937 random(std::hash<std::thread::id>()(std::this_thread::get_id()));
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
    if (chunk.size() == 7) throw std::runtime_error("work failed");
    out.Text = std::to_string(chunk.size()) + ":" + std::string(chunk.substr(0, 1));
    if (const auto* note = dynamic_cast<const SizedNote*>(out.Note.get()))
        out.Text += "+" + std::to_string(note->TextSize());
}

std::vector<Seen> RunPlan(const std::vector<PlannedChunk>& plan, int jobs) {
    PlannedSource source(plan);
    std::vector<Seen> seen;
    const ChunkWork<TestOutput> work = Digest;
    RunChunkPipeline<TestOutput>(source, jobs, work, [&](TestOutput& out) {
        std::string error;
        if (out.Error) {
            try {
                std::rethrow_exception(out.Error);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        const auto* note = dynamic_cast<const SizedNote*>(out.Note.get());
        seen.push_back(
            {out.Text, out.EndOffset, out.Part, note ? static_cast<long>(note->Id) : -1L, error});
    });
    return seen;
}

// count chunks of `text` bytes (and notes of `note`), in part `part`.
void Add(std::vector<PlannedChunk>& plan, std::size_t count, std::size_t text, std::size_t note = 0,
         std::size_t part = 0) {
    for (std::size_t i = 0; i < count; ++i) plan.push_back({text, note, part, false});
}

std::vector<PlannedChunk> SmallFilesAmongLarge(std::size_t files) {
    std::vector<PlannedChunk> plan;
    std::mt19937 random(5);
    for (std::size_t part = 0; part < files; ++part) {
        // Most files are one small chunk; now and then one of several large.
        const bool large = random() % 10 == 0;
        Add(plan, large ? 1 + random() % 3 : 1, large ? 300'000 : 8 + random() % 3000, 0, part);
    }
    return plan;
}

TEST(ChunkPipeline, AnyNumberOfThreadsGivesWhatOneGives) {
    std::vector<PlannedChunk> mixed = SmallFilesAmongLarge(400);
    std::vector<PlannedChunk> notes;  // chunks without text, their text in notes
    for (std::size_t i = 0; i < 300; ++i)
        notes.push_back({0, i % 50 == 0 ? 200'000u : 40u, i, false});
    std::vector<PlannedChunk> readFails = SmallFilesAmongLarge(150);
    readFails.push_back({0, 0, 150, true});
    Add(readFails, 20, 100, 0, 151);
    std::vector<PlannedChunk> readFailsFirst{{0, 0, 0, true}};
    Add(readFailsFirst, 5, 100);
    std::vector<PlannedChunk> workFails = SmallFilesAmongLarge(150);
    Add(workFails, 1, 7, 0, 150);  // the work throws on a chunk of 7 bytes
    Add(workFails, 30, 100, 0, 151);

    const struct {
        const char* name;
        std::vector<PlannedChunk> plan;
        std::size_t handed;  // outputs the consumer gets
        const char* lastError;
    } cases[] = {
        {"no chunks", {}, 0, ""},
        {"small files among large ones", mixed, mixed.size(), ""},
        {"text in notes", notes, notes.size(), ""},
        {"a read fails after small files", readFails, readFails.size() - 20, "chunk "},
        {"the first read fails", readFailsFirst, 1, "chunk 0 failed"},
        {"the work fails after small files", workFails, workFails.size() - 30, "work failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Seen> one = RunPlan(c.plan, 1);
        ASSERT_EQ(one.size(), c.handed);
        for (std::size_t i = 0; i + 1 < one.size(); ++i) ASSERT_EQ(one[i].error, "") << i;
        if (!one.empty()) {
            EXPECT_EQ(one.back().error.rfind(c.lastError, 0), 0u) << one.back().error;
        }
        for (const int jobs : {2, 3, 8}) {
            SCOPED_TRACE(jobs);
            for (int round = 0; round < 3; ++round) EXPECT_TRUE(RunPlan(c.plan, jobs) == one);
        }
    }
}

// The consumer holds on to the first output until the reader has read all
// it may: as many small chunks as the text bound lets in, which is more
// than a window of a few chunks would; never more text than 2 * jobs + 2
// of the largest chunks (and the one read last), never more chunks than 8
// times that.
TEST(ChunkPipeline, TheWindowHoldsManySmallChunksAndFewLargeOnes) {
    constexpr int kJobs = 2;
    constexpr std::size_t kWindow = 2 * kJobs + 2;
    std::vector<PlannedChunk> large;
    Add(large, 100, 300'000);
    std::vector<PlannedChunk> smallAfterLarge;
    Add(smallAfterLarge, 1, 1'000'000);
    Add(smallAfterLarge, 200, 500);
    std::vector<PlannedChunk> smallNotes;
    Add(smallNotes, 200, 0, 300);
    std::vector<PlannedChunk> mediumAfterLarge;  // bound by the text, not the count
    Add(mediumAfterLarge, 1, 1'000'000);
    Add(mediumAfterLarge, 200, 200'000);

    const struct {
        const char* name;
        std::vector<PlannedChunk> plan;
        std::size_t reached;  // chunks in flight while the first is held
        std::size_t most;     // at any time
    } cases[] = {
        {"large chunks", large, kWindow, kWindow},
        {"small chunks after a large one", smallAfterLarge, 8 * kWindow, 8 * kWindow},
        {"small notes", smallNotes, 8 * kWindow, 8 * kWindow},
        // 1 MB and 25 of 200 KB fill the 6 MB; without the 1 MB, 30.
        {"medium chunks after a large one", mediumAfterLarge, 26, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlannedSource source(c.plan);
        bool reached = false;
        std::size_t handed = 0;
        const ChunkWork<TestOutput> work = Digest;
        RunChunkPipeline<TestOutput>(source, kJobs, work, [&](TestOutput& out) {
            ASSERT_FALSE(out.Error);
            if (handed++ == 0) reached = source.WaitUntilRead(c.reached);
            ++source.Consumed;
        });
        EXPECT_EQ(handed, c.plan.size());
        EXPECT_TRUE(reached) << "in flight at most " << source.MostInFlight;
        EXPECT_LE(source.MostInFlight, c.most);
        EXPECT_LE(source.MostBytesOverLargest, kWindow + 1.0);
    }
}

}  // namespace
}  // namespace corvantis
