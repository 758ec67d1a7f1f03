// The with-block instructions and the gathering of their instances.
#include "Files/Code/VM/VMWith.h"

#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMError.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CInstanceIterator.h"
#include "Files/Run/RunInstances.h"
#include "Platform/MemoryManager.h"

namespace {

// First size of a with list: most object targets have few instances.
constexpr int32_t kFirstListCapacity = 16;

// Instance flags that keep an instance out of a with-block, and the one it needs.
constexpr uint32_t kWithSkipFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_EXCLUDED;
// Instances that can sit on an object's list and on a list of this step's changes at once.
constexpr uint32_t kMaybeListedTwice = INSTANCE_FLAG_OBJECT_CHANGED | INSTANCE_FLAG_ACTIVATION_LISTED;

constexpr size_t kWord = sizeof(uint64_t);

// The instances of one with-block in visiting order: the first two without allocating, then a list.
class WithGathering {
public:
    WithGathering() = default;
    ~WithGathering() { MEMORY_FREE(m_list); }
    WithGathering(const WithGathering&) = delete;
    WithGathering& operator=(const WithGathering&) = delete;

    void Add(KVObjectBase* object)
    {
        if (m_count < 2) {
            m_first[m_count++] = object;
            return;
        }
        if (m_count + 2 > m_capacity && !Grow()) {
            return;  // reported by the memory manager; the block visits what was gathered
        }
        if (m_count == 2) {
            m_list[0] = nullptr;
            m_list[1] = m_first[0];
            m_list[2] = m_first[1];
        }
        m_list[++m_count] = object;
    }

    bool Contains(const KVObjectBase* object) const
    {
        for (int32_t i = 0; i < m_count; ++i) {
            if (At(i) == object) {
                return true;
            }
        }
        return false;
    }

    int32_t Count() const { return m_count; }
    KVObjectBase* At(int32_t i) const { return m_count <= 2 ? m_first[i] : m_list[i + 1]; }

    // Hands the list over to a with record.
    KVObjectBase** TakeList()
    {
        KVObjectBase** list = m_list;
        m_list = nullptr;
        return list;
    }

private:
    bool Grow()
    {
        const int32_t capacity = m_capacity == 0 ? kFirstListCapacity : m_capacity * 2;
        void* grown = MEMORY_REALLOC(m_list, sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity));
        if (grown == nullptr) {
            return false;
        }
        m_list = static_cast<KVObjectBase**>(grown);
        m_capacity = capacity;
        return true;
    }

    KVObjectBase* m_first[2] = {};
    KVObjectBase** m_list = nullptr;  // entry 0 is the 0 that ends the walk
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

void GatherAll(WithGathering* gathering)
{
    if (Run_CurrentRoom == nullptr) {
        return;
    }
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->next) {
        if (VM_WithVisits(instance)) {
            gathering->Add(instance);
        }
    }
}

// An object's instances, then those changed into it or being reactivated during this step.
void GatherObject(int32_t objectIndex, VMFrame* frame, WithGathering* gathering)
{
    CInstanceIterator iterator;
    iterator.Init(objectIndex, frame->self, frame->other, false);
    for (KVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current()) {
        if (!VM_WithVisits(object)) {
            continue;
        }
        const auto* instance = static_cast<const CInstance*>(object);
        if (instance->HasFlag(kMaybeListedTwice) && gathering->Contains(object)) {
            continue;
        }
        gathering->Add(object);
    }
}

uint8_t* PushWord(uint8_t* stackPointer, const void* word)
{
    return VMStack_Push(stackPointer, reinterpret_cast<uint64_t>(word));
}

// Enters the block for the gathered instances, or branches past it when there are none.
uint8_t* EnterBlock(uint32_t word, uint8_t* stackPointer, VMFrame* frame, WithGathering* gathering)
{
    KVObjectBase* savedSelf = frame->self;
    KVObjectBase* savedOther = frame->other;
    stackPointer = PushWord(stackPointer, savedSelf);
    stackPointer = PushWord(stackPointer, savedOther);
    const int32_t count = gathering->Count();
    if (count == 0) {
        stackPointer = PushWord(stackPointer, nullptr);
        VM_TakeBranch(word, frame);
        return stackPointer;
    }
    if (count <= 2) {
        stackPointer = PushWord(stackPointer, nullptr);
        if (count == 2) {
            stackPointer = PushWord(stackPointer, gathering->At(1));
        }
        frame->self = gathering->At(0);
    } else {
        KVObjectBase** list = gathering->TakeList();
        // The last gathered is visited first; the walk goes on from the entry before it.
        stackPointer = PushWord(stackPointer, list);
        stackPointer = PushWord(stackPointer, list + count);
        stackPointer = VMStack_Push(stackPointer, VM_WITH_LIST_MARKER);
        frame->self = list[count];
    }
    frame->other = savedSelf;
    return stackPointer;
}

