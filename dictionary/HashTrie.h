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
//
// Layout: a filled dictionary is packed (TStringHashTrie::Pack) into one
// block in which each chain's entries and its keys' texts lie side by side,
// so that a lookup that reaches a chain finds the key it compares in the
// same or the next cache line; unpacked, entries and keys are scattered
// over the heap and a hit waits on one more cache miss.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dictionary/KeyArena.h"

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

// One entry of a chain. An entry owns its Next; its key and value are
// released by the trie (ReleaseEntry), not by the entry. Hash is the key's
// hash, kept so that a chain walk looks at a stored key only when the hashes
// agree: a miss then costs one memory access per entry instead of two.
struct TLinkedItem {
    void* Key = nullptr;
    void* Value = nullptr;
    TLinkedItem* Next = nullptr;
    std::uint32_t Hash = 0;
};

// One node: 256 cells, each empty, a child node or the first entry of a chain.
class TTreeItem {
public:
    // Eight entries a chain keep a miss to a handful of comparisons; past that
    // a node of 256 cells (2 KiB) spreads them over the next hash byte.
    static constexpr int kMaxChainLength = 8;
    static constexpr int kSlotCount = 256;
    // From this depth on all keys of a chain share the whole 32-bit hash
    // (four levels have fixed its four bytes), so a split could never
    // separate them: such chains grow instead.
    static constexpr int kNoSplitDepth = 3;

    TTreeItem(THashTrie* trie, std::int32_t depth);
    TTreeItem(const TTreeItem&) = delete;
    TTreeItem& operator=(const TTreeItem&) = delete;
    ~TTreeItem();

    std::int32_t Depth() const { return m_depth; }
    const TTreeItem* ChildAt(int slot) const;
    const TLinkedItem* ChainAt(int slot) const;

    // Takes ownership of key when it is stored; on an equal key the trie
    // releases it. Throws std::bad_alloc with nothing changed.
    void Insert(void* key, void* value, std::uint32_t levelHash);
    bool Lookup(const void* key, std::uint32_t levelHash, void*& value) const;

private:
    friend class THashTrie;
    // A cell holds a tagged pointer: low bit set for a child node.
    using Cell = std::uintptr_t;
    static constexpr Cell kChildTag = 1;

    void Split(int slot, void* key, void* value, std::uint32_t levelHash);
    // Releases keys and values through the trie, then every object.
    void ReleaseAll();
    // Frees nodes and entry objects only (keys belong to someone else).
    void DiscardStructure();

    THashTrie* m_trie;
    std::int32_t m_depth;
    Cell m_slots[kSlotCount] = {};
};

class THashTrie {
public:
    THashTrie() = default;
    THashTrie(const THashTrie&) = delete;
    THashTrie& operator=(const THashTrie&) = delete;
    virtual ~THashTrie();

    const TTreeItem* TopNode() const { return m_topNode; }
    // At most this many keys are looked up side by side (FindAllHashed).
    static constexpr std::size_t kMaxSideBySide = 4;

    // Bytes mapped for the packed block apart from the heap (0 when it is
    // small or there is none), for measuring what a dictionary holds.
    std::size_t MappedBytes() const { return m_packedMapping; }
    // True when entry storage lies in the packed block (PackChains), which
    // is freed as a whole and never entry by entry.
    bool IsPacked(const void* p) const {
        const char* c = static_cast<const char*>(p);
        return c >= m_packed && c < m_packed + m_packedBytes;
    }

protected:
    // How PackChains moves a key: the bytes its copy takes (a multiple of
    // 8), and copying it to `to`, which gives the copy's handle.
    struct KeyLayout {
        std::size_t (*Bytes)(const void* key);
        void* (*CopyTo)(const void* key, void* to);
    };
    // Lays every chain out anew in one block, slot by slot: its entries
    // (the oldest first, as a chain's block holds them), then copies of
    // their keys in the order a lookup meets them. Keys, values and order
    // are unchanged, the old chain blocks and any earlier packed block are
    // freed; the old key handles are the caller's to free. False, with
    // nothing changed, when there is no memory for the block.
    bool PackChains(const KeyLayout& layout);

    // Releases every node, entry and key; the trie is empty afterwards.
    // Derived classes call it from their destructor, while their
    // ReleaseEntry can still run.
    void Clear();

    virtual std::uint32_t HashKey(const void* key) const = 0;
    virtual void ReleaseEntry(void*& key, void*& value) = 0;
    virtual bool KeysEqual(const void* key1, const void* key2) const = 0;

    // REQUIRES: hash == HashKey(key). Takes ownership of key.
    void AddHashed(void* key, void* value, std::uint32_t hash);
    bool FindHashed(const void* key, std::uint32_t hash, void*& value) const;

    // True when FindHashed(keys[i], hashes[i]) would find each key in
    // tries[i]. The lookups go down their tries level by level together,
    // so that their cache misses overlap instead of following one another.
    // REQUIRES: count <= kMaxSideBySide; hashes[i] == tries[i]->HashKey(keys[i]).
    static bool FindAllHashed(const THashTrie* const* tries, const void* const* keys,
                              const std::uint32_t* hashes, std::size_t count);

private:
    friend class TTreeItem;
    void FreePacked();

    TTreeItem* m_topNode = nullptr;
    char* m_packed = nullptr;
    std::size_t m_packedBytes = 0;
    std::size_t m_packedMapping = 0;  // bytes mapped; 0: from operator new
};

class TStringHashTrie final : public THashTrie {
public:
    TStringHashTrie() = default;
    ~TStringHashTrie() override;

    // Stores a copy of key with value; an equal key keeps its first text and
    // gets the new value.
    void Add(std::string_view key, void* value);
    // Add of a key whose hash the caller has. REQUIRES: hash == StringHash(key).
    void AddWithHash(std::string_view key, std::uint32_t hash, void* value);
    // True when an equal key is present; then its value is written to value.
    bool Find(std::string_view key, void*& value) const;
    // Find for callers that use only the answer.
    bool Contains(std::string_view key) const;
    // REQUIRES: hash == StringHash(key).
    bool ContainsHashed(std::string_view key, std::uint32_t hash) const;

    // A key and the dictionary to look it up in.
    struct Probe {
        const TStringHashTrie* Dictionary;
        std::string_view Key;
    };
    // True when every probe's key is in its dictionary: what Contains of
    // each would say, and faster than asking one after the other, since
    // the lookups wait on memory together. REQUIRES: count <= kMaxSideBySide.
    static bool ContainAll(const Probe* probes, std::size_t count);

    // Packs the dictionary for lookups (see Layout above); Add remains
    // possible afterwards. Running out of memory leaves it unpacked, with
    // nothing lost. Called once a dictionary has been filled.
    void Pack();

    // Bytes of the longest key ever added (0 when empty): no longer text
    // can be found, which bounds how much of a name the split search tries.
    std::size_t MaxKeyLength() const { return m_maxKeyLength; }

    // Calls visit(context, key) once for every stored key, in no particular
    // order, for indexes built over the same words (classify/WordIndex.h).
    // The views are valid while the dictionary is not changed.
    void ForEachKey(void (*visit)(void* context, std::string_view key), void* context) const;

protected:
    std::uint32_t HashKey(const void* key) const override;
    void ReleaseEntry(void*& key, void*& value) override;
    bool KeysEqual(const void* key1, const void* key2) const override;

private:
    KeyArena m_keys;  // the keys added since the last Pack
    std::size_t m_maxKeyLength = 0;
};

}  // namespace corvantis
