// CDS_List: the container behind a ds_list, values in position order.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsItems.h"

class DS_GCProxy;

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    // Nothing unless 0 <= position <= count.
    void Insert(int32_t position, const RValue* value);
    // A negative index is an error; past the end the list grows (new positions hold 0). out (when
    // given) receives what the slot held. False after the error.
    bool Set(int32_t index, const RValue* value, RValue* out);
    // An index outside the list is an error.
    void Replace(int32_t index, const RValue* value);
    void Delete(int32_t index);
    // The first position whose value compares equal, else -1.
    int32_t Find(const RValue* value) const;
    // The slot at index, or null outside the list.
    RValue* GetValue(int32_t index) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Under "DsMutex": destroys marked nested structures, releases every value.
    void Clear();
    // This list becomes a copy of source (null: cleared); a copy onto itself changes nothing.
    void Assign(const CDS_List* source);
    void Sort(bool ascending);
    void Shuffle();

    // New heap text (the caller frees it with MEMORY_FREE).
    void WriteText(char** text) const;
    bool ReadText(const char* text, bool legacy);

    void MarkValues() const;
    bool IsClearing() const { return m_clearing; }

private:
    // A store into slot index by the storing rule (proxy, context, counted copy).
    void StoreAt(int32_t index, const RValue* value);
    void ReleaseAll();

    DsItems m_items;
    int32_t m_count = 0;
    bool m_clearing = false;
    DS_GCProxy* m_proxy = nullptr;
};