// One object visited once as self, with the old self as other.
uint8_t* EnterOnce(uint8_t* stackPointer, VMFrame* frame, KVObjectBase* self, KVObjectBase* other)
{
    stackPointer = PushWord(stackPointer, frame->self);
    stackPointer = PushWord(stackPointer, frame->other);
    stackPointer = PushWord(stackPointer, nullptr);
    frame->self = self;
    frame->other = other;
    return stackPointer;
}

uint8_t* EnterStruct(uint8_t* stackPointer, VMFrame* frame)
{
    const RValue* value = VMStack_Value(stackPointer);
    if (value->Kind() != KIND_OBJECT || value->obj == nullptr) {
        RValue_Free(VMStack_Value(stackPointer));
        return VM_ExecutionError(frame, "FOo");
    }
    KVObjectBase* object = value->obj;
    return EnterOnce(stackPointer + VM_VALUE_SLOT, frame, object, frame->self);
}

// The with-target of a stack value (-9): an id, a struct to visit once, or nothing.
uint8_t* EnterValueTarget(uint32_t word, uint8_t* stackPointer, VMFrame* frame, int32_t* target, bool* entered)
{
    RValue value;
    std::memcpy(&value, stackPointer, sizeof value);
    stackPointer += VM_VALUE_SLOT;
    *entered = false;
    switch (value.Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        *target = RValue_ToInt32(&value);
        RValue_Free(&value);
        return stackPointer;
    case KIND_OBJECT:
        if (value.obj != nullptr) {
            *entered = true;
            return EnterOnce(stackPointer, frame, value.obj, frame->self);
        }
        break;
    case KIND_UNDEFINED:
        break;
    default:
        RValue_Free(&value);
        VM_Error("invalid with reference");
        break;
    }
    WithGathering none;
    *entered = true;
    return EnterBlock(word, stackPointer, frame, &none);
}

uint8_t* RestoreAndPop(uint8_t* savedOtherSlot, VMFrame* frame)
{
    frame->other = VMStack_Read<KVObjectBase*>(savedOtherSlot);
    frame->self = VMStack_Read<KVObjectBase*>(savedOtherSlot + kWord);
    return savedOtherSlot + 2 * kWord;
}

}  // namespace

bool VM_WithVisits(const KVObjectBase* object)
{
    if (object == nullptr || object->kind != OBJECT_KIND_INSTANCE) {
        return false;
    }
    const uint32_t flags = static_cast<const CInstance*>(object)->instanceFlags;
    return (flags & INSTANCE_FLAG_CREATE_DONE) != 0 && (flags & kWithSkipFlags) == 0;
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    if ((word & VM_PUSHENV_STRUCT) != 0) {
        return EnterStruct(stackPointer, frame);
    }
    int32_t target = VMStack_Read<int32_t>(stackPointer);
    stackPointer += sizeof(int32_t);
    if (target == VMSCOPE_STACK_TARGET) {
        bool entered = false;
        stackPointer = EnterValueTarget(word, stackPointer, frame, &target, &entered);
        if (entered) {
            return stackPointer;
        }
    }
    WithGathering gathering;
    switch (target) {
    case TARGET_SELF:
    case VMSCOPE_BUILTIN:
        return EnterOnce(stackPointer, frame, frame->self, frame->self);
    case TARGET_OTHER:
        return EnterOnce(stackPointer, frame, frame->other, frame->self);
    case VMSCOPE_LOCAL:
        return VM_ExecutionError(frame, "Cannot use local in with statement");
    case TARGET_GLOBAL:
        return VM_ExecutionError(frame, "Cannot use global in with statement");
    case TARGET_ALL:
        GatherAll(&gathering);
        break;
    default:
        if (target >= INSTANCE_ID_BASE) {
            CInstance* instance = Instance_Find(target);
            if (VM_WithVisits(instance)) {
                gathering.Add(instance);
            }
        } else if (target >= 0) {
            GatherObject(target, frame, &gathering);
        }
        break;
    }
    return EnterBlock(word, stackPointer, frame, &gathering);
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    const bool leave = ((word >> VMI_FIRST_TYPE_SHIFT) & 0xFF) == VM_POPENV_LEAVE_TYPES;
    const auto top = VMStack_Read<int64_t>(stackPointer);
    if (top == VM_WITH_LIST_MARKER) {
        auto** end = VMStack_Read<KVObjectBase**>(stackPointer + kWord);
        auto** list = VMStack_Read<KVObjectBase**>(stackPointer + 2 * kWord);
        if (!leave) {
            --end;
            if (*end != nullptr) {
                VMStack_Write(stackPointer + kWord, end);
                frame->self = *end;
                VM_TakeBranch(word, frame);
                return stackPointer;
            }
        }
        MEMORY_FREE(list);
        return RestoreAndPop(stackPointer + 3 * kWord, frame);
    }
    if (top != 0) {
        if (!leave) {
            frame->self = VMStack_Read<KVObjectBase*>(stackPointer);
            VM_TakeBranch(word, frame);
            return stackPointer + kWord;
        }
        stackPointer += kWord;
    }
    return RestoreAndPop(stackPointer + kWord, frame);
}
