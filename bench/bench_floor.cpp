// The floor that the batch tool's streaming mode is measured against: the
// least a word classifier must do for each line of a list. It loads the
// wordlist into one std::unordered_set (ASCII lower-cased, one word a line),
// then reads the domain list in large blocks, and for each line splits at
// the first ".", lower-cases the part before it and probes the set once. It
// prints how many name parts were words, so the work cannot be left out.
//
//   bench_floor WORDLIST LIST
//
// Plain C++ and POSIX reads on purpose: nothing of the tool's own code, so
// the figure stays a fixed yardstick whatever the tool becomes.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Calls onLine for every LF-ended line of the file (the last one may lack
// its LF); CR before LF is cut off. False when the file cannot be read.
template <class OnLine>
bool ForEachLine(const char* fileName, OnLine onLine) {
    const int fd = ::open(fileName, O_RDONLY);
    if (fd < 0) return false;
    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0;
    for (;;) {
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        const std::size_t end = kept + static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (;;) {
            const void* lf = std::memchr(buffer.data() + start, '\n', end - start);
            if (lf == nullptr) break;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data());
            std::string_view line(buffer.data() + start, at - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            onLine(line);
            start = at + 1;
        }
        if (got == 0) {
            if (start < end) onLine(std::string_view(buffer.data() + start, end - start));
            break;
        }
        std::memmove(buffer.data(), buffer.data() + start, end - start);
        kept = end - start;
    }
    ::close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_floor WORDLIST LIST\n");
        return 2;
    }
    std::unordered_set<std::string> words;
    const bool wordsRead = ForEachLine(argv[1], [&](std::string_view line) {
        std::string word(line);
        for (char& c : word) c = Lower(c);
        words.insert(std::move(word));
    });
    if (!wordsRead) {
        std::fprintf(stderr, "bench_floor: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string name;
    long found = 0;
    const bool listRead = ForEachLine(argv[2], [&](std::string_view line) {
        const std::size_t dot = line.find('.');
        const std::string_view part = line.substr(0, dot);
        name.assign(part);
        for (char& c : name) c = Lower(c);
        found += words.count(name) != 0;
    });
    if (!listRead) {
        std::fprintf(stderr, "bench_floor: cannot read %s\n", argv[2]);
        return 1;
    }
    std::printf("%ld\n", found);
    return 0;
}
