// The instruction handler table.
#include "Files/Code/VM/VMHandlerTable.h"

// Holds one handler pointer per slot, null until registered, with both functions checking the slot
// against the bound before indexing.
VMHandler g_VMHandlerTable[VM_HANDLER_COUNT] = {};

void VM_RegisterHandler(uint32_t slot, VMHandler handler)
{
    if (slot < VM_HANDLER_COUNT) {
        g_VMHandlerTable[slot] = handler;
    }
}

VMHandler VM_GetHandler(uint32_t slot)
{
    return slot < VM_HANDLER_COUNT ? g_VMHandlerTable[slot] : nullptr;
}
