// The floor of bench/zone-scale's --zone case: inflating the .gz alone, on
// one thread, with the tool's own decoder (ISA-L where the build has it), as
// the zone reader must before anything else can see a name. It prints how
// many bytes it inflated; the decoder checks each member's CRC, so the work
// cannot be left out.
//
//   bench_gunzip FILE.gz

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "input/GzipDecoder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_gunzip FILE.gz\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    try {
        corvantis::GzipDecoder decoder;
        std::string block(std::size_t{256} << 10, '\0');
        std::string text;
        std::size_t bytes = 0;
        for (;;) {
            const ssize_t got = ::read(fd, block.data(), block.size());
            if (got < 0) {
                std::perror(argv[1]);
                return 1;
            }
            if (got == 0) break;
            decoder.Feed(std::string_view(block.data(), static_cast<std::size_t>(got)), text);
            bytes += text.size();
            text.clear();
            while (decoder.HasPending()) {
                decoder.Feed({}, text);
                bytes += text.size();
                text.clear();
            }
        }
        decoder.Finish(text);
        bytes += text.size();
        std::printf("%zu bytes\n", bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    ::close(fd);
    return 0;
}
