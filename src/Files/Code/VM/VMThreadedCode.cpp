// VMThreadedCode: building, sharing and freeing threaded forms.
#include "Files/Code/VM/VMThreadedCode.h"

#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/VM/VMBreakpoints.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFastLoop.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStackNeed.h"
#include "Files/Code/VM/VMStepRoutines.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"
#include "Files/Support/Support_Assert.h"

#include <algorithm>
#include <new>

namespace {

using ThreadedCache = CHashMap<uint64_t, VMThreadedCode*>;

// Built and used on the game thread only, so the cache takes no lock. Made on first use and kept
// for the whole process.
ThreadedCache& Cache()
{
    static ThreadedCache* cache = new ThreadedCache();
    return *cache;
}

uint64_t KeyOf(const uint32_t* words)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(words));
}

// The pop into a local of the "Locals" object: pop.v.v with scope -7 and a reference operand.
bool IsPopToLocal(uint32_t word)
{
    return ((word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK) == (VMOP_POPV & VMI_HANDLER_MASK) &&
           ((word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK) == VMTYPE_VARIABLE &&
           ((word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK) == VMTYPE_VARIABLE &&
           static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL && (word & VMI_OPERAND_FLAG) != 0;
}

bool UsesMemberCache(const VMThreadedStep& step)
{
    return step.fast == VMFAST_PUSH_STRUCT_MEMBER || step.fast == VMFAST_POP_STRUCT_MEMBER;
}

// conv.i.v: an int32 slot becomes a number value.
bool IsWidenInt32(uint32_t word)
{
    return VMInstr_IsWidenInt32(word);
}

bool IsBranch(uint32_t word)
{
    const uint8_t opcode = static_cast<uint8_t>(word >> VMI_OPCODE_SHIFT);
    return opcode == VMOP_B || opcode == VMOP_BT || opcode == VMOP_BF;
}

// call.i with its operand word: a call word of type i without bit 30 names no function (the same
// opcode as call.v) and is the decode loop's type error, whatever the word after it holds.
bool IsCallByIndex(uint32_t word)
{
    return ((word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK) == (VMOP_CALL & VMI_HANDLER_MASK) &&
           ((word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK) == VMTYPE_INT32 && (word & VMI_OPERAND_FLAG) != 0;
}

// The local id the instruction's reference names, or -1: push.l, and push or pop with the local
// scope (or the local-or-self scope, which reads the same locals first) in the word.
int32_t LocalIdOf(uint32_t word, uint32_t reference, bool* direct)
{
    *direct = false;
    if ((word & VMI_OPERAND_FLAG) == 0) {
        return -1;
    }
    const uint8_t opcode = static_cast<uint8_t>(word >> VMI_OPCODE_SHIFT);
    const auto id = static_cast<int32_t>(reference & VMREF_ID_MASK);
    if (opcode == VMOP_PUSH_LOCAL) {
        *direct = true;
        return id;
    }
    if (opcode != VMOP_PUSH && opcode != VMOP_POP) {
        return -1;
    }
    if ((reference & VMREF_SCOPE_IN_WORD) == 0 || (reference & VMREF_INSTANCE_SCOPE) != 0) {
        return -1;
    }
    const auto scope = static_cast<int16_t>(word & VMI_SHORT_MASK);
    *direct = scope == VMSCOPE_LOCAL;
    return scope == VMSCOPE_LOCAL || scope == VMSCOPE_LOCAL_OR_SELF ? id : -1;
}

// Whether the step's routine reads a binding or a cache of the form (VMCallBinding for a call.i of
// a script id, VMMemberCache for a struct member push or pop, VMMethodCache for a method call).
bool UsesStepCache(const VMThreadedStep& step)
{
    return step.handler == &VM_CallScriptById || UsesMemberCache(step) || step.fast == VMFAST_CALL_METHOD;
}

// Slots of the layout's look-up table per local: at most half full.
constexpr uint32_t kLocalTableSpread = 2;

uint32_t LocalHash(int32_t id)
{
    return static_cast<uint32_t>(id) * 0x9E3779B1u;
}

}  // namespace

uint32_t g_VMBindingGeneration = 1;

void VM_InvalidateCallBindings()
{
    // 0 marks a binding never made: the count goes round past it.
    if (++g_VMBindingGeneration == 0) {
        g_VMBindingGeneration = 1;
    }
}

VMHandler VMThreadedCode::HandlerFor(const uint32_t* words, int32_t size, int32_t offset, int32_t fuseBytes)
{
    const uint32_t word = words[offset / 4];
    if (offset + static_cast<int32_t>(VMInstr_Length(word)) > size) {
        return &VM_TruncatedInstruction;
    }
    if (VMHandler fused = VMFused_HandlerFor(words, std::min(size, fuseBytes), offset)) {
        return fused;
    }
    if (IsPopToLocal(word)) {
        return &VM_PopToLocal;
    }
    if (IsWidenInt32(word)) {
        return &VM_WidenInt32;
    }
    // The call's id is the word after it; a call in the last word has none to read.
    if (IsCallByIndex(word) && offset + 8 <= size) {
        const auto id = static_cast<int32_t>(words[offset / 4 + 1]);
        if (Function_IsBuiltinRange(id)) {
            return &VM_CallBuiltin;
        }
        if (Function_IsScriptId(id) && id != FUNCTION_ID_SCRIPT_FROM_ARGUMENT) {
            return &VM_CallScriptById;
        }
    }
    VMHandler handler = VM_GetHandlerForWord(word);
    return handler != nullptr ? handler : &VM_UnregisteredInstruction;
}

VMThreadedStep VMThreadedCode::StepFor(const uint32_t* words, int32_t size, int32_t offset, int32_t fuseBytes)
{
    const int32_t wordBytes = size & ~3;
    VMThreadedStep step{};
    step.operand = words + offset / 4 + 1;
    step.offset = offset;
    step.target = -1;
    step.local = -1;
    step.binding = -1;
    if (offset >= wordBytes) {
        // The part word of cut code.
        step.handler = &VM_TruncatedInstruction;
        step.operand = words + offset / 4;
        step.target = size;
    } else {
        step.word = words[offset / 4];
        const int32_t next = offset + static_cast<int32_t>(VMInstr_Length(step.word));
        step.need = next <= wordBytes ? VMInstr_StackNeed(step.word, step.operand) : 0;
        step.handler = HandlerFor(words, wordBytes, offset, fuseBytes);
    }
    const int32_t wordsLeft = offset < wordBytes ? (wordBytes - offset) / 4 : 0;
    step.run = VM_StepRoutineFor(step, wordsLeft, std::clamp((fuseBytes - offset) / 4, 0, wordsLeft));
    step.fast = VM_StepFastOp(step.run);
    return step;
}

// The byte offset where the run of instructions the check passed, from index on, ends (at most a
// fused run's length ahead): what a routine of the step may cover.
int32_t VMThreadedCode::CheckedEnd(int32_t index) const
{
    int32_t end = index;
    while (end < count && end <= index + VM_FUSED_RUN_MAX && check.Checked(end)) {
        ++end;
    }
    return end < count ? check.Offset(end) : size;
}

VMThreadedStep VMThreadedCode::ResolvedStep(int32_t offset) const
{
    const int32_t index = offsetMap[offset / 4];
    SUPPORT_ASSERT(index >= 0 && index < count);
    VMThreadedStep step = StepFor(words, size, offset, CheckedEnd(index));
    // Until the check passed the instruction, both loops stop before it.
    if (!check.Checked(index)) {
        step.need = VM_STEP_STOP_NEED;
    }
    if (IsBranch(step.word)) {
        const int32_t to = offset + VM_BranchOffset(step.word) * 4;
        const bool onWord = to >= 0 && to <= size && (to & 3) == 0;
        step.target = onWord ? offsetMap[to / 4] : -1;
    }
    const bool hasReference = (step.word & VMI_OPERAND_FLAG) != 0 && offset + 8 <= (size & ~3);
    bool direct = false;
    const int32_t id = hasReference ? LocalIdOf(step.word, *step.operand, &direct) : -1;
    step.local = direct ? LocalIndex(id) : -1;
    return step;
}

void VMThreadedCode::RefreshStep(int32_t k)
{
    SUPPORT_ASSERT(k >= 0 && k < count);
    const int32_t binding = steps[k].binding;
    steps[k] = ResolvedStep(steps[k].offset);
    steps[k].binding = binding;
    if (UsesStepCache(steps[k])) {
        // A call or member instruction keeps the binding or cache it was built with; one that was
        // none when the form was built has none, and takes the general way.
        steps[k].target = binding;
    }
    handlers[k] = steps[k].handler;
}

// The steps of the instructions the last check passed (and of the runs before them, which may now
// be fused over them) are decoded again, to run.
void VMThreadedCode::RefreshChecked()
{
    int32_t reachedCount = 0;
    int32_t* reached = check.Reached(&reachedCount);
    std::sort(reached, reached + reachedCount);
    int32_t done = 0;  // steps below this one are decoded already
    for (int32_t i = 0; i < reachedCount; ++i) {
        for (int32_t k = std::max(done, reached[i] - (VM_FUSED_RUN_MAX - 1)); k <= reached[i]; ++k) {
            RefreshStep(k);
        }
        done = std::max(done, reached[i] + 1);
    }
}

// An entry the check has not entered before: checked from there (or refused when another way
// reaches it with values on the stack).
bool VMThreadedCode::EnterFirst(int32_t index)
{
    const bool entered = check.Enter(View(), index);
    RefreshChecked();
    return entered;
}

bool VMThreadedCode::Resume(int32_t liveIndex, int64_t resumeBytes, int32_t handlerOffset, bool fromTry)
{
    if (handlerOffset < 0 || handlerOffset >= size || (handlerOffset & 3) != 0) {
        return false;
    }
    const bool resumed = check.Resume(View(), liveIndex, resumeBytes, offsetMap[handlerOffset / 4], fromTry);
    RefreshChecked();
    return resumed;
}

int32_t VMThreadedCode::LocalIndex(int32_t id) const
{
    if (localTable == nullptr || id < 0) {
        return -1;
    }
    for (uint32_t at = LocalHash(id) & localMask;; at = (at + 1) & localMask) {
        const int32_t held = localTable[2 * at];
        if (held == id) {
            return localTable[2 * at + 1];
        }
        if (held < 0) {
            return -1;
        }
    }
}

bool VMThreadedCode::BuildLocalLayout(int32_t wordBytes)
{
    int32_t named = 0;
    for (int32_t offset = 0; offset + 8 <= wordBytes; offset += LengthAt(offset)) {
        bool direct = false;
        named += LocalIdOf(VM_CodeWord(words + offset / 4), words[offset / 4 + 1], &direct) >= 0 ? 1 : 0;
    }
    if (named == 0) {
        return true;
    }
    uint32_t entries = 1;
    while (entries < static_cast<uint32_t>(named) * kLocalTableSpread) {
        entries <<= 1;
    }
    localMask = entries - 1;
    localTable = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * 2 * static_cast<uint64_t>(entries)));
    localIds = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<uint64_t>(named)));
    if (localTable == nullptr || localIds == nullptr) {
        return false;
    }
    for (uint32_t k = 0; k < entries; ++k) {
        localTable[2 * k] = -1;
    }
    for (int32_t offset = 0; offset + 8 <= wordBytes; offset += LengthAt(offset)) {
        bool direct = false;
        const int32_t id = LocalIdOf(VM_CodeWord(words + offset / 4), words[offset / 4 + 1], &direct);
        if (id < 0) {
            continue;
        }
        uint32_t at = LocalHash(id) & localMask;
        while (localTable[2 * at] >= 0 && localTable[2 * at] != id) {
            at = (at + 1) & localMask;
        }
        if (localTable[2 * at] < 0) {
            localTable[2 * at] = id;
            localTable[2 * at + 1] = localCount;
            localIds[localCount++] = id;
        }
    }
    return true;
}

