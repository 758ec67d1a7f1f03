// CDS_Map: the container behind a ds_map: keys of any kind with their values, in bucket order.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsMapHash.h"

class DS_GCProxy;

class CDS_Map {
public:
    // Buckets of a map made without a count (and of one whose count is unusable).
    static constexpr int32_t kDefaultBuckets = 256;
    // Most buckets a script may ask for: a larger table would only cost memory.
    static constexpr int32_t kMaxBuckets = 1 << 24;

    CDS_Map() : CDS_Map(kDefaultBuckets) {}
    // Counts below 1 or above kMaxBuckets give the default.
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // False, nothing changed, when the key is present.
    bool Add(const RValue* key, const RValue* value);
    // A string copy of the text when given, else the number.
    bool AddNamedValue(const char* key, double number, const char* text);
    // Refuses keys of kinds a key cannot have; out (when given) receives the old value, or a copy of
    // the new one for an absent key.
    void Set(const RValue* key, const RValue* value, RValue* out);
    // True when the key was present and its value replaced; otherwise the entry is added.
    bool Replace(const RValue* key, const RValue* value);
    void Delete(const RValue* key);
    MapEntry* Find(const RValue* key) const;
    // The value under a text key, or null.
    RValue* FindText(const char* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // Key slots in bucket order, or null.
    RValue* FindFirst() const;
    RValue* FindLast() const;
    RValue* FindNext(const RValue* key) const;
    RValue* FindPrevious(const RValue* key) const;
    int32_t Size() const { return m_hash.Count(); }
    bool Empty() const { return m_hash.Count() == 0; }
    // Under "DsMutex": destroys marked nested structures, releases every entry.
    void Clear();
    // This map's entries become copies of the source's (its own bucket count stays).
    void Assign(const CDS_Map* source);
    // Appends without the duplicate test (legacy texts).
    void AppendRaw(const RValue* key, const RValue* value);

    // Visits entries in bucket order.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (DsMapHash::Node* node = m_hash.First(); node != nullptr; node = m_hash.Next(node)) {
            visit(node->entry);
        }
    }

    void WriteText(char** text) const;
    bool ReadText(const char* text);
    void MarkValues() const;
    bool IsClearing() const { return m_clearing; }
    // Unique for the run: tells a map from a later one that took its index and its address.
    uint64_t Serial() const { return m_serial; }
    const DsMapHash& Hash() const { return m_hash; }

private:
    void Store(DsMapHash::Node* node, const RValue* key, const RValue* value);
    void ReadLegacy(const char* text);

    DsMapHash m_hash;
    bool m_clearing = false;
    uint64_t m_serial;
    DS_GCProxy* m_proxy = nullptr;
};
