#include "classify/CountOccurrences.h"

#include <cstddef>
#include <limits>

#include "base/Errors.h"

namespace corvantis {

std::int32_t CountOccurrences(std::string_view text, std::string_view pattern) {
    if (text.empty() || pattern.empty()) return 0;
    std::size_t count = 0;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos;
         at = text.find(pattern, at + pattern.size())) {
        ++count;
    }
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        ThrowIntegerOverflow();
    }
    return static_cast<std::int32_t>(count);
}

}  // namespace corvantis
