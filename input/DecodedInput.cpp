#include "input/DecodedInput.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "base/ChunkPipeline.h"
#include "base/Errors.h"
#include "base/FdIo.h"
#include "base/FileText.h"
#include "base/TextCodec.h"
#include "input/ArchiveSource.h"
#include "input/ByteSource.h"
#include "input/ContentSniffer.h"
#include "input/DescriptorSource.h"
#include "input/GzipDecoder.h"

namespace corvantis {

// The readers stacked on one descriptor: the descriptor, the decoders its
// content calls for, one above the other, and the text on top.
struct DecoderStack {
    DecoderStack(int fd, const std::filesystem::path& name, std::size_t blockSize)
        : descriptor(fd, name, blockSize) {}

    // Reads ahead into `first` until the format of what `below` gives is
    // known, and stacks its decoder on it; returns the text, or the next
    // layer to look at.
    ByteSource* StackDecoderOn(ByteSource& below, std::string first, bool& isText);
    // Stacks decoders until the text is reached; `buffer` (its memory) takes
    // the first decoded bytes. Throws Error for a refusal.
    void Build(std::string buffer = {});

    DescriptorSource descriptor;
    std::vector<std::unique_ptr<ByteSource>> layers;
    ByteSource* text = nullptr;  // the top of the stack, once built
    bool decoded = false;        // a decoder stands below the text
};

ByteSource* DecoderStack::StackDecoderOn(ByteSource& below, std::string first, bool& isText) {
    first.clear();
    bool atEnd = false;
    std::optional<ContentVerdict> verdict;
    while (!(verdict = SniffContent(first, atEnd))) atEnd = !below.Read(first);

    const ContentKind kind = verdict->kind;
    if (kind == ContentKind::kRefused) throw Error(std::string(verdict->refusal));
    isText = kind == ContentKind::kText;
    const bool utf16 = kind == ContentKind::kUtf16Le || kind == ContentKind::kUtf16Be;
    if (utf16) first.erase(0, 2);  // the byte-order mark
    auto prefixed = std::make_unique<PrefixedSource>(std::move(first), below);
    ByteSource& rest = *prefixed;
    layers.push_back(std::move(prefixed));
    if (isText) return &rest;

    decoded = true;
    if (utf16) {
        isText = true;
        layers.push_back(
            std::make_unique<DecodingSource<Utf16Decoder>>(rest, kind == ContentKind::kUtf16Be));
    } else if (kind == ContentKind::kGzip) {
        layers.push_back(std::make_unique<DecodingSource<GzipDecoder>>(rest));
    } else {
        // The first layer reads the descriptor as it is.
        DescriptorSource* file = layers.size() == 1 ? &descriptor : nullptr;
        layers.push_back(std::make_unique<ArchiveSource>(rest, kind, file));
    }
    return layers.back().get();
}

void DecoderStack::Build(std::string buffer) {
    ByteSource* top = &descriptor;
    bool isText = false;
    for (int layer = 0; layer <= DecodedInput::kMaxLayers && !isText; ++layer)
        top = StackDecoderOn(*top, layer == 1 ? std::move(buffer) : std::string(), isText);
    if (!isText) {
        throw Error("Archives or compressed files nested more than " +
                    std::to_string(DecodedInput::kMaxLayers) + " deep are not read");
    }
    text = top;
}

// A file that DecodeAhead has opened, and the state of its turn. The
// thread owns the stack while the file is its m_working; the reader owns it
// once `ended` (text read here) or reads only `pieces`.
struct AheadInput {
    AheadInput(std::size_t index, FileDescriptor fd, const std::filesystem::path& name,
               std::size_t blockSize)
        : file(index), descriptor(std::move(fd)), stack(descriptor.Get(), name, blockSize) {}

