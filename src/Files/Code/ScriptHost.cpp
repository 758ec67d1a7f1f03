// The host face's start-up and run switches of the script core, and the crash report's view of the running code.
#include "Files/Code/ScriptHost.h"

#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"

// Sets the script core's run-wide switches, builds the global object of a run and names the code
// block being run. The switches are plain globals, so each call simply replaces the former
// setting. The name comes from the current frame and is null without a frame or without code in
// it.
void Script_SetCallTrace(bool on)
{
    g_VMTrace = on;
}

KVObjectBase* Script_CreateGlobalScope(int32_t capacity)
{
    KVObjectBase* global = KVObjectBase_Create(capacity, KIND_UNSET, OBJECT_KIND_STRUCT);
    global->prototype = Struct_GetRootPrototype();
    GC_WriteBarrier(global, global->prototype);
    global->AddObject("@@ObjectContainer@@", new GCObjectContainer());
    // The global object is complete and published before the collector's thread may start, so that
    // thread does not begin without it.
    g_pGlobalObject = global;
    if (GC_GetState().threaded) {
        GC_StartThread();
    }
    return global;
}

void Script_SetCompatibilityOptions(bool arrayCopyOnWrite, bool strictNumbers, bool methodOtherIsCallerSelf)
{
    g_ArrayCopyOnWrite = arrayCopyOnWrite;
    g_StrictNumberParsing = strictNumbers;
    g_VMMethodOtherIsCallerSelf = methodOtherIsCallerSelf;
}

const char* Script_RunningCodeName()
{
    const VMFrame* frame = g_VMCurrentFrame;
    return frame != nullptr && frame->code != nullptr ? frame->code->name : nullptr;
}
