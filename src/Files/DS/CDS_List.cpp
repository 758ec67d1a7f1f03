// CDS_List: storing, growth, search, clearing with nested destruction, copy, sort, shuffle, text form.
#include "Files/DS/CDS_List.h"

#include <cstring>

#include "Files/DS/DS_GCProxy.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/DS/DsText.h"
#include "Files/DS/DsValue.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Sort.h"

namespace {

// Text record version of a list.
constexpr int32_t kListVersionBase = 300;
// Swaps per value of a shuffle.
constexpr int64_t kShuffleRounds = 8;

}  // namespace

// Clear has to run while the slots still exist, since it destroys marked structures and releases
// the values; Free then gives up the storage itself.
CDS_List::~CDS_List()
{
    Clear();
    m_items.Free();
}

// Does no bounds check: callers reserve or check the slot first, and it must hold a valid value,
// if only 0.
void CDS_List::StoreAt(int32_t index, const RValue* value)
{
    DS_GCProxy::Store(m_proxy, DS_PROXY_LIST, this, &m_items.Data()[index], value);
}

void CDS_List::Add(const RValue* value)
{
    // Widened to 64 bits so that the sum cannot overflow at the largest count. A failed
    // reservation leaves the list unchanged.
    if (!m_items.Reserve(int64_t{m_count} + 1)) {
        return;
    }
    StoreAt(m_count, value);
    ++m_count;
}

void CDS_List::Insert(int32_t position, const RValue* value)
{
    if (position < 0 || position > m_count || !m_items.Reserve(int64_t{m_count} + 1)) {
        return;
    }
    RValue* items = m_items.Data();
    // Shifts raw bytes without touching reference counts. With 5 values and position 2, three
    // values move to slots 3 to 5.
    std::memmove(static_cast<void*>(&items[position + 1]), &items[position],
                 static_cast<size_t>(m_count - position) * sizeof(RValue));
    // The slot still holds the bits of the value that moved up. Without this reset the store would
    // release a value now owned by the next slot.
    items[position] = RValue_MakeReal(0.0);
    StoreAt(position, value);
    ++m_count;
}

bool CDS_List::Set(int32_t index, const RValue* value, RValue* out)
{
    if (index < 0) {
        VM_Error("DS_LIST index is negative (%d)\n", index);
        return false;
    }
    if (!m_items.Reserve(int64_t{index} + 1)) {
        return false;
    }
    m_count = index >= m_count ? index + 1 : m_count;
    RValue* slot = &m_items.Data()[index];
    // The old value has to be copied out before StoreAt overwrites it.
    if (out != nullptr) {
        RValue_Set(out, slot);
    }
    StoreAt(index, value);
    return true;
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index < 0 || index >= m_count) {
        VM_Error("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
        return;
    }
    StoreAt(index, value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_count) {
        return;
    }
    RValue* items = m_items.Data();
    RValue_Free(&items[index]);
    // The deleted value is already released, so the values behind it can move down as raw bytes,
    // each keeping its single owner.
    std::memmove(static_cast<void*>(&items[index]), &items[index + 1],
                 static_cast<size_t>(m_count - index - 1) * sizeof(RValue));
    --m_count;
    // The vacated slot still duplicates the last value. Resetting it prevents a second release and
    // lets Set grow over it later with a 0.
    items[m_count] = RValue_MakeReal(0.0);
}

int32_t CDS_List::Find(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (DS_Compare(&m_items.Data()[i], value) == COMPARE_EQUAL) {
            return i;
        }
    }
    return -1;
}

RValue* CDS_List::GetValue(int32_t index) const
{
    return index >= 0 && index < m_count ? &m_items.Data()[index] : nullptr;
}

void CDS_List::Clear()
{
    DsMutexGuard lock;
    // Tested under the lock, so two threads cannot both start clearing.
    if (m_clearing) {
        return;
    }
    m_clearing = true;
    // Destroying a nested structure may reach back here through its own marks: the flag stops it.
    for (int32_t i = 0; i < m_count; ++i) {
        DS_DestroyMarked(&m_items.Data()[i]);
    }
    // Comes after the loop because ReleaseAll strips the marks that DS_DestroyMarked goes by.
    ReleaseAll();
    m_clearing = false;
}

void CDS_List::ReleaseAll()
{
    RValue* items = m_items.Data();
    for (int32_t i = 0; i < m_count; ++i) {
        // Drops the bits outside KIND_MASK, so that Release meets plain kinds.
        items[i].kind &= KIND_MASK;
    }
    m_items.Release(0, m_count);
    m_count = 0;
    DS_GCProxy::Detach(m_proxy);
}

void CDS_List::Assign(const CDS_List* source)
{
    // Without this test a self-copy would release its own values before reading them.
    if (source == this) {
        return;
    }
    if (source == nullptr) {
        Clear();
        return;
    }
    m_items.Release(0, m_count);
    // When the slots cannot be had, the list ends up empty, not with its former contents.
    if (!m_items.ResetTo(source->m_count)) {
        m_count = 0;
        return;
    }
    m_count = source->m_count;
    GCContextScope scope(DS_GCProxy::ForCopy(m_proxy, DS_PROXY_LIST, this, source->m_proxy));
    for (int32_t i = 0; i < m_count; ++i) {
        RValue_CopyInit(&m_items.Data()[i], &source->m_items.Data()[i]);
    }
}

void CDS_List::Sort(bool ascending)
{
    const int32_t direction = ascending ? 1 : -1;
    // Multiplying by -1 reverses the order: 2 against 5 compares negative, so 2 comes first
    // ascending and last descending. Equal values give 0 and neither precedes the other, as a sort
    // predicate requires.
    Sort_InBounds(m_items.Data(), static_cast<size_t>(m_count),
                  [direction](const RValue& a, const RValue& b) { return DS_Compare(&a, &b) * direction < 0; });
}

void CDS_List::Shuffle()
{
    if (m_count < 1) {
        return;
    }
    RValue* items = m_items.Data();
    // Five values make 40 swaps, some of a slot with itself. The product is taken in 64 bits
    // because 8 times a large count would overflow int32.
    for (int64_t round = 0; round < int64_t{m_count} * kShuffleRounds; ++round) {
        const uint32_t i = Random_NextInt(m_count);
        const uint32_t j = Random_NextInt(m_count);
        std::swap(items[i], items[j]);
    }
}

void CDS_List::WriteText(char** text) const
{
    DsTextWriter writer(kListVersionBase);
    writer.Stream().WriteInt32(m_count);
    for (int32_t i = 0; i < m_count; ++i) {
        WriteValue(&writer.Stream(), &m_items.Data()[i]);
    }
    *text = writer.Finish();
}

bool CDS_List::ReadText(const char* text, bool legacy)
{
    DsTextReader reader(text, kListVersionBase, legacy);
    // Checked before Clear, so text of an unaccepted version leaves the list as it was.
    if (!reader.VersionAccepted()) {
        return false;
    }
    Clear();
    int32_t count = 0;
    if (!reader.ReadCount(1, &count) || !m_items.ResetTo(count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        ScopedRValue value;
        if (!reader.Read(&value.value)) {
            return false;
        }
        StoreAt(i, &value.value);
        // Raised value by value, so the count covers only filled slots: if the third of five reads
        // fails, the list keeps two values.
        m_count = i + 1;
    }
    return true;
}

void CDS_List::MarkValues() const
{
    for (int32_t i = 0; i < m_count; ++i) {
        GC_MarkRValue(&m_items.Data()[i]);
    }
}