// The instruction length at a byte offset, by the word the code holds there (a breakpoint's break
// word stands for the word it replaced).
int32_t VMThreadedCode::LengthAt(int32_t offset) const
{
    return static_cast<int32_t>(VMInstr_Length(VM_CodeWord(words + offset / 4)));
}

bool VMThreadedCode::Build()
{
    const int32_t wordBytes = size & ~3;
    const bool partWord = wordBytes != size;
    count = 0;
    for (int32_t offset = 0; offset < wordBytes; offset += LengthAt(offset)) {
        ++count;
    }
    count += partWord ? 1 : 0;
    const int32_t mapEntries = (size + 3) / 4 + (partWord ? 0 : 1);
    handlers = static_cast<VMHandler*>(MEMORY_ALLOC(sizeof(VMHandler) * static_cast<uint64_t>(count + 1)));
    offsetMap = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<uint64_t>(mapEntries)));
    steps = static_cast<VMThreadedStep*>(MEMORY_ALLOC(sizeof(VMThreadedStep) * static_cast<uint64_t>(count + 1)));
    if (handlers == nullptr || offsetMap == nullptr || steps == nullptr || !BuildLocalLayout(wordBytes)) {
        return false;
    }
    for (int32_t k = 0; k < mapEntries - 1; ++k) {
        offsetMap[k] = -1;
    }
    offsetMap[mapEntries - 1] = count;
    int32_t index = 0;
    for (int32_t offset = 0; offset < wordBytes; offset += LengthAt(offset)) {
        offsetMap[offset / 4] = index++;
    }
    if (partWord) {
        offsetMap[wordBytes / 4] = index;
    }
    if (!check.Init(View())) {
        return false;
    }
    // The steps once the map is whole: a branch's target may lie ahead. None runs before the check
    // passes it.
    for (index = 0; index < count; ++index) {
        steps[index] = ResolvedStep(check.Offset(index));
        handlers[index] = steps[index].handler;
        bindingCount += steps[index].handler == &VM_CallScriptById ? 1 : 0;
    }
    handlers[count] = nullptr;
    steps[count] = VMThreadedStep{};
    steps[count].offset = size;
    steps[count].target = size;
    steps[count].need = VM_STEP_STOP_NEED;
    steps[count].local = -1;
    steps[count].binding = -1;
    if (!BuildBindings() || !BuildStepCaches()) {
        return false;
    }
    // The words' start is the usual entry: checked now, with the form (other entries when first run).
    Enter(0);
    return true;
}

