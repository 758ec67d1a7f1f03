// CDS_Priority: the container behind a ds_priority: values with priorities, selected by scanning.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsItems.h"

class DS_GCProxy;

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    void DeleteValue(const RValue* value);
    // out becomes the number 0, then (when not empty) receives the removed value of greatest /
    // smallest priority; the earliest position wins among equals.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    RValue* FindMax() const;
    RValue* FindMin() const;
    // The priority slot of the first value that compares equal, or null.
    RValue* FindPriority(const RValue* value) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // The value and the priority at position i, or null; a store of the value there (false outside).
    RValue* ValueAt(int32_t i) const { return i >= 0 && i < m_count ? &m_values.Data()[i] : nullptr; }
    RValue* PriorityAt(int32_t i) const { return i >= 0 && i < m_count ? &m_priorities.Data()[i] : nullptr; }
    bool SetValueAt(int32_t i, const RValue* value);
    void Clear();
    void Assign(const CDS_Priority* source);

    void WriteText(char** text) const;
    bool ReadText(const char* text, bool legacy);
    void MarkValues() const;

private:
    int32_t Select(bool greatest) const;
    int32_t IndexOf(const RValue* value) const;
    // Removes position index: the value moves into out (or is released), the last pair fills the gap.
    void RemoveAt(int32_t index, RValue* out);

    DsItems m_values;
    DsItems m_priorities;
    int32_t m_count = 0;
    DS_GCProxy* m_proxy = nullptr;
};
