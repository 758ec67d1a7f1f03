// The unwinding state and the release of try records.
#include "Files/Code/VM/VMException.h"

#include "Platform/MemoryManager.h"

VMUnwindState g_VMUnwind = {RValue_MakeUndefined(), false, false, nullptr, nullptr, 0, nullptr, 0};

void VMTryRecord_FreeChain(VMTryRecord* head)
{
    while (head != nullptr) {
        VMTryRecord* next = head->link;
        MEMORY_FREE(head);
        head = next;
    }
}
