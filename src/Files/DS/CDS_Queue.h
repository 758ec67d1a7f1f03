// CDS_Queue: the container behind a ds_queue; values from head to tail, compacted as the head advances.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsItems.h"

class DS_GCProxy;

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Moves the head value into out (old content released); false when empty.
    bool Dequeue(RValue* out);
    RValue* Head() const { return Empty() ? nullptr : &m_items.Data()[m_head]; }
    RValue* Tail() const { return Empty() ? nullptr : &m_items.Data()[m_tail - 1]; }
    int32_t Size() const { return m_tail - m_head; }
    bool Empty() const { return m_tail == m_head; }
    // Position i from the head, or null; a store there by the storing rule (false outside).
    RValue* At(int32_t i) const { return i >= 0 && i < Size() ? &m_items.Data()[m_head + i] : nullptr; }
    bool SetAt(int32_t i, const RValue* value);
    void Clear();
    void Assign(const CDS_Queue* source);

    void WriteText(char** text) const;
    bool ReadText(const char* text, bool legacy);
    void MarkValues() const;

    int32_t HeadIndex() const { return m_head; }
    int32_t TailIndex() const { return m_tail; }
    int32_t Capacity() const { return m_capacity; }

private:
    DsItems m_items;
    int32_t m_head = 0;
    int32_t m_tail = 0;
    // The capacity the text form records: grown 16 slots at a time (the array underneath doubles).
    int32_t m_capacity = 0;
    DS_GCProxy* m_proxy = nullptr;
};
