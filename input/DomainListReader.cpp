#include "input/DomainListReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Errors.h"
#include "base/FdIo.h"
#include "base/FileText.h"

namespace corvantis {
namespace {

// Index just after the last CR or LF in text[from, end), or npos.
std::size_t AfterLastLineEnd(const std::string& text, std::size_t from) {
    for (std::size_t i = text.size(); i > from; --i) {
        const char c = text[i - 1];
        if (c == '\n' || c == '\r') return i;
    }
    return std::string::npos;
}

}  // namespace

DomainListReader::DomainListReader(int fd, std::filesystem::path name, std::size_t blockSize,
                                   InputFormat format)
    : m_fd(fd), m_name(std::move(name)), m_blockSize(blockSize) {
    if (format == InputFormat::Zone) m_zone = std::make_unique<ZoneDomainExtractor>();
}

DomainListReader::~DomainListReader() = default;

std::uint64_t DomainListReader::ZoneLinesSkipped() const {
    return m_zone ? m_zone->SkippedLines() : 0;
}

bool DomainListReader::WaitForInput() {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
    const int ready = RetryOnInterrupt([&] { return ::poll(fds, 2, -1); });
    // A poll failure is left to the read that follows to report.
    return ready < 0 || fds[1].revents == 0;
}

bool DomainListReader::ReadBlock(std::string& target) {
    if (m_cancelFd >= 0 && !WaitForInput()) return false;
    const std::size_t start = target.size();
    target.resize(start + m_blockSize);
    const ssize_t got =
        RetryOnInterrupt([&] { return ::read(m_fd, target.data() + start, m_blockSize); });
    if (got < 0) {
        const int errorNumber = errno;
        target.resize(start);
        ThrowFileError(errorNumber, m_name);
    }
    target.resize(start + static_cast<std::size_t>(got));
    m_bytesRead += static_cast<std::uint64_t>(got);
    return got > 0;
}

void DomainListReader::PassOn(std::string_view text, std::string& out) {
    if (m_zone) {
        m_zone->Feed(text, out);
    } else {
        out += text;
    }
}

void DomainListReader::PassOnDecoded(std::string& out) {
    PassOn(m_decoded, out);
    m_decoded.clear();
}

bool DomainListReader::ProduceText(std::string& out) {
    if (m_textEnded) return false;
    try {
        // The decoder may hold output of an earlier block back.
        if (m_gzip && m_gzip->HasPending()) {
            m_gzip->Feed({}, m_decoded);
            PassOnDecoded(out);
            return true;
        }
        if (!m_inputEnded) {
            // A plain list is read straight into out; the first block, and
            // input that a stage turns into text, go through m_block.
            if (m_formatKnown && !m_gzip && !m_zone) {
                if (ReadBlock(out)) return true;
            } else if (m_block.clear(); ReadBlock(m_block)) {
                if (!m_formatKnown) {
                    // Two bytes tell; a first read of one byte waits for the next.
                    if (m_block.size() < 2 && m_block[0] == '\x1f' && !ReadBlock(m_block))
                        m_inputEnded = true;
                    m_formatKnown = true;
                    if (GzipDecoder::LooksGzipped(m_block))
                        m_gzip = std::make_unique<GzipDecoder>();
                }
                if (m_gzip) {
                    m_gzip->Feed(m_block, m_decoded);
                    PassOnDecoded(out);
                } else {
                    PassOn(m_block, out);
                }
                return true;
            }
        }
        m_inputEnded = true;
        m_textEnded = true;
        if (m_gzip) {
            m_gzip->Finish(m_decoded);
            PassOnDecoded(out);
        }
        if (m_zone) m_zone->Finish(out);
        return true;
    } catch (const FileError&) {
        throw;
    } catch (const Error& error) {
        // Corrupt compressed data, a zone without origin: about this input.
        throw FileError(error.what(), 0, m_name);
    }
}

bool DomainListReader::NextChunk(std::string& chunk) {
    chunk.clear();
    chunk.swap(m_carry);
    while (!m_ended) {
        const std::size_t start = chunk.size();
        if (!ProduceText(chunk)) {
            m_ended = true;
            break;
        }
        if (chunk.size() == start) continue;

        if (m_lastChunkEndedInCr) {
            // Only the very first byte after such a chunk can complete its pair.
            m_lastChunkEndedInCr = false;
            if (chunk[start] == '\n') chunk.erase(start, 1);
        }
        if (const void* nul = std::memchr(chunk.data() + start, '\0', chunk.size() - start)) {
            chunk.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - chunk.data()));
            m_ended = true;
            // Compressed input is decoded to its end all the same, its text
            // dropped: a corrupt or cut stream can decode to a NUL long
            // before the member's CRC and length tell.
            if (m_gzip) {
                std::string rest;
                while (ProduceText(rest)) rest.clear();
            }
            break;
        }
        // The carried part holds no line end, so only the new bytes are searched.
        const std::size_t cut = AfterLastLineEnd(chunk, start);
        if (cut == std::string::npos) continue;
        m_carry.assign(chunk, cut);
        chunk.resize(cut);
        // Only a CR that was the last byte produced can pair with the next
        // piece's first byte; one followed by carried bytes has had its chance.
        m_lastChunkEndedInCr = m_carry.empty() && chunk.back() == '\r';
        return true;
    }
    return !chunk.empty();
}

}  // namespace corvantis
