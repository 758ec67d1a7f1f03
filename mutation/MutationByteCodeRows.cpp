// The byte code's row: a code block's words, damaged, run through the threaded loop and the decode loop.
//
// The corpus is small programs of every instruction family: pushes and pops through every scope
// form (self, a -9 target, a -10 container and key, a popped scope, with and without an index),
// conversions, operators and comparisons, calls of built-ins and values, with-blocks, try and catch,
// dup and the swap forms, and the array helpers. Damaged words must end in a report, never in a crash.
#include "MutationReaders.h"

#include "Harness/Assembler.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Code/VM/ExceptionBuiltins.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFrameSnapshot.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VMBuffer.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Message drains a run may reach (one per 4096 branches) before it is stopped: a damaged loop
// counter runs for ever, and a run this long has long passed every way its code has.
constexpr int kDrainsPerRun = 64;
// Throws a run may make before it is stopped: a catch block that throws again resumes in itself
// for ever, without a branch that would drain the messages.
constexpr int kThrowsPerRun = 256;
// The locals a damaged block declares.
constexpr int32_t kLocals = 4;

// Thrown out of the message drain to stop a run that goes on too long: no loop catches it.
struct RunTooLong {};

int g_drains = 0;
int g_throws = 0;
KVObjectBase* g_self = nullptr;

void StopLongRuns()
{
    if (++g_drains > kDrainsPerRun) {
        throw RunTooLong{};
    }
}

void CountedThrow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (++g_throws > kThrowsPerRun) {
        throw RunTooLong{};
    }
    F_Throw(result, self, other, argc, args);
}

// row_value(k): a value of kind k % 8 for the programs to work on: a number, a string, an array of
// three, a struct, undefined, an int64, a bool, a pointer to nothing the collector knows.
void RowValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static RValue foreign = RValue_MakeReal(0);
    const int32_t k = argc > 0 ? static_cast<int32_t>(RValue_ToReal(&args[0])) : 0;
    switch (((k % 8) + 8) % 8) {
    case 0:
        RValue_SetReal(&result, 3);
        break;
    case 1:
        RValue_SetString(&result, "text");
        break;
    case 2:
        Script_ReturnNewArray(result, 3);
        break;
    case 3:
        Script_ReturnNewStruct(result);
        break;
    case 4:
        RValue_SetUndefined(&result);
        break;
    case 5:
        result = RValue_MakeInt64(5);
        break;
    case 6:
        result = RValue_MakeBool(true);
        break;
    default:
        result = RValue_MakePtr(&foreign);
        break;
    }
}

// try { body } catch (e) { return e }, the catch block's offset written where the hook takes it.
std::string TryCatch(const std::string& body, int32_t catchOffset)
{
    return "push.i -1\nconv.i.v\npush.i " + std::to_string(catchOffset) + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" +
           body +
           "call.i @@try_unhook@@ 0\npopz.v\npush.i.i 0\nconv.i.v\nret.v\n"
           "caught:\npop.v.v local 100001\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
           "push.l.v local 100001\nret.v\n";
}

const char* const kPrograms[] = {
    // Self's variables, with and without an index; an element written and read back.
    "push.i.i 5\nconv.i.v\npop.v.v self 100002\npush.i.i 7\nconv.i.v\npush.i.i 1\npop.v.v self 100003 index\n"
    "push.i.i 1\npush.v self 100003 index\npush.v self 100002\nadd.v.v\nret.v",
    // A -9 target and a -10 container and key, in the word and popped; the array helpers.
    "push.i.i 3\nconv.i.v\ncall.i row_value 1\npop.v.v self 100004\npush.i.i 2\nconv.i.v\ncall.i row_value 1\n"
    "pop.v.v self 100009\npush.i.i 4\nconv.i.v\npush.v self 100004\npush.i.i 0\npop.v.v target 100005 index\n"
    "push.i.i 7\nconv.i.v\npush.i.i 1\nconv.i.v\npush.v self 100009\npop.v.v container 100005\n"
    "push.i.i 1\nconv.i.v\npush.v self 100009\npush.v container 100005\n"
    "push.i.i 1\nconv.i.v\npush.v self 100009\npush.i.i -10\npush.v stack 100005\nadd.v.v\n"
    "push.i.i 5\nconv.i.v\npush.v self 100009\npush.i.i 2\npushac\npush.i.i 0\npopaf\n"
    "push.v self 100009\npush.i.i 2\npushac\npush.i.i 0\npushaf\nadd.v.v\nret.v",
    // A struct target, popped -9, with isnullish and chkindex.
    "push.i.i 3\nconv.i.v\ncall.i row_value 1\npop.v.v self 100006\npush.i.i 9\nconv.i.v\npush.v self 100006\n"
    "push.i.i -9\npop.v.v stack 100007\npush.v self 100006\npush.i.i -9\npush.v stack 100007\nisnullish\n"
    "popz.b\npush.i.i 3\nchkindex\npopz.i\nret.v",
    // Conversions, operators and comparisons across the types.
    "push.d 2.5\npush.i 3\nconv.i.d\nmul.d.d\npush.l 4\nconv.l.d\nsub.d.d\nconv.d.s\nconv.s.v\npush.d 1\nconv.d.s\npopz.s\n"
    "push.i.i 1\nconv.i.v\ncall.i row_value 1\npush.i.i 1\nconv.i.v\ncall.i row_value 1\nset.v.v eq\nconv.b.v\n"
    "popz.v\nret.v",
    // A value call, dup and the swap forms, a loop over a local.
    "push.i.i 0\nconv.i.v\npop.v.v local 100001\nloop:\npush.l.v local 100001\npush.i.i 3\nset.i.v lt\nbf done\n"
    "push.l.v local 100001\npush.i.i 1\nadd.i.v\npop.v.v local 100001\nb loop\ndone:\npush.i.i 1\nconv.i.v\n"
    "push.i.i 2\nconv.i.v\ndup.v 1\npopz.v\npopz.v\npop.e.v 4 0\npush.i.i 4\ndup.i 0\npopz.i\npopz.i\npopz.v\nret.v",
    // With-blocks over self and over a struct target.
    "push.i.i -1\npushenv end\nbody:\npush.i.i 8\nconv.i.v\npop.v.v self 100008\nend:\npopenv body\n"
    "push.i.i 3\nconv.i.v\ncall.i row_value 1\npush.i.i -9\npushenv out\nin:\npush.i.i 1\nconv.i.v\npop.v.v self 100010\nout:\n"
    "popenv in\npush.v self 100008\nret.v",
};