    std::size_t file;
    FileDescriptor descriptor;
    DecoderStack stack;
    // Guarded by the DecodeAhead's mutex:
    std::deque<std::string> pieces;
    std::exception_ptr error;
    bool ended = false;     // the thread is done with it; `stack` is built unless error
    bool released = false;  // its DecodedInput is gone
};

namespace {

// Hands a piece over: an empty out takes the piece's buffer, pages and all,
// and leaves its own in `piece` for the decoder's next piece.
void HandOver(std::string& piece, std::string& out) {
    if (out.empty()) {
        out.swap(piece);
    } else {
        out += piece;
    }
}

}  // namespace

// Runs the decoders on a thread of their own: their pieces wait in a short
// queue for the caller, and a failure waits there after the pieces before it.
class DecodedInput::DecodeThread {
public:
    DecodeThread(ByteSource& decoded, DescriptorSource& descriptor)
        : m_decoded(decoded), m_descriptor(descriptor) {
        m_descriptor.SetStopDescriptor(m_stop.ReadEnd());
        m_thread = std::thread([this] { Run(); });
    }

    ~DecodeThread() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        // Wakes a read blocked on a pipe, and a wait for room.
        m_stop.Signal();
        m_changed.notify_all();
        m_thread.join();
        m_descriptor.SetStopDescriptor(-1);
    }

    bool Read(std::string& out) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_pieces.empty() || m_ended; });
        if (m_pieces.empty()) {
            if (m_error) std::rethrow_exception(m_error);
            return false;
        }
        HandOver(m_pieces.front(), out);
        m_spare = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_changed.notify_all();
        return true;
    }

private:
    void Run() {
        std::string piece;
        for (;;) {
            bool more = false;
            std::exception_ptr error;
            try {
                more = m_decoded.Read(piece);
            } catch (...) {
                error = std::current_exception();
            }
            std::unique_lock lock(m_mutex);
            if (error || !more) {
                m_error = std::move(error);
                m_ended = true;
                m_changed.notify_all();
                return;
            }
            if (piece.empty()) continue;
            m_changed.wait(lock, [&] { return m_stopping || m_pieces.size() < kQueuedPieces; });
            if (m_stopping) return;
            m_pieces.push_back(std::move(piece));
            // A buffer the caller is done with.
            piece = std::move(m_spare);
            piece.clear();
            m_changed.notify_all();
        }
    }

    ByteSource& m_decoded;
    DescriptorSource& m_descriptor;
    CancelPipe m_stop;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_pieces;
    std::string m_spare;
    std::exception_ptr m_error;
    bool m_ended = false;
    bool m_stopping = false;
    std::thread m_thread;
};

DecodedInput::DecodedInput(int fd, std::filesystem::path name, std::size_t blockSize,
                           Threading threading)
    : m_name(std::move(name)), m_threading(threading) {
    if (threading == Threading::kDecodeAside) {
        m_ahead = DecodeAhead::TakeLent(fd, m_lent);
        if (m_lent) m_stack = &m_lent->stack;
    }
    if (!m_lent) {
        m_own = std::make_unique<DecoderStack>(fd, m_name, blockSize);
        m_stack = m_own.get();
    }
}

DecodedInput::~DecodedInput() {
    // The thread goes before the layers it reads.
    m_thread.reset();
    if (m_lent) m_ahead->Release(*m_lent);
}

void DecodedInput::SetCancelDescriptor(int cancelFd) {
    if (m_lent) {
        m_ahead->SetCancelDescriptor(cancelFd);
    } else {
        m_stack->descriptor.SetCancelDescriptor(cancelFd);
    }
}

std::uint64_t DecodedInput::BytesRead() const { return m_stack->descriptor.BytesRead(); }

std::optional<std::uint64_t> DecodedInput::UnreadBytes() const {
    if (m_decoded) return std::nullopt;
    return m_stack->descriptor.BytesLeft();
}

bool DecodedInput::ReadText(std::string& out) {
    if (m_lent && !m_readingLent) {
        bool readHere = false;
        const bool more = m_ahead->Read(*m_lent, out, m_decoded, readHere);
        if (!readHere) return more;
        m_readingLent = true;
    }
    if (m_stack->text == nullptr) {
        m_stack->Build();
        m_decoded = m_stack->decoded;
        if (m_decoded && m_threading == Threading::kDecodeAside)
            m_thread = std::make_unique<DecodeThread>(*m_stack->text, m_stack->descriptor);
    }
    return m_thread ? m_thread->Read(out) : m_stack->text->Read(out);
}

