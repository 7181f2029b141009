// Design note.
//
//   TTreeItem { THashTrie* trie; int32 depth; uintptr_t slots[256]; }
//     slot == 0            empty
//     slot & 1             child TTreeItem* (one level deeper)
//     otherwise            first TLinkedItem* of a chain of 1..8 entries
//   TLinkedItem { void* key; void* value; TLinkedItem* next; uint32 hash; }
//     A chain's entries live in one block, oldest at [0], each entry's next
//     pointing one place down, the chain's first entry the newest: walking a
//     chain reads neighbouring memory, not scattered objects, and putting a
//     key in front appends to the block (which doubles when full).
//   string key  { const char* Data; size_t Size; char text[Size]; }  (one block
//                 of the dictionary's KeyArena, 8-aligned)
//
// Packed (PackChains), all chains lie in one block, slot after slot, each
// as its entries followed by its keys:
//   [entry oldest .. entry first][key of first .. key of oldest][next chain]
// A packed chain is never grown in place or freed on its own: a key put in
// front of it copies the chain into a block of its own, and a split leaves
// it where it is; the whole block goes with the trie (or the next pack).
//
// A node of depth d indexes by byte (d mod 4) of the hash: the level hash a
// node receives is the key hash rotated right by 8 bits per level above it.
// New entries go to the front of their chain. A ninth distinct key turns the
// chain into a child node, which is built completely (old entries re-inserted
// with freshly computed hashes, then the new key) before the slot points to
// it, so running out of memory leaves the trie as it was. From depth 3 on a
// chain holds keys of one single hash, which no split can separate: there
// chains grow, which also bounds the depth (and the recursion) at 4 levels.

#include "dictionary/HashTrie.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>

#include "base/Ascii.h"
#include "base/PageMemory.h"

namespace corvantis {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Packed blocks from this size on are mapped on their own, in huge pages.
constexpr std::size_t kMapPackedFrom = std::size_t{1} << 20;

constexpr std::uint32_t RotateRight8(std::uint32_t h) { return (h >> 8) | (h << 24); }

// The key hash from the level hash that a node of this depth received.
constexpr std::uint32_t FullHash(std::uint32_t levelHash, std::int32_t depth) {
    return std::rotl(levelHash, 8 * (depth & 3));
}

// The stored form of a string key: a view and, for stored keys, the bytes
// right behind it in the same allocation. A probe key is a view only.
struct StringKey {
    const char* Data;
    std::size_t Size;

