// DsMapHash: bucket chains in insertion order, the full-hash index and the walks in bucket order.
#include "Files/DS/DsMapHash.h"

#include "Files/DS/DsValue.h"

DsMapHash::DsMapHash(int32_t bucketCount)
    : m_buckets(static_cast<size_t>(bucketCount), Bucket{nullptr, nullptr}),
      m_mask(static_cast<uint32_t>(bucketCount - 1))
{
}

DsMapHash::~DsMapHash()
{
    Clear();
}

DsMapHash::Node* DsMapHash::Find(const RValue* key, uint32_t hash) const
{
    auto found = m_index.find(hash);
    if (found == m_index.end()) {
        return nullptr;
    }
    for (Node* node = found->second.first; node != nullptr; node = node->sameHash) {
        if (DS_Compare(&node->entry.key, key) == COMPARE_EQUAL) {
            return node;
        }
    }
    return nullptr;
}

DsMapHash::Node* DsMapHash::Insert(uint32_t hash)
{
    auto* node = new Node{nullptr, nullptr, nullptr, hash, {RValue_MakeReal(0.0), RValue_MakeReal(0.0)}};
    Bucket& bucket = m_buckets[hash & m_mask];
    node->previous = bucket.last;
    if (bucket.last != nullptr) {
        bucket.last->next = node;
    } else {
        bucket.first = node;
    }
    bucket.last = node;
    auto [place, added] = m_index.try_emplace(hash, SameHash{node, node});
    if (!added) {
        place->second.last->sameHash = node;
        place->second.last = node;
    }
    ++m_count;
    return node;
}

void DsMapHash::Remove(Node* node)
{
    Bucket& bucket = m_buckets[node->hash & m_mask];
    (node->previous != nullptr ? node->previous->next : bucket.first) = node->next;
    (node->next != nullptr ? node->next->previous : bucket.last) = node->previous;
    auto found = m_index.find(node->hash);
    if (found != m_index.end()) {
        SameHash& same = found->second;
        Node* before = nullptr;
        for (Node* walk = same.first; walk != nullptr && walk != node; walk = walk->sameHash) {
            before = walk;
        }
        (before != nullptr ? before->sameHash : same.first) = node->sameHash;
        if (same.last == node) {
            same.last = before;
        }
        if (same.first == nullptr) {
            m_index.erase(found);
        }
    }
    RValue_Free(&node->entry.key);
    RValue_Free(&node->entry.value);
    delete node;
    --m_count;
}

void DsMapHash::Clear()
{
    for (size_t b = m_buckets.size(); b-- > 0;) {
        Node* node = m_buckets[b].first;
        while (node != nullptr) {
            Node* next = node->next;
            RValue_Free(&node->entry.key);
            RValue_Free(&node->entry.value);
            delete node;
            node = next;
        }
        m_buckets[b] = Bucket{nullptr, nullptr};
    }
    m_index.clear();
    m_count = 0;
}

DsMapHash::Node* DsMapHash::FirstFrom(uint32_t bucket) const
{
    for (size_t b = bucket; b < m_buckets.size(); ++b) {
        if (m_buckets[b].first != nullptr) {
            return m_buckets[b].first;
        }
    }
    return nullptr;
}

DsMapHash::Node* DsMapHash::LastBefore(int64_t bucket) const
{
    for (int64_t b = bucket; b >= 0; --b) {
        if (m_buckets[static_cast<size_t>(b)].last != nullptr) {
            return m_buckets[static_cast<size_t>(b)].last;
        }
    }
    return nullptr;
}

DsMapHash::Node* DsMapHash::First() const
{
    return m_count > 0 ? FirstFrom(0) : nullptr;
}

DsMapHash::Node* DsMapHash::Last() const
{
    return m_count > 0 ? LastBefore(static_cast<int64_t>(m_buckets.size()) - 1) : nullptr;
}

DsMapHash::Node* DsMapHash::Next(const Node* node) const
{
    return node->next != nullptr ? node->next : FirstFrom((node->hash & m_mask) + 1);
}

DsMapHash::Node* DsMapHash::Previous(const Node* node) const
{
    return node->previous != nullptr ? node->previous : LastBefore(static_cast<int64_t>(node->hash & m_mask) - 1);
}
