// CDS_Stack: push, handing over the top, copies and the text form.
#include "Files/DS/CDS_Stack.h"

#include "Files/DS/DS_GCProxy.h"
#include "Files/DS/DsText.h"

namespace {

// Text record version of a stack.
constexpr int32_t kStackVersionBase = 100;

}  // namespace

CDS_Stack::~CDS_Stack()
{
    Clear();
}

// Reports nothing on failure: when the array cannot grow, the value is dropped and the count
// stays.
void CDS_Stack::Push(const RValue* value)
{
    if (!m_items.Reserve(int64_t{m_count} + 1)) {
        return;
    }
    DS_GCProxy::Store(m_proxy, DS_PROXY_STACK, this, &m_items.Data()[m_count], value);
    ++m_count;
}

bool CDS_Stack::Pop(RValue* out)
{
    if (m_count == 0) {
        return false;
    }
    --m_count;
    RValue_Free(out);
    *out = m_items.Data()[m_count];
    // The reference now belongs to out. The next Push treats this slot's content as an old value
    // to replace, so a stale copy left here could be released twice.
    m_items.Data()[m_count] = RValue_MakeReal(0.0);
    return true;
}

void CDS_Stack::Clear()
{
    m_items.Release(0, m_count);
    m_items.Free();
    m_count = 0;
    DS_GCProxy::Detach(m_proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == this) {
        return;
    }
    // The old values go first, so a null source or a failed allocation leaves an empty stack.
    Clear();
    if (source == nullptr || !m_items.ResetTo(source->m_count)) {
        return;
    }
    m_count = source->m_count;
    GCContextScope scope(DS_GCProxy::ForCopy(m_proxy, DS_PROXY_STACK, this, source->m_proxy));
    for (int32_t i = 0; i < m_count; ++i) {
        RValue_CopyInit(&m_items.Data()[i], &source->m_items.Data()[i]);
    }
}

void CDS_Stack::WriteText(char** text) const
{
    DsTextWriter writer(kStackVersionBase);
    writer.Stream().WriteInt32(m_count);
    // Values run from bottom to top, which lets ReadText restore the order by pushing them as they
    // come.
    for (int32_t i = 0; i < m_count; ++i) {
        WriteValue(&writer.Stream(), &m_items.Data()[i]);
    }
    *text = writer.Finish();
}

bool CDS_Stack::ReadText(const char* text, bool legacy)
{
    DsTextReader reader(text, kStackVersionBase, legacy);
    if (!reader.VersionAccepted()) {
        return false;
    }
    Clear();
    int32_t count = 0;
    if (!reader.ReadCount(1, &count)) {
        return false;
    }
    // Each value is counted as soon as it is pushed. If the third of three cannot be read, the
    // result is false and the first two stay on the stack, still marked and released as usual.
    for (int32_t i = 0; i < count; ++i) {
        ScopedRValue value;
        if (!reader.Read(&value.value)) {
            return false;
        }
        Push(&value.value);
    }
    return true;
}

void CDS_Stack::MarkValues() const
{
    for (int32_t i = 0; i < m_count; ++i) {
        GC_MarkRValue(&m_items.Data()[i]);
    }
}

// Replaces a value in place; positions from the count upward are refused, so this cannot grow the
// stack.
bool CDS_Stack::SetAt(int32_t i, const RValue* value)
{
    RValue* slot = At(i);
    if (slot == nullptr) {
        return false;
    }
    GCContextScope scope(DS_GCProxy::ForStore(m_proxy, DS_PROXY_STACK, this, value));
    RValue_Set(slot, value);
    return true;
}
