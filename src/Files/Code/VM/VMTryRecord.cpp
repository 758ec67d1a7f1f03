// VMTryRecord: releasing a chain of try records.
#include "Files/Code/VM/VMTryRecord.h"

#include "Platform/MemoryManager.h"

void VMTryRecord_FreeChain(VMTryRecord* head)
{
    while (head != nullptr) {
        VMTryRecord* next = head->link;
        MEMORY_FREE(head);
        head = next;
    }
}