std::string Program(int k)
{
    if (k < static_cast<int>(std::size(kPrograms))) {
        return kPrograms[k];
    }
    // A throw caught.
    const std::string body = "push.i.i 6\nconv.i.v\ncall.i @@throw@@ 1\npopz.v\n";
    Assembler placed;
    return TryCatch(body, placed.Assemble(TryCatch(body, 0)) ? placed.LabelOffset("caught") : 0);
}

}  // namespace

std::vector<MutationBytes> MutationCorpus_ByteCode()
{
    std::vector<MutationBytes> corpus;
    for (int k = 0; k <= static_cast<int>(std::size(kPrograms)); ++k) {
        Assembler assembler;
        if (!assembler.Assemble(Program(k))) {
            std::fprintf(stderr, "mutation: byte-code corpus program %d: %s\n", k, assembler.Error().c_str());
            continue;
        }
        const std::vector<uint32_t>& words = assembler.Words();
        MutationBytes bytes(words.size() * sizeof(uint32_t));
        std::memcpy(bytes.data(), words.data(), bytes.size());
        corpus.push_back(bytes);
    }
    return corpus;
}

void MutationBegin_ByteCode()
{
    GC_GetState().threaded = false;
    VM_Init();
    Function_FreeAll();
    Function_Add("@@try_hook@@", &F_TryHook, EXCEPTION_TRY_HOOK_ARGUMENTS);
    Function_Add("@@try_unhook@@", &F_TryUnhook, 0);
    Function_Add("@@throw@@", &CountedThrow, 1);
    Function_Add("@@finish_catch@@", &F_FinishCatch, 0);
    Function_Add("@@finish_finally@@", &F_FinishFinally, 0);
    Function_Add("row_value", &RowValue, 1);
    VM_SetMessagePump(&StopLongRuns);
}

// The words as one code block, run with a struct as self through both loops.
bool MutationFeed_ByteCode(const uint8_t* data, size_t size)
{
    // Counting: a damaged loop that raises an error on every pass would otherwise hold a text per pass.
    ScriptErrorCapture capture(ScriptErrorCapture::kCount);
    g_self = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    bool clean = true;
    for (const bool decode : {false, true}) {
        CCode code(CODE_INDEX_MASK, 0);
        code.name = "mutated";
        code.locals = kLocals;
        // Not owned: the words are the input's, and the buffer goes with the block before the next run.
        code.buffer = new VMBuffer(reinterpret_cast<const uint32_t*>(data), static_cast<int32_t>(size), kLocals, 0, false);
        Debug_SetConnected(decode);
        g_drains = 0;
        g_throws = 0;
        RValue result = RValue_MakeUndefined();
        try {
            VM_Execute(&code, g_self, g_self, &result, nullptr, 0, nullptr);
        } catch (const KVTDLException&) {
            clean = false;  // an exception nothing caught
        } catch (const RunTooLong&) {
            clean = false;
        }
        Debug_SetConnected(false);
        // A frame the decode loop kept for the debugger after an exception left it.
        VM_DropFrameSnapshot();
        RValue_Free(&result);
    }
    GC_FreeObject(g_self, false);
    g_self = nullptr;
    return clean && capture.ErrorCount() == 0;
}

void MutationEnd_ByteCode()
{
    VM_SetMessagePump(nullptr);
    Function_FreeAll();
}
