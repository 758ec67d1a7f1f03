// The instruction handler table.
#include "Files/Code/VM/VMHandlerTable.h"

namespace {

VMHandler s_handlers[VM_HANDLER_COUNT] = {};

}  // namespace

void VM_RegisterHandler(uint32_t slot, VMHandler handler)
{
    if (slot < VM_HANDLER_COUNT) {
        s_handlers[slot] = handler;
    }
}

VMHandler VM_GetHandler(uint32_t slot)
{
    return slot < VM_HANDLER_COUNT ? s_handlers[slot] : nullptr;
}
