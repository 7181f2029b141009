#include "input/InputSequence.h"

#include <unistd.h>

#include <cassert>
#include <numeric>
#include <utility>

namespace corvantis {

InputSequence::InputSequence(std::vector<std::filesystem::path> files, InputFormat format,
                             std::size_t blockSize)
    : m_files(std::move(files)),
      m_format(format),
      m_blockSize(blockSize),
      m_zoneLinesSkipped(m_files.size(), 0) {
    assert(!m_files.empty() && "an input sequence needs at least one file");
}

InputSequence::~InputSequence() = default;

std::filesystem::path InputSequence::PartName(std::size_t part) const {
    return m_files[part].empty() ? std::filesystem::path("standard input") : m_files[part];
}

void InputSequence::CheckReadable() const {
    for (const std::filesystem::path& file : m_files) {
        if (!file.empty()) OpenDomainListFile(file);
    }
}

void InputSequence::OpenCurrent() {
    const std::filesystem::path& file = m_files[m_current];
    m_file = file.empty() ? FileDescriptor() : OpenDomainListFile(file);
    const int fd = file.empty() ? STDIN_FILENO : m_file.Get();
    m_reader = std::make_unique<DomainListReader>(fd, PartName(m_current), m_blockSize, m_format);
    m_reader->SetCancelDescriptor(m_cancelFd);
}

void InputSequence::CloseCurrent() {
    m_bytesBefore += m_reader->BytesRead();
    m_zoneLinesSkipped[m_current] = m_reader->ZoneLinesSkipped();
    m_reader.reset();
    m_file = FileDescriptor();
}

bool InputSequence::NextChunk(std::string& chunk) {
    while (!m_ended) {
        if (!m_reader) OpenCurrent();
        if (m_reader->NextChunk(chunk)) return true;
        CloseCurrent();
        if (m_current + 1 == m_files.size()) {
            m_ended = true;
        } else {
            ++m_current;
        }
    }
    chunk.clear();
    return false;
}

std::uint64_t InputSequence::BytesRead() const {
    return m_bytesBefore + (m_reader ? m_reader->BytesRead() : 0);
}

void InputSequence::SetCancelDescriptor(int cancelFd) {
    m_cancelFd = cancelFd;
    if (m_reader) m_reader->SetCancelDescriptor(cancelFd);
}

std::uint64_t InputSequence::ZoneLinesSkipped() const {
    return std::accumulate(m_zoneLinesSkipped.begin(), m_zoneLinesSkipped.end(),
                           std::uint64_t{0});
}

}  // namespace corvantis
