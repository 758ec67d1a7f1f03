// DsMapHash: the chained table inside a ds_map: fixed buckets for order, an index on the full hash for lookups.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Files/Code/Script.h"

// A key and its stored value; the entry owns both references.
struct MapEntry {
    RValue key;
    RValue value;
};

// Entries are visited bucket by bucket (hash AND mask), each bucket's chain in insertion order; the
// buckets never change, so that order is stable. Lookups go through an index keyed by the full
// 32-bit hash, so a long chain costs nothing to find in.
class DsMapHash {
public:
    struct Node {
        Node* previous;
        Node* next;
        Node* sameHash;  // the next node with the same full hash, in insertion order
        uint32_t hash;
        MapEntry entry;
    };

    explicit DsMapHash(int32_t bucketCount);
    ~DsMapHash();
    DsMapHash(const DsMapHash&) = delete;
    DsMapHash& operator=(const DsMapHash&) = delete;

    // The first node whose hash is hash and whose key compares equal to key.
    Node* Find(const RValue* key, uint32_t hash) const;
    // Appends a node (entry: two numbers 0) at the tail of its bucket; the caller fills the entry.
    Node* Insert(uint32_t hash);
    // Unlinks the node, releases its entry and frees it.
    void Remove(Node* node);
    // Frees every node (entries released), last bucket first.
    void Clear();

    Node* First() const;
    Node* Last() const;
    Node* Next(const Node* node) const;
    Node* Previous(const Node* node) const;
    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return static_cast<int32_t>(m_buckets.size()); }
    uint32_t Mask() const { return m_mask; }

private:
    struct Bucket {
        Node* first;
        Node* last;
    };
    struct SameHash {
        Node* first;
        Node* last;
    };

    Node* FirstFrom(uint32_t bucket) const;
    Node* LastBefore(int64_t bucket) const;

    std::vector<Bucket> m_buckets;
    uint32_t m_mask;
    int32_t m_count = 0;
    std::unordered_map<uint32_t, SameHash> m_index;
};