    std::string_view View() const { return {Data, Size}; }
};

constexpr std::size_t StringKeyBytes(std::size_t textBytes) {
    return (sizeof(StringKey) + textBytes + 7) & ~std::size_t{7};
}

StringKey* PlaceStringKey(void* block, std::string_view text) {
    auto* key = static_cast<StringKey*>(block);
    char* bytes = reinterpret_cast<char*>(key + 1);
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    key->Data = bytes;
    key->Size = text.size();
    return key;
}

std::size_t PackedKeyBytes(const void* key) {
    return StringKeyBytes(static_cast<const StringKey*>(key)->Size);
}

void* CopyKeyTo(const void* key, void* to) {
    return PlaceStringKey(to, static_cast<const StringKey*>(key)->View());
}

// Chains: blocks of entries whose capacity is the chain length rounded up to
// a power of two, so the length alone tells whether a block is full.
TLinkedItem* NewChain(void* key, void* value, std::uint32_t hash) {
    return new TLinkedItem[1]{TLinkedItem{key, value, nullptr, hash}};
}

// REQUIRES: length is the number of entries from first on; packed: the
// chain lies in the trie's packed block. Allocates (and may throw) before
// changing anything.
TLinkedItem* PushFront(TLinkedItem* first, std::int32_t length, void* key, void* value,
                       std::uint32_t hash, bool packed) {
    TLinkedItem* block = first - (length - 1);
    const auto count = static_cast<std::uint32_t>(length);
    if (packed || std::has_single_bit(count)) {
        // A copy of a packed chain gets the capacity a chain grown here
        // would have: its length rounded up to a power of two.
        auto* grown = new TLinkedItem[packed ? std::bit_ceil(count + 1) : count * 2];
        for (std::int32_t i = 0; i < length; ++i) {
            grown[i] = block[i];
            grown[i].Next = i == 0 ? nullptr : &grown[i - 1];
        }
        if (!packed) delete[] block;
        block = grown;
    }
    block[length] = TLinkedItem{key, value, &block[length - 1], hash};
    return &block[length];
}

void FreeChain(const THashTrie& trie, TLinkedItem* first) {
    if (trie.IsPacked(first)) return;
    TLinkedItem* last = first;
    while (last->Next != nullptr) last = last->Next;
    delete[] last;  // the oldest entry opens the block
}

bool AsciiCaseEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Wordlists and domain lines are lower-cased already: the exact compare
    // decides nearly every call.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::uint32_t StringHashStep(std::uint32_t crc, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(AsciiToUpper(ch));
        crc = kCrcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

std::uint32_t StringHash(std::string_view key) { return StringHashStep(kStringHashSeed, key); }

// ---------------------------------------------------------------------------
// TTreeItem

TTreeItem::TTreeItem(THashTrie* trie, std::int32_t depth) : m_trie(trie), m_depth(depth) {}

TTreeItem::~TTreeItem() = default;

const TTreeItem* TTreeItem::ChildAt(int slot) const {
    const Cell cell = m_slots[slot];
    return (cell & kChildTag) ? reinterpret_cast<const TTreeItem*>(cell & ~kChildTag) : nullptr;
}

const TLinkedItem* TTreeItem::ChainAt(int slot) const {
    const Cell cell = m_slots[slot];
    return (cell & kChildTag) ? nullptr : reinterpret_cast<const TLinkedItem*>(cell);
}

void TTreeItem::Insert(void* key, void* value, std::uint32_t levelHash) {
    TTreeItem* node = this;
    for (;;) {
        const int slot = static_cast<int>(levelHash & 0xFFu);
        Cell& cell = node->m_slots[slot];
        if (cell == 0) {
            cell = reinterpret_cast<Cell>(NewChain(key, value, FullHash(levelHash, node->m_depth)));
            return;
        }
        if (cell & kChildTag) {
            node = reinterpret_cast<TTreeItem*>(cell & ~kChildTag);
            levelHash = RotateRight8(levelHash);
            continue;
        }
        auto* first = reinterpret_cast<TLinkedItem*>(cell);
        const std::uint32_t hash = FullHash(levelHash, node->m_depth);
        std::int32_t length = 0;
        for (TLinkedItem* e = first; e != nullptr; e = e->Next) {
            if (e->Hash == hash && m_trie->KeysEqual(e->Key, key)) {
                e->Value = value;
                void* unusedValue = nullptr;
                m_trie->ReleaseEntry(key, unusedValue);
                return;
            }
            ++length;
        }
        if (length < kMaxChainLength || node->m_depth >= kNoSplitDepth) {
            cell = reinterpret_cast<Cell>(
                PushFront(first, length, key, value, hash, m_trie->IsPacked(first)));
            return;
        }
        node->Split(slot, key, value, levelHash);
        return;
    }
}

void TTreeItem::Split(int slot, void* key, void* value, std::uint32_t levelHash) {
    auto* chain = reinterpret_cast<TLinkedItem*>(m_slots[slot]);
    auto child = std::make_unique<TTreeItem>(m_trie, m_depth + 1);
    try {
        for (TLinkedItem* e = chain; e != nullptr; e = e->Next) {
            std::uint32_t h = m_trie->HashKey(e->Key);
            for (std::int32_t i = 0; i <= m_depth; ++i) h = RotateRight8(h);
            child->Insert(e->Key, e->Value, h);
        }
        child->Insert(key, value, RotateRight8(levelHash));
    } catch (...) {
        child->DiscardStructure();
        throw;
    }
    FreeChain(*m_trie, chain);
    m_slots[slot] = reinterpret_cast<Cell>(child.release()) | kChildTag;
}

bool TTreeItem::Lookup(const void* key, std::uint32_t levelHash, void*& value) const {
    const TTreeItem* node = this;
    for (;;) {
        const Cell cell = node->m_slots[levelHash & 0xFFu];
        if (cell == 0) return false;
        if (cell & kChildTag) {
            node = reinterpret_cast<const TTreeItem*>(cell & ~kChildTag);
            levelHash = RotateRight8(levelHash);
            continue;
        }
        const std::uint32_t hash = FullHash(levelHash, node->m_depth);
        for (auto* e = reinterpret_cast<const TLinkedItem*>(cell); e != nullptr; e = e->Next) {
            if (e->Hash == hash && m_trie->KeysEqual(e->Key, key)) {
                value = e->Value;
                return true;
            }
        }
        return false;
    }
}

void TTreeItem::ReleaseAll() {
    for (Cell& cell : m_slots) {
        if (cell == 0) continue;
        if (cell & kChildTag) {
            auto* child = reinterpret_cast<TTreeItem*>(cell & ~kChildTag);
            child->ReleaseAll();
            delete child;
        } else {
            auto* chain = reinterpret_cast<TLinkedItem*>(cell);
            for (TLinkedItem* e = chain; e != nullptr; e = e->Next)
                m_trie->ReleaseEntry(e->Key, e->Value);
            FreeChain(*m_trie, chain);
        }
        cell = 0;
    }
}

void TTreeItem::DiscardStructure() {
    for (Cell& cell : m_slots) {
        if (cell == 0) continue;
        if (cell & kChildTag) {
            auto* child = reinterpret_cast<TTreeItem*>(cell & ~kChildTag);
            child->DiscardStructure();
            delete child;
        } else {
            FreeChain(*m_trie, reinterpret_cast<TLinkedItem*>(cell));
        }
        cell = 0;
    }
}

// ---------------------------------------------------------------------------
// THashTrie

THashTrie::~THashTrie() {
    // A derived trie releases its keys in its own destructor (Clear); what
    // could be left here has no keys to release.
    assert(m_topNode == nullptr && "derived trie must call Clear() in its destructor");
    if (m_topNode != nullptr) {
        m_topNode->DiscardStructure();
        delete m_topNode;
    }
    FreePacked();
}

void THashTrie::Clear() {
    if (m_topNode != nullptr) {
        m_topNode->ReleaseAll();
        delete m_topNode;
        m_topNode = nullptr;
    }
    FreePacked();
}

bool THashTrie::PackChains(const KeyLayout& layout) {
    if (m_topNode == nullptr) return true;
    using Cell = TTreeItem::Cell;
    // Visits every chain's cell, slot by slot and depth first; at most four
    // levels deep, so the recursion is bounded.
    const auto forEachChain = [](TTreeItem& top, auto&& visit) {
        const auto walk = [&visit](auto& self, TTreeItem& node) -> void {
            for (Cell& cell : node.m_slots) {
                if (cell == 0) continue;
                if (cell & TTreeItem::kChildTag) {
                    self(self, *reinterpret_cast<TTreeItem*>(cell & ~TTreeItem::kChildTag));
                } else {
                    visit(cell);
                }
            }
        };
        walk(walk, top);
    };

    std::size_t total = 0;
    forEachChain(*m_topNode, [&](Cell cell) {
        for (auto* e = reinterpret_cast<const TLinkedItem*>(cell); e != nullptr; e = e->Next)
            total += sizeof(TLinkedItem) + layout.Bytes(e->Key);
    });
    // A large dictionary is read at random all over: huge pages spare most
    // of its lookups a TLB miss.
    const bool mapped = total >= kMapPackedFrom;
    const std::size_t reserved = mapped ? RoundUpToPage(total, kHugePage) : total;
    char* block = nullptr;
    try {
        block =
            mapped ? MapAligned(reserved, kHugePage) : static_cast<char*>(::operator new(total));
    } catch (const std::bad_alloc&) {
        return false;
    }

    char* cursor = block;
    forEachChain(*m_topNode, [&](Cell& cell) {
        auto* first = reinterpret_cast<TLinkedItem*>(cell);
        std::size_t length = 0;
        for (const TLinkedItem* e = first; e != nullptr; e = e->Next) ++length;
        auto* entries = reinterpret_cast<TLinkedItem*>(cursor);
        cursor += length * sizeof(TLinkedItem);
        std::size_t place = length;  // the first entry goes last, as in a grown block
        for (const TLinkedItem* e = first; e != nullptr; e = e->Next) {
            --place;
            void* key = layout.CopyTo(e->Key, cursor);
            cursor += layout.Bytes(e->Key);
            new (&entries[place])
                TLinkedItem{key, e->Value, place == 0 ? nullptr : &entries[place - 1], e->Hash};
        }
        FreeChain(*this, first);  // a chain of an earlier pack goes with its block
        cell = reinterpret_cast<Cell>(&entries[length - 1]);
    });
    FreePacked();
    m_packed = block;
    m_packedBytes = total;
    m_packedMapping = mapped ? reserved : 0;
    return true;
}

bool THashTrie::FindAllHashed(const THashTrie* const* tries, const void* const* keys,
                              const std::uint32_t* hashes, std::size_t count) {
    using Cell = TTreeItem::Cell;
    assert(count <= kMaxSideBySide);
    Cell cells[kMaxSideBySide];
    std::uint32_t levels[kMaxSideBySide];
    std::int32_t depths[kMaxSideBySide];
    for (std::size_t i = 0; i < count; ++i) {
        const TTreeItem* top = tries[i]->m_topNode;
        if (top == nullptr) return false;
        levels[i] = hashes[i];
        depths[i] = 0;
        cells[i] = top->m_slots[levels[i] & 0xFFu];
    }
    // One level of every lookup a round: the loads of a round do not depend
    // on each other.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (std::size_t i = 0; i < count; ++i) {
            if ((cells[i] & TTreeItem::kChildTag) == 0) continue;
            const auto* node = reinterpret_cast<const TTreeItem*>(cells[i] & ~TTreeItem::kChildTag);
            levels[i] = RotateRight8(levels[i]);
            depths[i] = node->m_depth;
            cells[i] = node->m_slots[levels[i] & 0xFFu];
            deeper = deeper || (cells[i] & TTreeItem::kChildTag) != 0;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (cells[i] == 0) return false;
        __builtin_prefetch(reinterpret_cast<const void*>(cells[i]));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t hash = FullHash(levels[i], depths[i]);
        bool found = false;
        for (auto* e = reinterpret_cast<const TLinkedItem*>(cells[i]); e != nullptr && !found;
             e = e->Next) {
            found = e->Hash == hash && tries[i]->KeysEqual(e->Key, keys[i]);
        }
        if (!found) return false;
    }
    return true;
}

