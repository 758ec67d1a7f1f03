// DsMapHash: the chained table inside a ds_map: entries in bucket order, and for larger maps an index on the full hash.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Files/Code/Script.h"

// A key and its stored value; the entry owns both references.
struct MapEntry {
    RValue key;
    RValue value;
};

// Entries are visited bucket by bucket (hash AND mask), each bucket's entries in insertion order; the
// buckets never change, so that order is stable. All entries sit on one list in that order, so a
// walk step is one link. A map of up to kListedEntries entries is only that list (most maps hold
// a few entries, and a table per map cost kilobytes each); past it the map gets the last entry of
// each bucket, to insert in place, and an index keyed by the full 32-bit hash, so that a long
// bucket costs nothing to find in.
class DsMapHash {
public:
    // Entries a map holds before it gets its bucket table and hash index: a find walks at most
    // this many links comparing hashes, about the cost of one lookup in the index.
    static constexpr int32_t kListedEntries = 16;

    struct Node {
        Node* previous;
        Node* next;
        Node* sameHash;  // with the index: the next node with the same full hash, in insertion order
        uint32_t hash;
        MapEntry entry;
    };

    explicit DsMapHash(int32_t bucketCount);
    ~DsMapHash();
    DsMapHash(const DsMapHash&) = delete;
    DsMapHash& operator=(const DsMapHash&) = delete;

    // The first node whose hash is hash and whose key compares equal to key.
    Node* Find(const RValue* key, uint32_t hash) const;
    // Inserts a node (entry: two numbers 0) after the last one of its bucket; the caller fills the entry.
    Node* Insert(uint32_t hash);
    // Unlinks the node, releases its entry and frees it.
    void Remove(Node* node);
    // Frees every node (entries released), last bucket first, each bucket in insertion order.
    void Clear();

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    Node* Next(const Node* node) const { return node->next; }
    Node* Previous(const Node* node) const { return node->previous; }
    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return static_cast<int32_t>(m_mask + 1); }
    uint32_t Mask() const { return m_mask; }

private:
    struct SameHash {
        Node* first;
        Node* last;
    };
    // What a map past kListedEntries has besides its list.
    struct Table {
        explicit Table(uint32_t bucketCount);
        // The last node of each bucket, and a bit per bucket that holds one (to find the nearest
        // filled bucket below an empty one a word at a time).
        std::vector<Node*> lastOfBucket;
        std::vector<uint64_t> filled;
        std::unordered_map<uint32_t, SameHash> index;
    };

    uint32_t BucketOf(const Node* node) const { return node->hash & m_mask; }
    // The node a new node of this bucket goes after (null: at the front).
    Node* InsertionPoint(uint32_t bucket) const;
    // The last node of the nearest filled bucket below bucket, by the table.
    Node* LastBelow(uint32_t bucket) const;
    void BuildTable();
    void IndexNode(Node* node);
    void UnindexNode(Node* node);

    Node* m_first = nullptr;
    Node* m_last = nullptr;
    uint32_t m_mask;
    int32_t m_count = 0;
    std::unique_ptr<Table> m_table;
};
