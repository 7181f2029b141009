#pragma once
// Keys built to collide in the trie's hash, for tests that need full chains.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dictionary/HashTrie.h"

namespace corvantis::testing {

// `count` distinct keys whose hashes share the low byte `lowByte`.
inline std::vector<std::string> KeysWithLowByte(int count, std::uint32_t lowByte) {
    std::vector<std::string> keys;
    std::mt19937 random(7);
    while (static_cast<int>(keys.size()) < count) {
        std::string key("k");
        key += std::to_string(random());
        if ((StringHash(key) & 0xFFu) == lowByte) keys.push_back(key);
    }
    return keys;
}

// `count` distinct keys that all hash to `target`: each is a prefix followed
// by four bytes that steer the CRC register to the target (the register's
// top byte names the table entry of each step, so the steps can be run
// backwards from the target).
inline std::vector<std::string> KeysWithHash(int count, std::uint32_t target) {
    std::array<std::uint32_t, 256> table{};
    std::array<int, 256> indexOfTopByte{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
        indexOfTopByte[c >> 24] = static_cast<int>(i);
    }
    std::array<int, 4> index{};
    std::uint32_t c = target;
    for (int step = 3; step >= 0; --step) {
        index[step] = indexOfTopByte[c >> 24];
        c = (c ^ table[index[step]]) << 8;
    }
    std::vector<std::string> keys;
    for (int n = 0; static_cast<int>(keys.size()) < count; ++n) {
        std::string key("collide");
        key += std::to_string(n);
        std::uint32_t crc = StringHash(key);
        std::string suffix;
        for (int step = 0; step < 4; ++step) {
            suffix += static_cast<char>((crc ^ static_cast<std::uint32_t>(index[step])) & 0xFFu);
            crc = table[index[step]] ^ (crc >> 8);
        }
        // The hash upper-cases ASCII letters; a suffix with a lower-case
        // letter would not hash as computed, so that prefix is passed over.
        bool hasLower = false;
        for (char ch : suffix) hasLower |= (ch >= 'a' && ch <= 'z');
        if (!hasLower) keys.push_back(key + suffix);
    }
    return keys;
}

}  // namespace corvantis::testing
