// VMCallRecord: the report of a record whose marker is wrong.
#include "Files/Code/VM/VMCallRecord.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Exit code of a fatal fault of the interpreter itself.
constexpr int kInterpreterFaultExitCode = -1;

}  // namespace

void VMCallRecord_MarkerFault(const VMCallRecord* record)
{
    std::fprintf(stderr, "Interpreter fault: call record at %p has marker %08x, expected %08x\n",
                 static_cast<const void*>(record), record != nullptr ? record->marker : 0u, VM_CALL_RECORD_MARKER);
    std::fflush(stderr);
    std::_Exit(kInterpreterFaultExitCode);
}
