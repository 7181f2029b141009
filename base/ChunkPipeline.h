#pragma once
// Works a text through `jobs` threads chunk by chunk and hands the outputs
// back in input order, so that the result is the same whatever the number
// of threads.
//
// With jobs > 1 a reader thread takes chunks from the source into a queue
// that `jobs` workers drain, while the calling thread consumes the outputs
// in order. Between reading and consuming there are at most as many bytes
// of text as 2 * jobs + 2 of the largest chunks so far (64 KiB at least),
// and at most 8 times that many chunks, so memory stays bounded however long
// the input is, and a slow consumer (a full pipe on standard output) holds
// the reader back. The bytes, not the chunks, fill the window: many small
// files end many small chunks, and a window of a few chunks, full of small
// ones done and waiting behind one large one, would leave the workers idle.
// With jobs == 1 all of it happens on the calling thread, one chunk after
// the other.
//
// Failure: a chunk that the source fails to read reaches the consumer as an
// output without lines whose Error is set, after all chunks read before it.
// A worker's failure is the Error of its chunk's output. A chunk whose Error
// is set is the last one handed over. A consumer that throws stops the
// pipeline; the exception propagates from RunChunkPipeline once every thread
// has ended.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvantis {

// What a source says about a chunk beyond its text, for the work and the
// consumer of that source (a zone's chunk, input/ZoneChunks.h, is one).
class ChunkNote {
public:
    virtual ~ChunkNote() = default;
    // The text the note holds for the work, beyond the chunk's own.
    virtual std::size_t TextSize() const { return 0; }
};

// Where the chunks come from.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // Replaces chunk with the next chunk of whole lines; false at the end.
    // Throws on a read failure.
    virtual bool NextChunk(std::string& chunk) = 0;
    // Input bytes taken so far, for progress.
    virtual std::uint64_t BytesRead() const = 0;
    // Makes reads end the input as soon as cancelFd is readable (-1: never),
    // so that a reader thread blocked on a pipe or a terminal can be stopped.
    // A source that never blocks may ignore it.
    virtual void SetCancelDescriptor(int cancelFd) { static_cast<void>(cancelFd); }
    // Which part of the input (a file of several) the last chunk came from.
    virtual std::size_t PartIndex() const { return 0; }
    // The note of the last chunk, if it has one; taken once.
    virtual std::shared_ptr<ChunkNote> TakeChunkNote() { return nullptr; }
};

// A pipe whose read end a source polls next to its input, so that stopping
// early never waits for input that may never come.
class CancelPipe {
public:
    CancelPipe();
    CancelPipe(const CancelPipe&) = delete;
    CancelPipe& operator=(const CancelPipe&) = delete;
    ~CancelPipe();
    int ReadEnd() const { return m_fds[0]; }
    void Signal();

private:
    int m_fds[2];
};

// What a pipeline's output must offer (ChunkOutput of output/ChunkClassifier.h
// is one): default construction, moves, `std::exception_ptr Error`,
// `std::uint64_t EndOffset` and `void Clear()`, which empties it but keeps
// its buffers' memory. An output with a `std::size_t Part` is told its
// chunk's part (ChunkSource::PartIndex), one with a
// `std::shared_ptr<ChunkNote> Note` its chunk's note, before the work runs.
template <typename Output>
using ChunkWork = std::function<void(std::string_view chunk, Output& out)>;
template <typename Output>
using ChunkConsumer = std::function<void(Output& out)>;

namespace chunk_pipeline_detail {

// Where the chunk came from, for the outputs that ask.
template <typename Output>
void SetPlace(Output& out, std::uint64_t endOffset, std::size_t part,
              std::shared_ptr<ChunkNote> note = nullptr) {
    out.EndOffset = endOffset;
    if constexpr (requires { out.Part; }) out.Part = part;
    if constexpr (requires { out.Note; }) out.Note = std::move(note);
}

template <typename Output>
void Work(const ChunkWork<Output>& work, std::string_view chunk, Output& out) {
    try {
        work(chunk, out);
    } catch (...) {
        out.Error = std::current_exception();
    }
}

template <typename Output>
void RunOnCallingThread(ChunkSource& source, const ChunkWork<Output>& work,
                        const ChunkConsumer<Output>& consume) {
    std::string chunk;
    Output out;  // reused: no fresh pages a chunk
    for (;;) {
        out.Clear();
        try {
            if (!source.NextChunk(chunk)) return;
            SetPlace(out, source.BytesRead(), source.PartIndex(), source.TakeChunkNote());
            Work(work, chunk, out);
        } catch (...) {
            out.Error = std::current_exception();
            SetPlace(out, source.BytesRead(), source.PartIndex());
        }
        consume(out);
        if (out.Error) return;
    }
}

template <typename Output>
class ParallelPipeline {
public:
    ParallelPipeline(ChunkSource& source, const ChunkWork<Output>& work, int jobs)
        : m_source(source),
          m_work(work),
          m_jobs(jobs),
          m_window(2 * static_cast<std::uint64_t>(jobs) + 2),
          m_chunksInFlight(kChunksPerWindowChunk * m_window) {}

