// The per-call JSON settings: installed and put back by scope, and the filter call every converter makes.
#include "Files/IO/Json/JsonCallScope.h"

#include "Files/Support/Support_Assert.h"

namespace {

// Outside every scope: no filters, nothing stopped.
JsonCallState g_plain;
JsonCallState* g_current = &g_plain;

// target = the filter as a method value, or left undefined when it is not callable.
void HoldFilter(RValue* target, const RValue* filter, CInstance* self, CInstance* other)
{
    if (filter == nullptr || !VM_IsCallable(filter)) {
        return;
    }
    if (filter->Kind() == KIND_OBJECT) {
        RValue_CopyInit(target, filter);
        return;
    }
    int32_t index = -1;
    if (!VM_ValueNamesFunction(filter, &index) || !Method_MakeForFunctionIndex(target, index, self, other)) {
        RValue_SetUndefined(target);
    }
}

}  // namespace

bool JsonCallState::CallFilter(const RValue& filter, const char* key, const RValue* value, RValue* result)
{
    struct Arguments {
        RValue v[2] = {RValue_MakeUndefined(), RValue_MakeUndefined()};
        ~Arguments()
        {
            RValue_Free(&v[0]);
            RValue_Free(&v[1]);
        }
    } arguments;
    RValue_InitString(&arguments.v[0], key != nullptr ? key : "");
    RValue_CopyInit(&arguments.v[1], value);
    // The filter value is copied too: the filter may replace the settings of a call it starts.
    ScopedRValue method;
    RValue_CopyInit(&method.value, &filter);
    if (Method_Call(self, other, result, &method.value, 2, arguments.v) == VM_INVOKE_UNWINDING) {
        unwinding = true;
        return false;
    }
    return true;
}

JsonCallScope::JsonCallScope() : m_previous(g_current)
{
    g_current = &m_state;
}

JsonCallScope::JsonCallScope(const RValue* stringifyFilter, const RValue* parseFilter, bool keepStrings,
                             CInstance* self, CInstance* other)
    : m_previous(g_current)
{
    m_state.keepStrings = keepStrings;
    m_state.self = self;
    m_state.other = other;
    HoldFilter(&m_state.stringifyFilter, stringifyFilter, self, other);
    HoldFilter(&m_state.parseFilter, parseFilter, self, other);
    g_current = &m_state;
}

JsonCallScope::~JsonCallScope()
{
    SUPPORT_ASSERT(g_current == &m_state);
    g_current = m_previous;
    RValue_Free(&m_state.stringifyFilter);
    RValue_Free(&m_state.parseFilter);
}

JsonCallState& JsonCall_Current()
{
    return *g_current;
}
