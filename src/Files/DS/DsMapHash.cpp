// DsMapHash: the entry list in bucket order, its insertion points, and the bucket table and hash index of larger maps.
#include "Files/DS/DsMapHash.h"

#include <bit>

#include "Files/DS/DsValue.h"
#include "Files/Support/Support_Assert.h"

namespace {

// Keeps map entries on one doubly linked list ordered by bucket, and adds faster lookup structures
// once the list grows. Insert finds the place through InsertionPoint, links the node, and then
// either indexes it or, at the 17th entry, builds the table for all nodes. Find and InsertionPoint
// work with or without the table and give the same answer. The table must mirror the list, so
// nodes are indexed after linking and unindexed before unlinking. Removals never drop the table;
// Clear does.
constexpr uint32_t kBitsPerWord = 64;

void FreeNode(DsMapHash::Node* node)
{
    RValue_Free(&node->entry.key);
    RValue_Free(&node->entry.value);
    delete node;
}

}  // namespace

// The word count rounds up: 64 buckets need one word of filled bits, 65 need two.
DsMapHash::Table::Table(uint32_t bucketCount)
    : lastOfBucket(bucketCount, nullptr), filled((bucketCount + kBitsPerWord - 1) / kBitsPerWord, 0)
{
}

// The mask picks the bucket: with 8 buckets it is 7, and hash 21 lands in bucket 5. A power of two
// is what lets the mask reach every bucket.
DsMapHash::DsMapHash(int32_t bucketCount) : m_mask(static_cast<uint32_t>(bucketCount - 1))
{
    SUPPORT_ASSERT(bucketCount >= 1);
}

DsMapHash::~DsMapHash()
{
    Clear();
}

DsMapHash::Node* DsMapHash::Find(const RValue* key, uint32_t hash) const
{
    if (m_table == nullptr) {
        for (Node* node = m_first; node != nullptr; node = node->next) {
            // Different keys can share a hash, so both tests are needed; the integer test comes
            // first to spare most calls to DS_Compare.
            if (node->hash == hash && DS_Compare(&node->entry.key, key) == COMPARE_EQUAL) {
                return node;
            }
        }
        return nullptr;
    }
    auto found = m_table->index.find(hash);
    if (found == m_table->index.end()) {
        return nullptr;
    }
    for (Node* node = found->second.first; node != nullptr; node = node->sameHash) {
        if (DS_Compare(&node->entry.key, key) == COMPARE_EQUAL) {
            return node;
        }
    }
    return nullptr;
}

DsMapHash::Node* DsMapHash::LastBelow(uint32_t bucket) const
{
    // The filled bits below bucket in its own word, then whole words downwards.
    uint32_t word = bucket / kBitsPerWord;
    // For bucket 70 this is word 1 with the bits of buckets 64 to 69. For bucket 64 the mask is 0,
    // so the search goes straight down to word 0.
    uint64_t bits = m_table->filled[word] & ((uint64_t{1} << (bucket % kBitsPerWord)) - 1);
    while (bits == 0) {
        if (word == 0) {
            return nullptr;
        }
        bits = m_table->filled[--word];
    }
    // The highest set bit is the nearest filled bucket: bits 101 in word 1 have 61 leading zeros,
    // giving bit 2 and bucket 66.
    return m_table->lastOfBucket[word * kBitsPerWord + (kBitsPerWord - 1 - std::countl_zero(bits))];
}

DsMapHash::Node* DsMapHash::InsertionPoint(uint32_t bucket) const
{
    if (m_table != nullptr) {
        Node* last = m_table->lastOfBucket[bucket];
        return last != nullptr ? last : LastBelow(bucket);
    }
    Node* node = m_last;
    // Stops at an equal bucket as well as a lower one, so the new node goes behind the older nodes
    // of its own bucket.
    while (node != nullptr && BucketOf(node) > bucket) {
        node = node->previous;
    }
    return node;
}

