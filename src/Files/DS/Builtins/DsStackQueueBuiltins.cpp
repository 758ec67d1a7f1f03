// The ds_stack_ and ds_queue_ built-ins.
#include "Files/DS/Builtins/DsBuiltins.h"
#include "Files/DS/CDS_Queue.h"
#include "Files/DS/CDS_Stack.h"


BUILTIN_FUNCTION(F_DsStackCreate)
{
    // Creation goes through the shared template, which makes the object and puts its reference
    // into result.
    DS_CreateInto<CDS_Stack>(result, DS_KIND_STACK);
}

BUILTIN_FUNCTION(F_DsStackDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DS_DestroyArg<CDS_Stack>(a.v, DS_KIND_STACK);
}

BUILTIN_FUNCTION(F_DsStackClear)
{
    DS_ClearArg<CDS_Stack>(argc, args, DS_KIND_STACK);
}

BUILTIN_FUNCTION(F_DsStackCopy)
{
    DS_CopyArg<CDS_Stack>(argc, args, DS_KIND_STACK);
}

BUILTIN_FUNCTION(F_DsStackSize)
{
    // The same helper serves F_DsStackEmpty; only the last flag differs.
    DS_SizeArg<CDS_Stack>(result, argc, args, DS_KIND_STACK, false);
}

BUILTIN_FUNCTION(F_DsStackEmpty)
{
    DS_SizeArg<CDS_Stack>(result, argc, args, DS_KIND_STACK, true);
}

BUILTIN_FUNCTION(F_DsStackPush)
{
    BuiltinArguments<1> a(argc, args);
    auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK);
    // Values are pushed from left to right, so for a call with 1, 2 and 3 after the stack, 3 is
    // pushed last. The loop reads args because a covers only the stack, and the null test makes an
    // unresolved stack a no-op.
    for (int i = 1; stack != nullptr && i < argc; ++i) {
        stack->Push(&args[i]);
    }
}

BUILTIN_FUNCTION(F_DsStackPop)
{
    BuiltinArguments<1> a(argc, args);
    auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK);
    // Pop fills result itself and reports false when it had nothing to give, which becomes
    // undefined. An unresolved stack skips both steps and leaves result alone.
    if (stack != nullptr && !stack->Pop(&result)) {
        RValue_SetUndefined(&result);
    }
}

BUILTIN_FUNCTION(F_DsStackTop)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* stack = DS_Arg<CDS_Stack>(a.v, 0, DS_KIND_STACK)) {
        // Only looks at the value, so the stack keeps it; a nullptr from Top becomes undefined.
        DS_ReturnValueOrUndefined(result, stack->Top());
    }
}

BUILTIN_FUNCTION(F_DsStackWrite)
{
    DS_WriteArg<CDS_Stack>(result, argc, args, DS_KIND_STACK);
}

BUILTIN_FUNCTION(F_DsStackRead)
{
    // The argument count goes to the helper unpadded, because reading the text takes an optional
    // argument.
    DS_ReadArg<CDS_Stack>(argc, args, DS_KIND_STACK);
}

BUILTIN_FUNCTION(F_DsQueueCreate)
{
    DS_CreateInto<CDS_Queue>(result, DS_KIND_QUEUE);
}

BUILTIN_FUNCTION(F_DsQueueDestroy)
{
    BuiltinArguments<1> a(argc, args);
    DS_DestroyArg<CDS_Queue>(a.v, DS_KIND_QUEUE);
}

BUILTIN_FUNCTION(F_DsQueueClear)
{
    DS_ClearArg<CDS_Queue>(argc, args, DS_KIND_QUEUE);
}

BUILTIN_FUNCTION(F_DsQueueCopy)
{
    DS_CopyArg<CDS_Queue>(argc, args, DS_KIND_QUEUE);
}

BUILTIN_FUNCTION(F_DsQueueSize)
{
    DS_SizeArg<CDS_Queue>(result, argc, args, DS_KIND_QUEUE, false);
}

BUILTIN_FUNCTION(F_DsQueueEmpty)
{
    DS_SizeArg<CDS_Queue>(result, argc, args, DS_KIND_QUEUE, true);
}

BUILTIN_FUNCTION(F_DsQueueEnqueue)
{
    BuiltinArguments<1> a(argc, args);
    auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE);
    // Values join in argument order, so the leftmost one is enqueued first. With argc 1 there is
    // no value and the queue stays as it is.
    for (int i = 1; queue != nullptr && i < argc; ++i) {
        queue->Enqueue(&args[i]);
    }
}

BUILTIN_FUNCTION(F_DsQueueDequeue)
{
    BuiltinArguments<1> a(argc, args);
    auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE);
    // The null test has to come first, as it guards the Dequeue call. A false return means no
    // value was taken, and the script gets undefined.
    if (queue != nullptr && !queue->Dequeue(&result)) {
        RValue_SetUndefined(&result);
    }
}

BUILTIN_FUNCTION(F_DsQueueHead)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        // Returns the value without removing it, unlike F_DsQueueDequeue; a nullptr becomes
        // undefined.
        DS_ReturnValueOrUndefined(result, queue->Head());
    }
}

BUILTIN_FUNCTION(F_DsQueueTail)
{
    BuiltinArguments<1> a(argc, args);
    if (auto* queue = DS_Arg<CDS_Queue>(a.v, 0, DS_KIND_QUEUE)) {
        // Looks at the opposite end from F_DsQueueHead, with the same handling of nullptr.
        DS_ReturnValueOrUndefined(result, queue->Tail());
    }
}

BUILTIN_FUNCTION(F_DsQueueWrite)
{
    DS_WriteArg<CDS_Queue>(result, argc, args, DS_KIND_QUEUE);
}

BUILTIN_FUNCTION(F_DsQueueRead)
{
    // Fills the existing queue from text, so the script has to create the queue before it reads.
    DS_ReadArg<CDS_Queue>(argc, args, DS_KIND_QUEUE);
}