bool VMThreadedCode::BuildBindings()
{
    if (bindingCount == 0) {
        return true;
    }
    bindings = static_cast<VMCallBinding*>(MEMORY_ALLOC(sizeof(VMCallBinding) * static_cast<uint64_t>(bindingCount)));
    if (bindings == nullptr) {
        return false;
    }
    int32_t next = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (steps[k].handler == &VM_CallScriptById) {
            bindings[next] = VMCallBinding{};
            steps[k].binding = next;
            steps[k].target = next++;
        }
    }
    return true;
}

bool VMThreadedCode::BuildStepCaches()
{
    for (int32_t k = 0; k < count; ++k) {
        memberCacheCount += UsesMemberCache(steps[k]) ? 1 : 0;
        methodCacheCount += steps[k].fast == VMFAST_CALL_METHOD ? 1 : 0;
    }
    if (memberCacheCount > 0) {
        memberCaches = new (std::nothrow) VMMemberCache[static_cast<size_t>(memberCacheCount)];
    }
    if (methodCacheCount > 0) {
        methodCaches = new (std::nothrow) VMMethodCache[static_cast<size_t>(methodCacheCount)];
    }
    if ((memberCacheCount > 0 && memberCaches == nullptr) || (methodCacheCount > 0 && methodCaches == nullptr)) {
        return false;
    }
    int32_t members = 0;
    int32_t methods = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (UsesMemberCache(steps[k])) {
            steps[k].binding = members;
            steps[k].target = members++;
        } else if (steps[k].fast == VMFAST_CALL_METHOD) {
            steps[k].binding = methods;
            steps[k].target = methods++;
        }
    }
    return true;
}

