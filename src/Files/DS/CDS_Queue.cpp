// CDS_Queue: enqueue, handing over the head with compaction, copies and the text form.
#include "Files/DS/CDS_Queue.h"

#include <cstring>

#include "Files/DS/DS_GCProxy.h"
#include "Files/DS/DsText.h"

namespace {

// Text record version of a queue.
constexpr int32_t kQueueVersionBase = 200;
// Slots the recorded capacity grows by.
constexpr int32_t kCapacityStep = 16;
// Consumed slots before a dequeue compacts (and more than half the used length).
constexpr int32_t kCompactAfter = 16;

}  // namespace

CDS_Queue::~CDS_Queue()
{
    Clear();
}

// Values go in at m_tail, and slots consumed at the front are not reused until Dequeue compacts.
// The first value of a new queue sets m_capacity to 16, the seventeenth to 32 if nothing was
// compacted in between. When the reservation fails the value is dropped and the queue stays as it
// was.
void CDS_Queue::Enqueue(const RValue* value)
{
    if (m_tail >= m_capacity) {
        if (!m_items.Reserve(int64_t{m_tail} + kCapacityStep)) {
            return;
        }
        m_capacity = m_tail + kCapacityStep;
    }
    DS_GCProxy::Store(m_proxy, DS_PROXY_QUEUE, this, &m_items.Data()[m_tail], value);
    ++m_tail;
}

bool CDS_Queue::Dequeue(RValue* out)
{
    if (Empty()) {
        return false;
    }
    RValue* items = m_items.Data();
    if (!out->IsScalar()) {
        RValue_Free(out);
    }
    *out = items[m_head];
    // The reference has moved to out, so the slot becomes a plain number and cannot release it a
    // second time.
    items[m_head] = RValue_MakeReal(0.0);
    ++m_head;
    // With 30 slots used, the dequeue that brings m_head to 17 passes both tests: positions 17 to
    // 29 move to 0 to 12, the rest is zeroed, and m_tail becomes 13. With 40 used, compaction
    // waits until m_head is 21.
    if (m_head > kCompactAfter && m_head > m_tail / 2) {
        const int32_t size = m_tail - m_head;
        std::memmove(static_cast<void*>(items), &items[m_head], static_cast<size_t>(size) * sizeof(RValue));
        // Zero bytes are the number 0.
        std::memset(static_cast<void*>(&items[size]), 0, static_cast<size_t>(m_tail - size) * sizeof(RValue));
        // The zeroing above measures its length from the old m_tail, so the indices change only
        // after it.
        m_tail = size;
        m_head = 0;
    }
    return true;
}

void CDS_Queue::Clear()
{
    RValue* items = m_items.Data();
    // The loop covers the whole recorded capacity, not just head to tail, because ReadText and
    // Assign can fill slots outside that range. The array and m_capacity stay for reuse.
    for (int32_t i = 0; i < m_capacity; ++i) {
        RValue_Free(&items[i]);
        items[i] = RValue_MakeUndefined();
    }
    m_head = 0;
    m_tail = 0;
    DS_GCProxy::Detach(m_proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    // Without this test a self-copy would release its own values before reading them.
    if (source == this) {
        return;
    }
    if (source == nullptr) {
        Clear();
        return;
    }
    m_items.Release(0, m_items.Capacity());
    DS_GCProxy::Detach(m_proxy);
    if (!m_items.ResetTo(source->m_capacity)) {
        m_head = m_tail = m_capacity = 0;
        return;
    }
    m_head = source->m_head;
    m_tail = source->m_tail;
    m_capacity = source->m_capacity;
    GCContextScope scope(DS_GCProxy::ForCopy(m_proxy, DS_PROXY_QUEUE, this, source->m_proxy));
    // Slots are copied one to one, consumed ones included, so the source's head and tail indices
    // fit unchanged.
    for (int32_t i = 0; i < m_capacity; ++i) {
        RValue_CopyInit(&m_items.Data()[i], &source->m_items.Data()[i]);
    }
}

void CDS_Queue::WriteText(char** text) const
{
    DsTextWriter writer(kQueueVersionBase);
    writer.Stream().WriteInt32(m_tail);
    writer.Stream().WriteInt32(m_head);
    writer.Stream().WriteInt32(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) {
        WriteValue(&writer.Stream(), &m_items.Data()[i]);
    }
    *text = writer.Finish();
}

bool CDS_Queue::ReadText(const char* text, bool legacy)
{
    DsTextReader reader(text, kQueueVersionBase, legacy);
    if (!reader.VersionAccepted()) {
        return false;
    }
    Clear();
    const int32_t tail = reader.ReadInt32();
    const int32_t head = reader.ReadInt32();
    int32_t capacity = 0;
    // The indices must satisfy 0 <= head <= tail <= capacity, or Head, Tail and At would reach
    // outside the array. Tail 5, head 2 and capacity 16 load as a queue of 3.
    if (!reader.ReadCount(1, &capacity) || head < 0 || head > tail || tail > capacity) {
        return false;
    }
    m_items.Release(0, m_items.Capacity());
    if (!m_items.ResetTo(capacity)) {
        m_capacity = 0;
        return false;
    }
    // Set before the slots are filled so that MarkValues and Clear reach the values read so far.
    // Head and tail follow only after the last value, so a text that breaks off leaves an empty
    // queue.
    m_capacity = capacity;
    for (int32_t i = 0; i < capacity; ++i) {
        ScopedRValue value;
        if (!reader.Read(&value.value)) {
            return false;
        }
        GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_QUEUE, this, &value.value));
        RValue_Set(&m_items.Data()[i], &value.value);
    }
    m_head = head;
    m_tail = tail;
    return true;
}

void CDS_Queue::MarkValues() const
{
    // Consumed slots may still hold what a text put there: they are kept alive too.
    for (int32_t i = 0; i < m_capacity; ++i) {
        GC_MarkRValue(&m_items.Data()[i]);
    }
}

bool CDS_Queue::SetAt(int32_t i, const RValue* value)
{
    RValue* slot = At(i);
    if (slot == nullptr) {
        return false;
    }
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_QUEUE, this, value));
    RValue_Set(slot, value);
    return true;
}