void THashTrie::FreePacked() {
    if (m_packedMapping != 0) {
        Unmap(m_packed, m_packedMapping);
    } else {
        ::operator delete(m_packed);
    }
    m_packed = nullptr;
    m_packedBytes = 0;
    m_packedMapping = 0;
}

void THashTrie::AddHashed(void* key, void* value, std::uint32_t hash) {
    if (m_topNode == nullptr) m_topNode = new TTreeItem(this, 0);
    m_topNode->Insert(key, value, hash);
}

bool THashTrie::FindHashed(const void* key, std::uint32_t hash, void*& value) const {
    if (m_topNode == nullptr) return false;
    return m_topNode->Lookup(key, hash, value);
}

// ---------------------------------------------------------------------------
// TStringHashTrie

TStringHashTrie::~TStringHashTrie() { Clear(); }

void TStringHashTrie::Add(std::string_view key, void* value) {
    AddWithHash(key, StringHash(key), value);
}

void TStringHashTrie::AddWithHash(std::string_view key, std::uint32_t hash, void* value) {
    StringKey* copy = PlaceStringKey(m_keys.Allocate(StringKeyBytes(key.size())), key);
    try {
        AddHashed(copy, value, hash);  // stores it, or gives it back as a duplicate
    } catch (...) {
        m_keys.GiveBack(copy);
        throw;
    }
    m_maxKeyLength = std::max(m_maxKeyLength, key.size());
}