    void Run(const ChunkConsumer<Output>& consume) {
        m_source.SetCancelDescriptor(m_cancel.ReadEnd());
        std::vector<std::thread> threads;
        std::exception_ptr failure;
        try {
            threads.emplace_back([this] { ReadChunks(); });
            for (int i = 0; i < m_jobs; ++i) threads.emplace_back([this] { WorkChunks(); });
            ConsumeInOrder(consume);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cancel.Signal();
        m_roomFree.notify_all();
        m_workReady.notify_all();
        for (std::thread& thread : threads) thread.join();
        m_source.SetCancelDescriptor(-1);
        if (failure) std::rethrow_exception(failure);
    }

private:
    struct Task {
        std::uint64_t sequence = 0;
        std::string chunk;
        std::uint64_t endOffset = 0;
        std::size_t part = 0;
        std::shared_ptr<ChunkNote> note;
    };

    // The least that a chunk counts as the largest one so far, so that an
    // input of small chunks only still has a window of a few blocks.
    static constexpr std::size_t kLeastLargestChunk = std::size_t{64} << 10;
    static constexpr std::uint64_t kChunksPerWindowChunk = 8;

    // Whether another chunk may be read; waits for room in the window.
    bool WaitForRoom() {
        std::unique_lock lock(m_mutex);
        m_roomFree.wait(lock, [&] {
            return m_stopping || (m_read - m_consumed < m_chunksInFlight &&
                                  m_bytesInFlight < m_window * m_largestChunk);
        });
        return !m_stopping;
    }

    // A chunk read, with this much text, is in flight (under m_mutex).
    void TakeIntoWindow(std::size_t bytes) {
        m_sizesInFlight.push_back(bytes);
        m_bytesInFlight += bytes;
        if (bytes > m_largestChunk) m_largestChunk = bytes;
        ++m_read;
    }

    void ReadChunks() {
        while (WaitForRoom()) {
            Task task;
            std::exception_ptr error;
            bool more = false;
            try {
                more = m_source.NextChunk(task.chunk);
                if (more) task.note = m_source.TakeChunkNote();
            } catch (...) {
                error = std::current_exception();
            }
            task.endOffset = m_source.BytesRead();
            task.part = m_source.PartIndex();

            const std::size_t bytes = task.chunk.size() + (task.note ? task.note->TextSize() : 0);
            const std::lock_guard lock(m_mutex);
            if (error) {
                Output out;
                out.Error = std::move(error);
                SetPlace(out, task.endOffset, task.part);
                m_done.emplace(m_read, std::move(out));
                TakeIntoWindow(0);
                m_outputReady.notify_one();
                break;
            }
            if (!more) break;
            task.sequence = m_read;
            TakeIntoWindow(bytes);
            m_tasks.push_back(std::move(task));
            m_workReady.notify_one();
        }
        const std::lock_guard lock(m_mutex);
        m_readingEnded = true;
        m_workReady.notify_all();
        m_outputReady.notify_one();
    }

    // The next task and an output to fill; false when there is no more work.
    bool TakeTask(Task& task, Output& out) {
        std::unique_lock lock(m_mutex);
        m_workReady.wait(lock, [&] { return m_stopping || !m_tasks.empty() || m_readingEnded; });
        if (m_stopping || m_tasks.empty()) return false;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
        if (!m_spareOutputs.empty()) {
            out = std::move(m_spareOutputs.back());
            m_spareOutputs.pop_back();
        }
        return true;
    }

    void WorkChunks() {
        for (;;) {
            Task task;
            Output out;
            if (!TakeTask(task, out)) return;
            SetPlace(out, task.endOffset, task.part, std::move(task.note));
            Work(m_work, task.chunk, out);

            const std::lock_guard lock(m_mutex);
            m_done.emplace(task.sequence, std::move(out));
            m_outputReady.notify_one();
        }
    }

    void ConsumeInOrder(const ChunkConsumer<Output>& consume) {
        for (;;) {
            Output out;
            {
                std::unique_lock lock(m_mutex);
                m_outputReady.wait(lock, [&] {
                    return m_done.contains(m_consumed) || (m_readingEnded && m_consumed == m_read);
                });
                const auto next = m_done.find(m_consumed);
                if (next == m_done.end()) return;
                out = std::move(next->second);
                m_done.erase(next);
            }
            consume(out);
            if (out.Error) return;
            out.Clear();
            const std::lock_guard lock(m_mutex);
            ++m_consumed;
            m_bytesInFlight -= m_sizesInFlight.front();
            m_sizesInFlight.pop_front();
            if (m_spareOutputs.size() < m_window) m_spareOutputs.push_back(std::move(out));
            m_roomFree.notify_one();
        }
    }

    ChunkSource& m_source;
    const ChunkWork<Output>& m_work;
    const int m_jobs;
    const std::uint64_t m_window;          // in chunks as large as the largest so far
    const std::uint64_t m_chunksInFlight;  // at most
    CancelPipe m_cancel;

    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_outputReady;
    std::condition_variable m_roomFree;
    std::deque<Task> m_tasks;
    std::map<std::uint64_t, Output> m_done;
    // Outputs the consumer is done with, cleared, buffers and all, for the
    // workers to fill again: fresh memory for each chunk costs a page fault
    // every 4 KiB, as much as formatting a large output. At most m_window,
    // however many small chunks are in flight: each keeps its buffers.
    std::vector<Output> m_spareOutputs;
    // The text of each chunk read and not yet consumed, oldest first.
    std::deque<std::size_t> m_sizesInFlight;
    std::uint64_t m_bytesInFlight = 0;
    std::size_t m_largestChunk = kLeastLargestChunk;
    std::uint64_t m_read = 0;      // chunks read, and the next sequence number
    std::uint64_t m_consumed = 0;  // chunks handed to the consumer
    bool m_readingEnded = false;
    bool m_stopping = false;
};

}  // namespace chunk_pipeline_detail

// work runs on the workers (or the calling thread); consume on the calling
// thread, in input order.
template <typename Output>
void RunChunkPipeline(ChunkSource& source, int jobs, const ChunkWork<Output>& work,
                      const ChunkConsumer<Output>& consume) {
    if (jobs <= 1) {
        chunk_pipeline_detail::RunOnCallingThread(source, work, consume);
        return;
    }
    chunk_pipeline_detail::ParallelPipeline<Output>(source, work, jobs).Run(consume);
}

}  // namespace corvantis