bool DecodedInput::Read(std::string& out) {
    try {
        return ReadText(out);
    } catch (const FileError&) {
        throw;
    } catch (const Error& error) {
        // Data that does not decode, a refused format: about this input.
        throw FileError(error.what(), 0, m_name);
    }
}

namespace {

// The DecodeAhead whose Lease lives on this thread.
thread_local DecodeAhead* t_lender = nullptr;

// Buffers kept for the thread's next pieces, when large enough to spare
// it the growing.
constexpr std::size_t kSpareBuffers = 4;
constexpr std::size_t kSpareMinimum = std::size_t{64} << 10;

}  // namespace

DecodeAhead::DecodeAhead(std::vector<std::filesystem::path> names, std::size_t blockSize)
    : m_names(std::move(names)), m_blockSize(blockSize), m_inputs(m_names.size()) {}

DecodeAhead::~DecodeAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_forThread.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

DecodeAhead::Lease::Lease(DecodeAhead& ahead, std::size_t file) {
    std::unique_lock lock(ahead.m_mutex);
    // A file passed over would keep its pieces, and the thread would wait.
    assert(file >= ahead.m_lentUpTo && "files are lent in order, each once");
    if (!ahead.m_thread.joinable()) ahead.m_thread = std::thread([&ahead] { ahead.Run(); });
    ahead.m_lentUpTo = std::max(ahead.m_lentUpTo, file + 1);
    ahead.WakeIfDue();
    ahead.m_forReader.wait(lock, [&] { return ahead.m_opened > file; });
    ahead.m_lending = ahead.m_inputs[file];
    if (ahead.m_lending) {
        m_fd = ahead.m_lending->descriptor.Get();
        t_lender = &ahead;
    }
}

DecodeAhead::Lease::~Lease() {
    DecodeAhead* ahead = t_lender;
    if (ahead == nullptr) return;
    t_lender = nullptr;
    std::shared_ptr<AheadInput> untaken;
    {
        const std::lock_guard lock(ahead->m_mutex);
        untaken = std::move(ahead->m_lending);
    }
    // Nobody reads it: its pieces would hold the thread up.
    if (untaken) ahead->Release(*untaken);
}

DecodeAhead* DecodeAhead::TakeLent(int fd, std::shared_ptr<AheadInput>& input) {
    DecodeAhead* ahead = t_lender;
    if (ahead == nullptr) return nullptr;
    const std::lock_guard lock(ahead->m_mutex);
    if (!ahead->m_lending || ahead->m_lending->descriptor.Get() != fd) return nullptr;
    input = std::move(ahead->m_lending);
    return ahead;
}

void DecodeAhead::SetCancelDescriptor(int cancelFd) {
    const std::lock_guard lock(m_mutex);
    m_cancelFd = cancelFd;
    for (std::size_t file = m_lentUpTo > 0 ? m_lentUpTo - 1 : 0; file < m_opened; ++file) {
        if (m_inputs[file]) m_inputs[file]->stack.descriptor.SetCancelDescriptor(cancelFd);
    }
}

