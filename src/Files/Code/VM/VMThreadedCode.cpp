// VMThreadedCode: building, sharing and freeing threaded forms.
#include "Files/Code/VM/VMThreadedCode.h"

#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStackNeed.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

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

// conv.i.v: an int32 slot becomes a number value.
bool IsWidenInt32(uint32_t word)
{
    constexpr uint32_t kTypesIntToVariable = (VMTYPE_VARIABLE << 4) | VMTYPE_INT32;
    return ((word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK) == (VMOP_CONV & VMI_HANDLER_MASK) &&
           ((word >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK) == 0 &&
           ((word >> VMI_FIRST_TYPE_SHIFT) & 0xFF) == kTypesIntToVariable;
}

bool IsBranch(uint32_t word)
{
    const uint8_t opcode = static_cast<uint8_t>(word >> VMI_OPCODE_SHIFT);
    return opcode == VMOP_B || opcode == VMOP_BT || opcode == VMOP_BF;
}

bool IsCallByIndex(uint32_t word)
{
    return ((word >> VMI_OPCODE_SHIFT) & VMI_HANDLER_MASK) == (VMOP_CALL & VMI_HANDLER_MASK) &&
           ((word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK) == VMTYPE_INT32;
}

}  // namespace

VMHandler VMThreadedCode::HandlerFor(const uint32_t* words, int32_t size, int32_t offset)
{
    const uint32_t word = words[offset / 4];
    if (offset + static_cast<int32_t>(VMInstr_Length(word)) > size) {
        return &VM_TruncatedInstruction;
    }
    if (VMHandler fused = VMFused_HandlerFor(words, size, offset)) {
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

VMThreadedStep VMThreadedCode::StepFor(const uint32_t* words, int32_t size, int32_t offset)
{
    const int32_t wordBytes = size & ~3;
    if (offset >= wordBytes) {
        // The part word of cut code.
        return VMThreadedStep{&VM_TruncatedInstruction, words + offset / 4, 0, offset, size, 0};
    }
    const uint32_t word = words[offset / 4];
    const int32_t next = offset + static_cast<int32_t>(VMInstr_Length(word));
    const int32_t need = next <= wordBytes ? VMInstr_StackNeed(word, words + offset / 4 + 1) : 0;
    return VMThreadedStep{HandlerFor(words, wordBytes, offset), words + offset / 4 + 1, word, offset, -1, need};
}

VMThreadedStep VMThreadedCode::ResolvedStep(int32_t offset) const
{
    VMThreadedStep step = StepFor(words, size, offset);
    if (IsBranch(step.word)) {
        const int32_t to = offset + VM_BranchOffset(step.word) * 4;
        const bool onWord = to >= 0 && to <= size && (to & 3) == 0;
        step.target = onWord ? offsetMap[to / 4] : -1;
    }
    return step;
}

bool VMThreadedCode::Build()
{
    const int32_t wordBytes = size & ~3;
    const bool partWord = wordBytes != size;
    count = 0;
    for (int32_t offset = 0; offset < wordBytes; offset += static_cast<int32_t>(VMInstr_Length(words[offset / 4]))) {
        ++count;
    }
    count += partWord ? 1 : 0;
    const int32_t mapEntries = (size + 3) / 4 + (partWord ? 0 : 1);
    handlers = static_cast<VMHandler*>(MEMORY_ALLOC(sizeof(VMHandler) * static_cast<uint64_t>(count + 1)));
    offsetMap = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<uint64_t>(mapEntries)));
    steps = static_cast<VMThreadedStep*>(MEMORY_ALLOC(sizeof(VMThreadedStep) * static_cast<uint64_t>(count + 1)));
    if (handlers == nullptr || offsetMap == nullptr || steps == nullptr) {
        return false;
    }
    for (int32_t k = 0; k < mapEntries - 1; ++k) {
        offsetMap[k] = -1;
    }
    offsetMap[mapEntries - 1] = count;
    int32_t index = 0;
    for (int32_t offset = 0; offset < wordBytes; offset += static_cast<int32_t>(VMInstr_Length(words[offset / 4]))) {
        offsetMap[offset / 4] = index;
        ++index;
    }
    // The steps once the map is whole: a branch's target may lie ahead.
    index = 0;
    for (int32_t offset = 0; offset < wordBytes; offset += static_cast<int32_t>(VMInstr_Length(words[offset / 4]))) {
        steps[index] = ResolvedStep(offset);
        handlers[index] = steps[index].handler;
        ++index;
    }
    if (partWord) {
        offsetMap[wordBytes / 4] = index;
        steps[index] = StepFor(words, size, wordBytes);
        handlers[index] = steps[index].handler;
        ++index;
    }
    handlers[count] = nullptr;
    steps[count] = VMThreadedStep{nullptr, nullptr, 0, size, size, VM_STEP_STOP_NEED};
    return true;
}

VMThreadedCode::~VMThreadedCode()
{
    MEMORY_FREE(handlers);
    MEMORY_FREE(offsetMap);
    MEMORY_FREE(steps);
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
