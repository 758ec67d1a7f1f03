// The script-error capture: a stack of handlers so captures can nest.
#include "Harness/ScriptErrorCapture.h"

namespace {

// Records the script errors and warnings reported while a capture is alive. The handler is a
// static function, so it finds its object here: the innermost capture. Each capture remembers the
// outer one and puts it back, so captures must end in reverse order of creation.
ScriptErrorCapture* g_Current = nullptr;

void Keep(std::vector<std::string>& texts, ScriptErrorCapture::Mode mode, const char* text)
{
    // In kCount mode the texts stop at the limit while the counters go on, so a count can exceed
    // the list's size.
    if (mode != ScriptErrorCapture::kCount || texts.size() < ScriptErrorCapture::kCountedTextsKept) {
        texts.emplace_back(text);
    }
}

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
    m_errorCount = 0;
    m_warningCount = 0;
}

void ScriptErrorCapture::Handle(VMMessageKind kind, const char* text)
{
    ScriptErrorCapture* capture = g_Current;
    if (capture == nullptr) {
        return;
    }
    if (kind == VM_MESSAGE_WARNING) {
        ++capture->m_warningCount;
        Keep(capture->m_warnings, capture->m_mode, text);
        return;
    }
    ++capture->m_errorCount;
    Keep(capture->m_errors, capture->m_mode, text);
    // The error is counted and kept before the throw, so the record is complete when a test
    // catches it; warnings returned earlier.
    if (capture->m_mode == kThrow) {
        throw ScriptErrorThrown{text};
    }
}