DsMapHash::Node* DsMapHash::Insert(uint32_t hash)
{
    auto* node = new Node{nullptr, nullptr, nullptr, hash, {RValue_MakeReal(0.0), RValue_MakeReal(0.0)}};
    Node* before = InsertionPoint(hash & m_mask);
    node->previous = before;
    node->next = before != nullptr ? before->next : m_first;
    (node->next != nullptr ? node->next->previous : m_last) = node;
    (before != nullptr ? before->next : m_first) = node;
    ++m_count;
    if (m_table != nullptr) {
        // Must follow the linking above, because IndexNode reads node->previous.
        IndexNode(node);
    } else if (m_count > kListedEntries) {
        // BuildTable walks the whole list, which already includes the new node, so it is not
        // indexed separately.
        BuildTable();
    }
    return node;
}

void DsMapHash::BuildTable()
{
    m_table = std::make_unique<Table>(m_mask + 1);
    // In list order, so each hash's chain and each bucket's last node come out as insertion left them.
    for (Node* node = m_first; node != nullptr; node = node->next) {
        IndexNode(node);
    }
}

void DsMapHash::IndexNode(Node* node)
{
    const uint32_t bucket = BucketOf(node);
    Node*& last = m_table->lastOfBucket[bucket];
    // The bucket's last node changes only if the bucket was empty or this node directly follows
    // the old last one.
    if (last == nullptr || last == node->previous) {
        last = node;
    }
    m_table->filled[bucket / kBitsPerWord] |= uint64_t{1} << (bucket % kBitsPerWord);
    node->sameHash = nullptr;
    auto [place, added] = m_table->index.try_emplace(node->hash, SameHash{node, node});
    if (!added) {
        place->second.last->sameHash = node;
        place->second.last = node;
    }
}

void DsMapHash::UnindexNode(Node* node)
{
    const uint32_t bucket = BucketOf(node);
    Node*& last = m_table->lastOfBucket[bucket];
    if (last == node) {
        // The previous node takes over only if it shares the bucket; otherwise the bucket is now
        // empty and its filled bit must go, or LastBelow would return null for it.
        last = node->previous != nullptr && BucketOf(node->previous) == bucket ? node->previous : nullptr;
        if (last == nullptr) {
            m_table->filled[bucket / kBitsPerWord] &= ~(uint64_t{1} << (bucket % kBitsPerWord));
        }
    }
    auto found = m_table->index.find(node->hash);
    if (found == m_table->index.end()) {
        return;
    }
    SameHash& same = found->second;
    Node* before = nullptr;
    // The sameHash chain is linked one way, so the predecessor has to be found from the front.
    for (Node* walk = same.first; walk != nullptr && walk != node; walk = walk->sameHash) {
        before = walk;
    }
    (before != nullptr ? before->sameHash : same.first) = node->sameHash;
    if (same.last == node) {
        same.last = before;
    }
    // Empty chains are erased, so a hash found in the index has at least one node.
    if (same.first == nullptr) {
        m_table->index.erase(found);
    }
}

void DsMapHash::Remove(Node* node)
{
    if (m_table != nullptr) {
        // Needs the node's list links intact to find the bucket's new last node.
        UnindexNode(node);
    }
    (node->previous != nullptr ? node->previous->next : m_first) = node->next;
    (node->next != nullptr ? node->next->previous : m_last) = node->previous;
    FreeNode(node);
    --m_count;
}

void DsMapHash::Clear()
{
    // Bucket by bucket from the last one, each bucket's nodes from its first.
    Node* end = m_last;
    while (end != nullptr) {
        Node* start = end;
        while (start->previous != nullptr && BucketOf(start->previous) == BucketOf(end)) {
            start = start->previous;
        }
        // Read before the loop frees start, as is each next pointer inside it.
        Node* const below = start->previous;
        for (Node* node = start; node != nullptr;) {
            Node* const next = node == end ? nullptr : node->next;
            FreeNode(node);
            node = next;
        }
        end = below;
    }
    m_first = m_last = nullptr;
    m_count = 0;
    m_table.reset();
}
