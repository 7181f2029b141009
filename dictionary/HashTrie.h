#pragma once
// A case-insensitive dictionary of words: a trie over the four bytes of a
// CRC-32 register of the upper-cased word, 256 slots a node, each slot ending
// in a chain of at most eight entries that is split into a node one level
// deeper when a ninth distinct key arrives.
//
// Cost: Add and Find hash the key once (one table step a byte) and then index
// one slot per level and compare against at most eight keys of one chain.
// Upper-casing and the comparison are ASCII-only; bytes above 127 compare
// exactly, so keys that compare equal always hash alike.
//
// Find is const and touches nothing, so any number of threads may call it at
// once on a dictionary that no thread is changing.

#include <cstdint>
#include <string_view>

namespace corvantis {

class THashTrie;

inline constexpr std::uint32_t kStringHashSeed = 0xFFFFFFFFu;

// Continues the key hash over `bytes` (ASCII upper-cased on the fly), starting
// from `crc`. StringHash(s) == StringHashStep(kStringHashSeed, s), so a prefix
// hash can be extended a character at a time.
std::uint32_t StringHashStep(std::uint32_t crc, std::string_view bytes);

// The key hash: reflected CRC-32 of the ASCII-upper-cased bytes, seeded with
// 0xFFFFFFFF and without the final complement ("abc" -> 0x5C7CFCB7).
std::uint32_t StringHash(std::string_view key);

struct TLinkedItem;
class TTreeItem;

class THashTrie {
public:
    THashTrie() = default;
    THashTrie(const THashTrie&) = delete;
    THashTrie& operator=(const THashTrie&) = delete;
    virtual ~THashTrie();

    const TTreeItem* TopNode() const { return m_topNode; }

protected:
    virtual std::uint32_t HashKey(const void* key) const = 0;
    virtual void ReleaseEntry(void*& key, void*& value) = 0;
    virtual bool KeysEqual(const void* key1, const void* key2) const = 0;

    // REQUIRES: hash == HashKey(key). Takes ownership of key.
    void AddHashed(void* key, void* value, std::uint32_t hash);
    bool FindHashed(const void* key, std::uint32_t hash, void*& value) const;

private:
    friend class TTreeItem;
    TTreeItem* m_topNode = nullptr;
};

class TStringHashTrie final : public THashTrie {
public:
    TStringHashTrie() = default;
    ~TStringHashTrie() override;

    // Stores a copy of key with value; an equal key keeps its first text and
    // gets the new value.
    void Add(std::string_view key, void* value);
    // True when an equal key is present; then its value is written to value.
    bool Find(std::string_view key, void*& value) const;
    // Find for callers that use only the answer.
    bool Contains(std::string_view key) const;
    // REQUIRES: hash == StringHash(key).
    bool ContainsHashed(std::string_view key, std::uint32_t hash) const;

protected:
    std::uint32_t HashKey(const void* key) const override;
    void ReleaseEntry(void*& key, void*& value) override;
    bool KeysEqual(const void* key1, const void* key2) const override;
};

}  // namespace corvantis