void TStringHashTrie::Pack() {
    if (PackChains({PackedKeyBytes, CopyKeyTo})) m_keys.Release();
}

bool TStringHashTrie::Find(std::string_view key, void*& value) const {
    const StringKey probe{key.data(), key.size()};
    return FindHashed(&probe, StringHash(key), value);
}

bool TStringHashTrie::Contains(std::string_view key) const {
    return ContainsHashed(key, StringHash(key));
}

bool TStringHashTrie::ContainsHashed(std::string_view key, std::uint32_t hash) const {
    const StringKey probe{key.data(), key.size()};
    void* unused = nullptr;
    return FindHashed(&probe, hash, unused);
}

bool TStringHashTrie::ContainAll(const Probe* probes, std::size_t count) {
    assert(count <= kMaxSideBySide);
    const THashTrie* tries[kMaxSideBySide];
    StringKey keys[kMaxSideBySide];
    const void* keyHandles[kMaxSideBySide];
    std::uint32_t hashes[kMaxSideBySide];
    for (std::size_t i = 0; i < count; ++i) {
        tries[i] = probes[i].Dictionary;
        keys[i] = StringKey{probes[i].Key.data(), probes[i].Key.size()};
        keyHandles[i] = &keys[i];
        hashes[i] = StringHash(probes[i].Key);
    }
    return FindAllHashed(tries, keyHandles, hashes, count);
}

namespace {

// At most four levels deep (chains grow from depth 3 on), so the recursion
// is bounded.
void VisitKeys(const TTreeItem& node, void (*visit)(void*, std::string_view), void* context) {
    for (int slot = 0; slot < TTreeItem::kSlotCount; ++slot) {
        if (const TTreeItem* child = node.ChildAt(slot)) {
            VisitKeys(*child, visit, context);
            continue;
        }
        for (const TLinkedItem* entry = node.ChainAt(slot); entry; entry = entry->Next) {
            visit(context, static_cast<const StringKey*>(entry->Key)->View());
        }
    }
}

}  // namespace

void TStringHashTrie::ForEachKey(void (*visit)(void* context, std::string_view key),
                                 void* context) const {
    if (const TTreeItem* top = TopNode()) VisitKeys(*top, visit, context);
}

std::uint32_t TStringHashTrie::HashKey(const void* key) const {
    return StringHash(static_cast<const StringKey*>(key)->View());
}

void TStringHashTrie::ReleaseEntry(void*& key, void*& value) {
    m_keys.GiveBack(key);  // a duplicate just copied; other keys go with the arena
    key = nullptr;
    value = nullptr;
}

bool TStringHashTrie::KeysEqual(const void* key1, const void* key2) const {
    return AsciiCaseEqual(static_cast<const StringKey*>(key1)->View(),
                          static_cast<const StringKey*>(key2)->View());
}

}  // namespace corvantis
