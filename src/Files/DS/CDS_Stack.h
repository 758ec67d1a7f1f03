// CDS_Stack: the container behind a ds_stack; the last value is the top.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/DS/DsItems.h"

class DS_GCProxy;

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Moves the top value into out (its old content released) with the reference the stack held;
    // false when empty.
    bool Pop(RValue* out);
    RValue* Top() const { return m_count > 0 ? &m_items.Data()[m_count - 1] : nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Position i from the bottom, or null; a store there by the storing rule (false outside).
    RValue* At(int32_t i) const { return i >= 0 && i < m_count ? &m_items.Data()[i] : nullptr; }
    bool SetAt(int32_t i, const RValue* value);
    void Clear();
    void Assign(const CDS_Stack* source);

    void WriteText(char** text) const;
    bool ReadText(const char* text, bool legacy);
    void MarkValues() const;

private:
    DsItems m_items;
    int32_t m_count = 0;
    DS_GCProxy* m_proxy = nullptr;
};