std::shared_ptr<AheadInput> DecodeAhead::Open(std::size_t file) const {
    const std::filesystem::path& name = m_names[file];
    if (name.empty()) return nullptr;
    // Without blocking: a FIFO would wait here for a writer.
    const int fd =
        RetryOnInterrupt([&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0) return nullptr;
    FileDescriptor descriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return nullptr;
    return std::make_shared<AheadInput>(file, std::move(descriptor), name, m_blockSize);
}

bool DecodeAhead::Within(std::size_t files, std::size_t bytes) const {
    if (m_working >= m_names.size()) return false;
    if (m_working < m_opened && m_inputs[m_working]->released) return true;
    return m_working < m_lentUpTo + files && m_queuedBytes < bytes;
}

void DecodeAhead::WakeIfDue() {
    if (m_paused && Within(kFilesAhead / 2, kBytesAhead / 2)) m_forThread.notify_one();
}

void DecodeAhead::Run() {
    std::string piece;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_stopping && !Within(kFilesAhead, kBytesAhead)) {
            // Until half the lead is used up: one wake-up for many pieces.
            m_paused = true;
            m_forThread.wait(
                lock, [&] { return m_stopping || Within(kFilesAhead / 2, kBytesAhead / 2); });
            m_paused = false;
        }
        if (m_stopping) return;
        if (m_opened == m_working) {
            const std::size_t file = m_working;
            lock.unlock();
            std::shared_ptr<AheadInput> input = Open(file);
            lock.lock();
            if (input) input->stack.descriptor.SetCancelDescriptor(m_cancelFd);
            m_inputs[file] = std::move(input);
            ++m_opened;
            // Passed over: its reader opens it.
            if (!m_inputs[file]) ++m_working;
            m_forReader.notify_all();
            continue;
        }
        const std::shared_ptr<AheadInput> input = m_inputs[m_working];
        if (input->released) {
            Finish(*input);
        } else {
            Step(*input, piece, lock);
        }
    }
}

void DecodeAhead::Step(AheadInput& input, std::string& piece, std::unique_lock<std::mutex>& lock) {
    const bool build = input.stack.text == nullptr;
    if (piece.capacity() < kSpareMinimum && !m_spares.empty()) {
        piece.swap(m_spares.back());
        m_spares.pop_back();
        piece.clear();
    }
    lock.unlock();
    bool more = true;
    std::exception_ptr error;
    try {
        if (build) {
            input.stack.Build(std::move(piece));
            piece = std::string();
        } else {
            more = input.stack.text->Read(piece);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error || !more) {
        // The decoders go on the thread that made them, to the allocator's
        // pool of this thread rather than the reader's.
        input.stack.layers.clear();
        input.stack.text = nullptr;
    }
    lock.lock();
    if (input.released) {
        piece.clear();
        Finish(input);
    } else if (error || !more || (build && !input.stack.decoded)) {
        // Text as it is is read by the reader itself, straight into its buffer.
        input.error = std::move(error);
        Finish(input);
    } else if (!piece.empty()) {
        m_queuedBytes += piece.size();
        input.pieces.push_back(std::move(piece));
        piece = std::string();
        if (!m_spares.empty()) {
            piece.swap(m_spares.back());
            m_spares.pop_back();
            piece.clear();
        }
        m_forReader.notify_all();
    }
}

void DecodeAhead::Finish(AheadInput& input) {
    input.ended = true;
    ++m_working;
    if (input.released) m_inputs[input.file].reset();
    m_forReader.notify_all();
}

bool DecodeAhead::Read(AheadInput& input, std::string& out, bool& decoded, bool& readHere) {
    std::unique_lock lock(m_mutex);
    m_forReader.wait(lock, [&] { return !input.pieces.empty() || input.ended; });
    if (input.pieces.empty()) {
        if (input.error) std::rethrow_exception(input.error);
        decoded = input.stack.decoded;
        readHere = !decoded;
        return false;
    }
    decoded = true;
    std::string& piece = input.pieces.front();
    m_queuedBytes -= piece.size();
    HandOver(piece, out);
    if (m_spares.size() < kSpareBuffers && piece.capacity() >= kSpareMinimum)
        m_spares.push_back(std::move(piece));
    input.pieces.pop_front();
    WakeIfDue();
    return true;
}

void DecodeAhead::Release(AheadInput& input) {
    const std::lock_guard lock(m_mutex);
    input.released = true;
    for (const std::string& piece : input.pieces) m_queuedBytes -= piece.size();
    input.pieces.clear();
    if (input.ended) m_inputs[input.file].reset();
    WakeIfDue();
}

std::string ReadDecodedFile(const std::filesystem::path& path) {
    const FileDescriptor file = OpenForReading(path);
    constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    DecodedInput input(file.Get(), path, kBlockSize, DecodedInput::Threading::kCallerOnly);
    std::string text;
    struct stat info {};
    if (::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode))
        text.reserve(static_cast<std::size_t>(info.st_size) + kBlockSize);
    while (input.Read(text)) {
    }
    return text;
}

}  // namespace corvantis
