// VMQuietErrorScope: the error handler that only raises the error flag.
#include "Files/Code/VM/VMQuietErrors.h"

#include "Files/Code/CCode.h"

namespace {

// Where warnings go while a scope is active: the handler outside the outermost scope.
VMMessageHandler g_forward = nullptr;

}  // namespace

VMQuietErrorScope::VMQuietErrorScope()
    : m_previous(VM_SetErrorHandler(&VMQuietErrorScope::Handle)), m_previousForward(g_forward)
{
    if (m_previous != &VMQuietErrorScope::Handle) {
        g_forward = m_previous;
    }
}

VMQuietErrorScope::~VMQuietErrorScope()
{
    g_forward = m_previousForward;
    VM_SetErrorHandler(m_previous);
}

void VMQuietErrorScope::Handle(VMMessageKind kind, const char* text)
{
    if (kind == VM_MESSAGE_ERROR) {
        Code_SetPendingError(true);
        return;
    }
    if (g_forward != nullptr) {
        g_forward(kind, text);
    }
}
