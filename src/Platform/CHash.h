// CHash: a chained hash table from 32-bit ids to pointers, each chain kept in insertion order.
#pragma once

#include <cstdint>

#include "Platform/MemoryManager.h"

// The table does not own the values; it owns its buckets and nodes (memory manager blocks).
template <class Value>
class CHash {
public:
    struct Node {
        Node* previous;
        Node* next;
        uint32_t key;
        Value* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // bucketCount must be a power of two: a key selects bucket (key AND mask).
    explicit CHash(int32_t bucketCount)
        : m_buckets(static_cast<Bucket*>(MEMORY_ALLOC_CLEAR(sizeof(Bucket) * static_cast<uint64_t>(bucketCount)))),
          m_mask(bucketCount - 1)
    {
    }
    ~CHash()
    {
        Clear();
        MEMORY_FREE(m_buckets);
    }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    // Appends a node at the tail of the key's chain (an equal key already present is not replaced).
    void Insert(uint32_t key, Value* value)
    {
        auto* node = static_cast<Node*>(MEMORY_ALLOC(sizeof(Node)));
        if (node == nullptr) {
            return;
        }
        Bucket& bucket = m_buckets[key & static_cast<uint32_t>(m_mask)];
        node->previous = bucket.last;
        node->next = nullptr;
        node->key = key;
        node->value = value;
        if (bucket.last != nullptr) {
            bucket.last->next = node;
        } else {
            bucket.first = node;
        }
        bucket.last = node;
        ++m_count;
    }

    // The first node of the key's chain with that key, or null.
    Node* FindNode(uint32_t key) const
    {
        for (Node* node = m_buckets[key & static_cast<uint32_t>(m_mask)].first; node != nullptr; node = node->next) {
            if (node->key == key) {
                return node;
            }
        }
        return nullptr;
    }

    Value* Find(uint32_t key) const
    {
        Node* node = FindNode(key);
        return node != nullptr ? node->value : nullptr;
    }

    // The first node of the key's chain with that key and that value, or null.
    Node* FindNodeOf(uint32_t key, const Value* value) const
    {
        for (Node* node = m_buckets[key & static_cast<uint32_t>(m_mask)].first; node != nullptr; node = node->next) {
            if (node->key == key && node->value == value) {
                return node;
            }
        }
        return nullptr;
    }

    // Unlinks and frees the first node with the key; false when there is none.
    bool Remove(uint32_t key) { return Unlink(key, FindNode(key)); }

    // Unlinks and frees the node of that value under the key (other values of an equal key stay);
    // false when there is none.
    bool RemoveValue(uint32_t key, const Value* value) { return Unlink(key, FindNodeOf(key, value)); }

    // Frees every node (not the values); the buckets stay.
    void Clear()
    {
        for (int32_t i = m_mask; i >= 0; --i) {
            Node* node = m_buckets[i].first;
            while (node != nullptr) {
                Node* next = node->next;
                MEMORY_FREE(node);
                node = next;
            }
            m_buckets[i] = Bucket{};
        }
        m_count = 0;
    }

    // Calls visit(key, value) for every node, bucket by bucket, each chain from first to last.
    // The visitor must not change the table.
    template <class Visitor>
    void ForEach(Visitor visit) const
    {
        for (int32_t i = 0; i <= m_mask; ++i) {
            for (Node* node = m_buckets[i].first; node != nullptr; node = node->next) {
                visit(node->key, node->value);
            }
        }
    }

    int32_t GetCount() const { return m_count; }
    int32_t GetBucketCount() const { return m_mask + 1; }

private:
    bool Unlink(uint32_t key, Node* node)
    {
        if (node == nullptr) {
            return false;
        }
        Bucket& bucket = m_buckets[key & static_cast<uint32_t>(m_mask)];
        (node->previous != nullptr ? node->previous->next : bucket.first) = node->next;
        (node->next != nullptr ? node->next->previous : bucket.last) = node->previous;
        MEMORY_FREE(node);
        --m_count;
        return true;
    }

    Bucket* m_buckets;
    int32_t m_mask;
    int32_t m_count = 0;
};
