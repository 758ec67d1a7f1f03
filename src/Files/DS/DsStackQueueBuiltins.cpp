// The ds_stack_ and ds_queue_ built-ins.
#include "Files/DS/CDS_Queue.h"
#include "Files/DS/CDS_Stack.h"
#include "Files/DS/DsBuiltins.h"


DS_BUILTIN(DsStackCreate)
{
    DS_CreateInto<CDS_Stack>(result, DS_KIND_STACK);
}

DS_BUILTIN(DsStackDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DS_DestroyArg<CDS_Stack>(a.v, DS_KIND_STACK);
}

DS_BUILTIN(DsStackClear)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        stack->Clear();
    }
}

DS_BUILTIN(DsStackCopy)
{
    BuiltinArguments<2> a(argc, args);
    auto* destination = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK);
    auto* source = destination != nullptr ? DS_Arg<CDS_Stack>(a.v, 1, DS_KIND_STACK) : nullptr;
    if (source != nullptr) {
        destination->Assign(source);
    }
}

DS_BUILTIN(DsStackSize)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        Script_ReturnReal(result, stack->Size());
    }
}

DS_BUILTIN(DsStackEmpty)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        Script_ReturnReal(result, stack->Empty() ? 1.0 : 0.0);
    }
}

DS_BUILTIN(DsStackPush)
{
    BuiltinArguments<1> a(argc, args);
    auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK);
    for (int i = 1; stack != nullptr && i < argc; ++i) {
        stack->Push(&args[i]);
    }
}

DS_BUILTIN(DsStackPop)
{
    BuiltinArguments<1> a(argc, args);
    auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK);
    if (stack != nullptr && !stack->Pop(&result)) {
        RValue_SetUndefined(&result);
    }
}

DS_BUILTIN(DsStackTop)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        const RValue* top = stack->Top();
        RValue undefined = RValue_MakeUndefined();
        RValue_Assign(&result, top != nullptr ? top : &undefined);
    }
}

DS_BUILTIN(DsStackWrite)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        char* text = nullptr;
        stack->WriteText(&text);
        DS_ReturnText(result, text);
    }
}

DS_BUILTIN(DsStackRead)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        const char* text = KVGetString(a.v, 1);
        stack->ReadText(text, DS_LegacyArgument(argc, a.v));
    }
}

DS_BUILTIN(DsQueueCreate)
{
    DS_CreateInto<CDS_Queue>(result, DS_KIND_QUEUE);
}

DS_BUILTIN(DsQueueDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DS_DestroyArg<CDS_Queue>(a.v, DS_KIND_QUEUE);
}

DS_BUILTIN(DsQueueClear)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        queue->Clear();
    }
}

DS_BUILTIN(DsQueueCopy)
{
    BuiltinArguments<2> a(argc, args);
    auto* destination = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE);
    auto* source = destination != nullptr ? DS_Arg<CDS_Queue>(a.v, 1, DS_KIND_QUEUE) : nullptr;
    if (source != nullptr) {
        destination->Assign(source);
    }
}

DS_BUILTIN(DsQueueSize)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        Script_ReturnReal(result, queue->Size());
    }
}

DS_BUILTIN(DsQueueEmpty)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        Script_ReturnReal(result, queue->Empty() ? 1.0 : 0.0);
    }
}

DS_BUILTIN(DsQueueEnqueue)
{
    BuiltinArguments<1> a(argc, args);
    auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE);
    for (int i = 1; queue != nullptr && i < argc; ++i) {
        queue->Enqueue(&args[i]);
    }
}

DS_BUILTIN(DsQueueDequeue)
{
    BuiltinArguments<1> a(argc, args);
    auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE);
    if (queue != nullptr && !queue->Dequeue(&result)) {
        RValue_SetUndefined(&result);
    }
}

DS_BUILTIN(DsQueueHead)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        const RValue* head = queue->Head();
        RValue undefined = RValue_MakeUndefined();
        RValue_Assign(&result, head != nullptr ? head : &undefined);
    }
}

DS_BUILTIN(DsQueueTail)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        const RValue* tail = queue->Tail();
        RValue undefined = RValue_MakeUndefined();
        RValue_Assign(&result, tail != nullptr ? tail : &undefined);
    }
}

DS_BUILTIN(DsQueueWrite)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        char* text = nullptr;
        queue->WriteText(&text);
        DS_ReturnText(result, text);
    }
}

DS_BUILTIN(DsQueueRead)
{
    BuiltinArguments<3> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        const char* text = KVGetString(a.v, 1);
        queue->ReadText(text, DS_LegacyArgument(argc, a.v));
    }
}
