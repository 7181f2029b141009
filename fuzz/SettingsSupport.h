#pragma once
// What the fuzz targets of the word-split rules share about run settings:
// the six length limits taken from the input, and the settings as text for
// a failure's message.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "classify/ClassifierSettings.h"
#include "fuzz/FuzzSupport.h"

namespace corvantis::fuzz {

// One input byte a limit (LengthLimit), each minimum raised to 1 as
// ReadClassifierSettings leaves it.
inline void ReadLengthLimits(InputReader& input, ClassifierSettings& settings,
                             std::int32_t smallRange) {
    const std::array<std::int32_t*, 6> limits = {
        &settings.MinWord1Length, &settings.MaxWord1Length, &settings.MinWord2Length,
        &settings.MaxWord2Length, &settings.MinWord3Length, &settings.MaxWord3Length};
    for (std::size_t i = 0; i < limits.size(); ++i) {
        *limits[i] = LengthLimit(input.Byte(), smallRange);
        if (i % 2 == 0) *limits[i] = std::max(*limits[i], std::int32_t{1});
    }
}

inline std::string SettingsText(const ClassifierSettings& s) {
    return "limits " + std::to_string(s.MinWord1Length) + "/" + std::to_string(s.MaxWord1Length) +
           " " + std::to_string(s.MinWord2Length) + "/" + std::to_string(s.MaxWord2Length) + " " +
           std::to_string(s.MinWord3Length) + "/" + std::to_string(s.MaxWord3Length) + " filter " +
           Quoted(s.ExtensionFilter) + " boxes " + std::to_string(s.Word2FromWordlist2) +
           std::to_string(s.Word3FromWordlist3);
}

}  // namespace corvantis::fuzz
