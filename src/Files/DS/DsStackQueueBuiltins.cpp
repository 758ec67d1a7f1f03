// The ds_stack_ and ds_queue_ built-ins.
#include "Files/DS/CDS_Queue.h"
#include "Files/DS/CDS_Stack.h"
#include "Files/DS/DsBuiltins.h"


// Adapts script arguments to CDS_Stack and CDS_Queue, with both halves built alike. Creation,
// destruction, clearing, copying, sizing and the text forms go through shared DS_ templates, which
// are given a container type and a kind; the two must match, since the slot tables hold untyped
// pointers. The other built-ins resolve argument 0 themselves and skip the container call when
// that gives null.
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
    DS_ClearArg<CDS_Stack>(argc, args, DS_KIND_STACK);
}

DS_BUILTIN(DsStackCopy)
{
    DS_CopyArg<CDS_Stack>(argc, args, DS_KIND_STACK);
}

DS_BUILTIN(DsStackSize)
{
    // The last argument picks the answer: false for the size, true in DsStackEmpty for the
    // emptiness test.
    DS_SizeArg<CDS_Stack>(result, argc, args, DS_KIND_STACK, false);
}

DS_BUILTIN(DsStackEmpty)
{
    DS_SizeArg<CDS_Stack>(result, argc, args, DS_KIND_STACK, true);
}

DS_BUILTIN(DsStackPush)
{
    BuiltinArguments<1> a(argc, args);
    auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK);
    // The values are read from the raw args, since their number varies. With argc 4, arguments 1,
    // 2 and 3 are pushed in that order; with argc 1 nothing is pushed.
    for (int i = 1; stack != nullptr && i < argc; ++i) {
        stack->Push(&args[i]);
    }
}

DS_BUILTIN(DsStackPop)
{
    BuiltinArguments<1> a(argc, args);
    auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK);
    // A false return from Pop makes result undefined, while a null stack ends the test early and
    // leaves result as it was.
    if (stack != nullptr && !stack->Pop(&result)) {
        RValue_SetUndefined(&result);
    }
}

DS_BUILTIN(DsStackTop)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        DS_ReturnValueOrUndefined(result, stack->Top());
    }
}

DS_BUILTIN(DsStackWrite)
{
    DS_WriteArg<CDS_Stack>(result, argc, args, DS_KIND_STACK);
}

DS_BUILTIN(DsStackRead)
{
    DS_ReadArg<CDS_Stack>(argc, args, DS_KIND_STACK);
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
    DS_ClearArg<CDS_Queue>(argc, args, DS_KIND_QUEUE);
}

DS_BUILTIN(DsQueueCopy)
{
    DS_CopyArg<CDS_Queue>(argc, args, DS_KIND_QUEUE);
}

DS_BUILTIN(DsQueueSize)
{
    DS_SizeArg<CDS_Queue>(result, argc, args, DS_KIND_QUEUE, false);
}

DS_BUILTIN(DsQueueEmpty)
{
    DS_SizeArg<CDS_Queue>(result, argc, args, DS_KIND_QUEUE, true);
}

DS_BUILTIN(DsQueueEnqueue)
{
    BuiltinArguments<1> a(argc, args);
    auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE);
    // Values are handed over in argument order, so 7 and 8 after the index enter as 7, then 8.
    for (int i = 1; queue != nullptr && i < argc; ++i) {
        queue->Enqueue(&args[i]);
    }
}

DS_BUILTIN(DsQueueDequeue)
{
    BuiltinArguments<1> a(argc, args);
    auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE);
    // The null test must come first, as it keeps Dequeue from being called without a queue.
    if (queue != nullptr && !queue->Dequeue(&result)) {
        RValue_SetUndefined(&result);
    }
}

DS_BUILTIN(DsQueueHead)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        DS_ReturnValueOrUndefined(result, queue->Head());
    }
}

DS_BUILTIN(DsQueueTail)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        DS_ReturnValueOrUndefined(result, queue->Tail());
    }
}

DS_BUILTIN(DsQueueWrite)
{
    DS_WriteArg<CDS_Queue>(result, argc, args, DS_KIND_QUEUE);
}

DS_BUILTIN(DsQueueRead)
{
    DS_ReadArg<CDS_Queue>(argc, args, DS_KIND_QUEUE);
}
