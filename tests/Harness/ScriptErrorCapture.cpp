// The script-error capture: a stack of handlers so captures can nest.
#include "Harness/ScriptErrorCapture.h"

namespace {

ScriptErrorCapture* g_Current = nullptr;

}  // namespace

ScriptErrorCapture::ScriptErrorCapture(Mode mode)
    : m_mode(mode), m_scope(&VM_SetErrorHandler, &ScriptErrorCapture::Handle), m_outer(g_Current)
{
    g_Current = this;
}

ScriptErrorCapture::~ScriptErrorCapture()
{
    g_Current = m_outer;
}

void ScriptErrorCapture::Clear()
{
    m_errors.clear();
    m_warnings.clear();
}

void ScriptErrorCapture::Handle(VMMessageKind kind, const char* text)
{
    ScriptErrorCapture* capture = g_Current;
    if (capture == nullptr) {
        return;
    }
    if (kind == VM_MESSAGE_WARNING) {
        capture->m_warnings.emplace_back(text);
        return;
    }
    capture->m_errors.emplace_back(text);
    if (capture->m_mode == kThrow) {
        throw ScriptErrorThrown{text};
    }
}
