#include "input/DecodedInput.h"

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "base/ChunkPipeline.h"
#include "base/Errors.h"
#include "base/FileText.h"
#include "base/TextCodec.h"
#include "input/ArchiveSource.h"
#include "input/ByteSource.h"
#include "input/ContentSniffer.h"
#include "input/DescriptorSource.h"
#include "input/GzipDecoder.h"

namespace corvantis {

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
        out += m_pieces.front();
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
            // The buffer the caller is done with, pages and all.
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
    : m_name(std::move(name)),
      m_threading(threading),
      m_descriptor(std::make_unique<DescriptorSource>(fd, m_name, blockSize)) {}

DecodedInput::~DecodedInput() {
    // The thread goes before the layers it reads.
    m_thread.reset();
}

void DecodedInput::SetCancelDescriptor(int cancelFd) {
    m_descriptor->SetCancelDescriptor(cancelFd);
}

std::uint64_t DecodedInput::BytesRead() const { return m_descriptor->BytesRead(); }

std::optional<std::uint64_t> DecodedInput::UnreadBytes() const {
    if (m_decoded) return std::nullopt;
    return m_descriptor->BytesLeft();
}

ByteSource* DecodedInput::StackDecoderOn(ByteSource& below, bool& isText) {
    std::string first;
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
    m_layers.push_back(std::move(prefixed));
    if (isText) return &rest;

    m_decoded = true;
    if (utf16) {
        isText = true;
        m_layers.push_back(
            std::make_unique<DecodingSource<Utf16Decoder>>(rest, kind == ContentKind::kUtf16Be));
    } else if (kind == ContentKind::kGzip) {
        m_layers.push_back(std::make_unique<DecodingSource<GzipDecoder>>(rest));
    } else {
        // The first layer reads the descriptor as it is.
        DescriptorSource* file = m_layers.size() == 1 ? m_descriptor.get() : nullptr;
        m_layers.push_back(std::make_unique<ArchiveSource>(rest, kind, file));
    }
    return m_layers.back().get();
}

void DecodedInput::BuildStack() {
    ByteSource* top = m_descriptor.get();
    bool isText = false;
    for (int layer = 0; layer <= kMaxLayers && !isText; ++layer) top = StackDecoderOn(*top, isText);
    if (!isText) {
        throw Error("Archives or compressed files nested more than " + std::to_string(kMaxLayers) +
                    " deep are not read");
    }
    m_text = top;
    if (m_decoded && m_threading == Threading::kDecodeAside)
        m_thread = std::make_unique<DecodeThread>(*m_text, *m_descriptor);
}

bool DecodedInput::ReadText(std::string& out) {
    if (m_text == nullptr) BuildStack();
    return m_thread ? m_thread->Read(out) : m_text->Read(out);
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
