#include "ChunkPipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "DomainListReader.h"
#include "Errors.h"

namespace corvantis {
namespace {

void RunOnCallingThread(DomainListReader& reader, const ChunkContext& context,
                        const ChunkConsumer& consume) {
    std::string chunk;
    ChunkOutput out;  // reused: no fresh pages a chunk
    for (;;) {
        out.Clear();
        try {
            if (!reader.NextChunk(chunk)) return;
            ClassifyChunk(chunk, context, out);
        } catch (...) {
            out.Error = std::current_exception();
        }
        out.EndOffset = reader.BytesRead();
        consume(out);
        if (out.Error) return;
    }
}

// A pipe whose read end the reader thread polls next to its input, so that
// stopping early never waits for input that may never come.
class CancelPipe {
public:
    CancelPipe() {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    }
    CancelPipe(const CancelPipe&) = delete;
    CancelPipe& operator=(const CancelPipe&) = delete;
    ~CancelPipe() {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    int ReadEnd() const { return m_fds[0]; }
    void Signal() {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(m_fds[1], &byte, 1);
    }

private:
    int m_fds[2];
};

class ParallelPipeline {
public:
    ParallelPipeline(DomainListReader& reader, const ChunkContext& context, int jobs)
        : m_reader(reader),
          m_context(context),
          m_jobs(jobs),
          m_window(2 * static_cast<std::uint64_t>(jobs) + 2) {}

    void Run(const ChunkConsumer& consume) {
        m_reader.SetCancelDescriptor(m_cancel.ReadEnd());
        std::vector<std::thread> threads;
        std::exception_ptr failure;
        try {
            threads.emplace_back([this] { ReadChunks(); });
            for (int i = 0; i < m_jobs; ++i) threads.emplace_back([this] { ClassifyChunks(); });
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
        m_reader.SetCancelDescriptor(-1);
        if (failure) std::rethrow_exception(failure);
    }

private:
    struct Task {
        std::uint64_t Sequence;
        std::string Chunk;
        std::uint64_t EndOffset;
    };

    void ReadChunks() {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_roomFree.wait(lock, [&] { return m_stopping || m_read - m_consumed < m_window; });
                if (m_stopping) break;
            }
            Task task{0, {}, 0};
            std::exception_ptr error;
            bool more = false;
            try {
                more = m_reader.NextChunk(task.Chunk);
            } catch (...) {
                error = std::current_exception();
            }
            task.EndOffset = m_reader.BytesRead();

            const std::lock_guard lock(m_mutex);
            if (error) {
                ChunkOutput out;
                out.Error = std::move(error);
                out.EndOffset = task.EndOffset;
                m_done.emplace(m_read++, std::move(out));
                m_outputReady.notify_one();
            }
            if (error || !more) break;
            task.Sequence = m_read++;
            m_work.push_back(std::move(task));
            m_workReady.notify_one();
        }
        const std::lock_guard lock(m_mutex);
        m_readingEnded = true;
        m_workReady.notify_all();
        m_outputReady.notify_one();
    }

    void ClassifyChunks() {
        for (;;) {
            Task task{0, {}, 0};
            ChunkOutput out;
            {
                std::unique_lock lock(m_mutex);
                m_workReady.wait(lock,
                                 [&] { return m_stopping || !m_work.empty() || m_readingEnded; });
                if (m_stopping || m_work.empty()) return;
                task = std::move(m_work.front());
                m_work.pop_front();
                if (!m_spareOutputs.empty()) {
                    out = std::move(m_spareOutputs.back());
                    m_spareOutputs.pop_back();
                }
            }
            ClassifyChunk(task.Chunk, m_context, out);
            out.EndOffset = task.EndOffset;

            const std::lock_guard lock(m_mutex);
            m_done.emplace(task.Sequence, std::move(out));
            m_outputReady.notify_one();
        }
    }

    void ConsumeInOrder(const ChunkConsumer& consume) {
        for (;;) {
            ChunkOutput out;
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
            if (m_spareOutputs.size() < m_window) m_spareOutputs.push_back(std::move(out));
            m_roomFree.notify_one();
        }
    }

    DomainListReader& m_reader;
    const ChunkContext& m_context;
    const int m_jobs;
    const std::uint64_t m_window;
    CancelPipe m_cancel;

    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_outputReady;
    std::condition_variable m_roomFree;
    std::deque<Task> m_work;
    std::map<std::uint64_t, ChunkOutput> m_done;
    // Outputs the consumer is done with, cleared, buffers and all, for the
    // workers to fill again: fresh memory for each chunk costs a page fault
    // every 4 KiB, as much as formatting a large output. At most one per
    // chunk in flight.
    std::vector<ChunkOutput> m_spareOutputs;
    std::uint64_t m_read = 0;      // chunks read, and the next sequence number
    std::uint64_t m_consumed = 0;  // chunks handed to the consumer
    bool m_readingEnded = false;
    bool m_stopping = false;
};

}  // namespace

void RunChunkPipeline(DomainListReader& reader, const ChunkContext& context, int jobs,
                      const ChunkConsumer& consume) {
    if (jobs <= 1) {
        RunOnCallingThread(reader, context, consume);
        return;
    }
    ParallelPipeline(reader, context, jobs).Run(consume);
}

}  // namespace corvantis
