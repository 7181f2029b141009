#include "classify/ParallelRun.h"

#include <sys/mman.h>

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/Threads.h"
#include "classify/DomainLines.h"
#include "classify/Run.h"
#include "classify/Sorting.h"

namespace corvantis {
namespace {

// As many threads as a batch run may take.
constexpr int kMaxRunJobs = 256;
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

struct ChunkTexts {
    std::array<std::string, kDomainCategoryCount> Texts;
    std::array<std::int32_t, kDomainCategoryCount> Counts{};
    std::exception_ptr Error;
    std::uint64_t EndOffset = 0;

    void Clear() {
        for (std::string& text : Texts) text.clear();
        Counts.fill(0);
        Error = nullptr;
        EndOffset = 0;
    }
};

// A block of pages of its own. Freed, it goes back to the system at once;
// the allocator would keep a freed block of its heap resident, so that the
// join below would hold every block and the joined text at the same time.
class PageBlock {
public:
    PageBlock() {
        void* pages =
            mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        m_data = static_cast<char*>(pages);
    }
    PageBlock(PageBlock&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    PageBlock& operator=(PageBlock&&) = delete;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    ~PageBlock() {
        if (m_data != nullptr) munmap(m_data, kBlockSize);
    }

    std::size_t Room() const { return kBlockSize - m_size; }
    void Append(std::string_view bytes) {
        std::memcpy(m_data + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    std::string_view View() const { return {m_data, m_size}; }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
};

// A text gathered in blocks of fixed size, joined once at the end.
class BlockText {
public:
    void Append(std::string_view bytes) {
        while (!bytes.empty()) {
            if (m_blocks.empty() || m_blocks.back().Room() == 0) m_blocks.emplace_back();
            PageBlock& block = m_blocks.back();
            const std::size_t take = std::min(bytes.size(), block.Room());
            block.Append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            m_size += take;
        }
    }

    // The whole text; each block is freed as soon as it is copied, so the
    // join needs one block more than the text.
    std::string Join() {
        std::string text;
        text.reserve(m_size);
        for (PageBlock& block : m_blocks) {
            text += block.View();
            PageBlock spent(std::move(block));
        }
        m_blocks.clear();
        m_size = 0;
        return text;
    }

private:
    std::vector<PageBlock> m_blocks;
    std::size_t m_size = 0;
};

}  // namespace

int RunJobs() { return AvailableCores(kMaxRunJobs); }

ParallelRunResult RunClassificationInParallel(ChunkSource& source, std::uint64_t textBytes,
                                              const ClassifierSettings& settings,
                                              const Dictionaries& dictionaries, int jobs) {
    std::optional<DictionaryIndex> index;
    if (textBytes >= kIndexMinTextSize) index.emplace(dictionaries, settings);
    const Dictionaries used = index ? index->With(dictionaries) : dictionaries;

    const ChunkWork<ChunkTexts> work = [&](std::string_view chunk, ChunkTexts& out) {
        DomainLineParts parts;
        DomainMatch match;
        ForEachDomainListLine(chunk, [&](std::string_view line) {
            if (!ClassifyLine(line, settings, used, parts, match)) return;
            const auto category = static_cast<std::size_t>(match.Category);
            AppendResultLine(out.Texts[category], match);
            out.Texts[category] += '\n';
            ++out.Counts[category];
        });
    };

    ParallelRunResult result;
    std::array<BlockText, kDomainCategoryCount> gathered;
    RunChunkPipeline<ChunkTexts>(source, jobs, work, [&](ChunkTexts& out) {
        if (out.Error) std::rethrow_exception(out.Error);
        for (std::size_t c = 0; c < kDomainCategoryCount; ++c) {
            for (std::int32_t i = 0; i < out.Counts[c]; ++i)
                result.Counts.AddCount(static_cast<DomainCategory>(c));
            gathered[c].Append(out.Texts[c]);
        }
    });
    // One category at a time, so that only one sort's memory is in use.
    for (std::size_t c = 0; c < kDomainCategoryCount; ++c) {
        result.Texts[c] = gathered[c].Join();
        if (settings.SortOutput) SortLineText(result.Texts[c], jobs);
    }
    return result;
}

}  // namespace corvantis
