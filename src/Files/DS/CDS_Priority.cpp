// CDS_Priority: pairs appended, selection by scan, removal by moving the last pair, copies, text form.
#include "Files/DS/CDS_Priority.h"

#include "Files/DS/DS_GCProxy.h"
#include "Files/DS/DsText.h"
#include "Files/DS/DsValue.h"

namespace {

// Text record version of a priority queue.
constexpr int32_t kPriorityVersionBase = 500;

}  // namespace

CDS_Priority::~CDS_Priority()
{
    // Clear also detaches the proxy, which holds a plain pointer to this container and would
    // otherwise go on marking through it after the container is gone.
    Clear();
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    // Both arrays need room before either is written: a failed reservation then leaves m_count as
    // it was and no value without its priority. The sum is made in 64 bits so that it cannot
    // overflow.
    if (!m_values.Reserve(int64_t{m_count} + 1) || !m_priorities.Reserve(int64_t{m_count} + 1)) {
        return;
    }
    // One proxy serves both arrays, so a collected kind in either the value or the priority is
    // enough to create it.
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_PRIORITY, this, value, priority));
    RValue_Set(&m_values.Data()[m_count], value);
    RValue_Set(&m_priorities.Data()[m_count], priority);
    ++m_count;
}

// Linear search by DS_Compare that stops at the first match, or gives -1. With duplicate values,
// ChangePriority, DeleteValue and FindPriority therefore act on the lowest position only.
int32_t CDS_Priority::IndexOf(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (DS_Compare(&m_values.Data()[i], value) == COMPARE_EQUAL) {
            return i;
        }
    }
    return -1;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    const int32_t index = IndexOf(value);
    if (index < 0) {
        return;
    }
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_PRIORITY, this, priority));
    RValue_Set(&m_priorities.Data()[index], priority);
}

// The index must lie within 0 to m_count - 1; nothing here checks it. Removing position 1 from A,
// B, C, D leaves A, D, C, so positions do not keep the order of adding, and a later tie may go to
// the pair that was added last.
void CDS_Priority::RemoveAt(int32_t index, RValue* out)
{
    RValue* values = m_values.Data();
    RValue* priorities = m_priorities.Data();
    if (out != nullptr) {
        RValue_Free(out);
        *out = values[index];
    } else {
        RValue_Free(&values[index]);
    }
    RValue_Free(&priorities[index]);
    const int32_t last = m_count - 1;
    values[index] = values[last];
    priorities[index] = priorities[last];
    // The last pair now lives at index as well, so its old slots are overwritten without a
    // release; otherwise two slots would claim the same reference. When index is the last
    // position, this resets the slots just emptied.
    values[last] = RValue_MakeReal(0.0);
    priorities[last] = RValue_MakeReal(0.0);
    m_count = last;
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    const int32_t index = IndexOf(value);
    if (index >= 0) {
        RemoveAt(index, nullptr);
    }
}

// Both tests are strict, so an equal priority further on does not take over: priorities 5, 2, 5, 2
// give position 0 for the greatest and 1 for the smallest. An empty queue gives -1.
int32_t CDS_Priority::Select(bool greatest) const
{
    if (m_count == 0) {
        return -1;
    }
    const RValue* priorities = m_priorities.Data();
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        const int32_t order = DS_Compare(&priorities[i], &priorities[best]);
        if (greatest ? order == COMPARE_ABOVE_OR_DIFFERENT : order < 0) {
            best = i;
        }
    }
    return best;
}

void CDS_Priority::DeleteMax(RValue* out)
{
    RValue_SetReal(out, 0.0);
    const int32_t index = Select(true);
    if (index >= 0) {
        RemoveAt(index, out);
    }
}

void CDS_Priority::DeleteMin(RValue* out)
{
    RValue_SetReal(out, 0.0);
    const int32_t index = Select(false);
    if (index >= 0) {
        RemoveAt(index, out);
    }
}

// The result points into the value array, so it must not be kept across a call that adds, removes
// or clears.
RValue* CDS_Priority::FindMax() const
{
    const int32_t index = Select(true);
    return index >= 0 ? &m_values.Data()[index] : nullptr;
}

RValue* CDS_Priority::FindMin() const
{
    const int32_t index = Select(false);
    return index >= 0 ? &m_values.Data()[index] : nullptr;
}

RValue* CDS_Priority::FindPriority(const RValue* value) const
{
    const int32_t index = IndexOf(value);
    return index >= 0 ? &m_priorities.Data()[index] : nullptr;
}

void CDS_Priority::Clear()
{
    // The used length is still needed here, so m_count drops to 0 only after both arrays are
    // released.
    m_values.Release(0, m_count);
    m_priorities.Release(0, m_count);
    m_values.Free();
    m_priorities.Free();
    m_count = 0;
    DS_GCProxy::Detach(m_proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == this) {
        return;
    }
    Clear();
    if (source == nullptr || !m_values.ResetTo(source->m_count) || !m_priorities.ResetTo(source->m_count)) {
        return;
    }
    m_count = source->m_count;
    GCContextScope scope(DS_GCProxy::ForCopy(m_proxy, DS_PROXY_PRIORITY, this, source->m_proxy));
    for (int32_t i = 0; i < m_count; ++i) {
        RValue_CopyInit(&m_values.Data()[i], &source->m_values.Data()[i]);
        RValue_CopyInit(&m_priorities.Data()[i], &source->m_priorities.Data()[i]);
    }
}

void CDS_Priority::WriteText(char** text) const
{
    DsTextWriter writer(kPriorityVersionBase);
    writer.Stream().WriteInt32(m_count);
    // All priorities come before all values; ReadText fills the two arrays in this same order.
    for (int32_t i = 0; i < m_count; ++i) {
        WriteValue(&writer.Stream(), &m_priorities.Data()[i]);
    }
    for (int32_t i = 0; i < m_count; ++i) {
        WriteValue(&writer.Stream(), &m_values.Data()[i]);
    }
    *text = writer.Finish();
}

bool CDS_Priority::ReadText(const char* text, bool legacy)
{
    DsTextReader reader(text, kPriorityVersionBase, legacy);
    if (!reader.VersionAccepted()) {
        return false;
    }
    // A text with a refused version returns above with the contents intact; from here on a bad
    // text costs the old pairs.
    Clear();
    int32_t count = 0;
    if (!reader.ReadCount(2, &count) || !m_values.ResetTo(count) || !m_priorities.ResetTo(count)) {
        return false;
    }
    for (DsItems* items : {&m_priorities, &m_values}) {
        for (int32_t i = 0; i < count; ++i) {
            ScopedRValue value;
            if (!reader.Read(&value.value)) {
                // The count is taken over even on failure, so that a later Clear also releases the
                // entries already stored.
                m_count = count;
                return false;
            }
            GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_PRIORITY, this, &value.value));
            RValue_Set(&items->Data()[i], &value.value);
        }
    }
    m_count = count;
    return true;
}

void CDS_Priority::MarkValues() const
{
    for (int32_t i = 0; i < m_count; ++i) {
        GC_MarkRValue(&m_values.Data()[i]);
    }
    for (int32_t i = 0; i < m_count; ++i) {
        GC_MarkRValue(&m_priorities.Data()[i]);
    }
}

bool CDS_Priority::SetValueAt(int32_t i, const RValue* value)
{
    RValue* slot = ValueAt(i);
    if (slot == nullptr) {
        return false;
    }
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_PRIORITY, this, value));
    RValue_Set(slot, value);
    return true;
}