VMThreadedCode::~VMThreadedCode()
{
    MEMORY_FREE(handlers);
    MEMORY_FREE(offsetMap);
    MEMORY_FREE(steps);
    MEMORY_FREE(localIds);
    MEMORY_FREE(localTable);
    MEMORY_FREE(bindings);
    delete[] memberCaches;
    delete[] methodCaches;
    // Bindings elsewhere may lead into these steps.
    VM_InvalidateCallBindings();
}

VMThreadedCode* VMThreadedCode::Acquire(const uint32_t* words, int32_t size)
{
    if (size < 0) {
        size = 0;
    }
    VMThreadedCode** found = Cache().Find(KeyOf(words));
    if (found != nullptr && (*found)->size == size) {
        ++(*found)->users;
        return *found;
    }
    auto* form = new (std::nothrow) VMThreadedCode();
    if (form == nullptr) {
        return nullptr;
    }
    form->words = words;
    form->size = size;
    if (!form->Build()) {
        delete form;
        return nullptr;
    }
    form->users = 1;
    // Words whose cached form covers another size (a different code entry starting at the same
    // address) get a form of their own, outside the cache.
    form->cached = found == nullptr && Cache().Insert(KeyOf(words), form);
    return form;
}

VMThreadedCode* VMThreadedCode::FindCached(const uint32_t* words)
{
    VMThreadedCode** found = Cache().Find(KeyOf(words));
    return found != nullptr ? *found : nullptr;
}

void VMThreadedCode::Release()
{
    if (--users > 0) {
        return;
    }
    if (cached) {
        VMThreadedCode** found = Cache().Find(KeyOf(words));
        if (found != nullptr && *found == this) {
            Cache().Remove(KeyOf(words));
        }
    }
    delete this;
}
