// Deep copies of script values: variable_clone, the variable copy of instances and objects, and the re-binding of methods to clones.
#include "Files/Function/VariableClone.h"

#include "Files/Function/VariableBuiltins.h"
#include "Platform/Console.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Where a cloned value goes: a plain cell, an object's variable or an array element.
struct CloneTarget {
    // Store tests the three pointers in this order and uses the first that is set, so a target
    // should set one of them. With all three null the value is dropped.
    RValue* cell = nullptr;
    KVObjectBase* object = nullptr;
    RefArray* array = nullptr;
    int32_t index = 0;  // the variable id or the element index
};

// One pending copy. The source pointer is borrowed from the value being cloned, so that cell has
// to stay in place until the item is popped.
struct CloneItem {
    CloneTarget target;
    const RValue* source;
    // Levels still to clone: at 0 a container is new but its contents are shared, and below 0 the
    // value itself is shared.
    int32_t depth;
};

// One cloning call. The walks keep their own stacks: deep nesting cannot exhaust the native one.
class CloneWalk {
public:
    // Clones source into target and everything below it.
    void Clone(const CloneTarget& target, const RValue* source, int32_t depth);
    // Re-binds the methods under value whose bound self was cloned in this call.
    void Fixup(const RValue* value, int32_t depth);
    // source already stands for clone (the destination of a variable copy).
    void Record(KVObjectBase* source, KVObjectBase* clone);
    // The clones made so far serve no later value: only the method re-binding still reads them.
    void EndCloning() { m_clones.clear(); }

private:
    void Step(const CloneItem& item);
    void CloneArray(const CloneItem& item);
    void CloneObject(const CloneItem& item);
    void FixupElement(RValue* element, int32_t depth, std::vector<std::pair<const RValue*, int32_t>>& stack);

    std::vector<CloneItem> m_stack;
    // Source array record or object -> its clone (raw copy; the clone is held where it was stored).
    std::unordered_map<const void*, RValue> m_clones;
    // Source object -> its clone, for the re-binding.
    std::unordered_map<const KVObjectBase*, KVObjectBase*> m_originals;
    // Arrays and objects the re-binding has already reached; this is what ends its walk on cyclic
    // data.
    std::unordered_set<const void*> m_visited;
};

// Copies value into the target and leaves the caller's own value alone, so the callers free theirs
// afterwards.
void Store(const CloneTarget& target, RValue* value)
{
    if (target.cell != nullptr) {
        // The old content is released first, so a cell has to hold an initialised value before it
        // becomes a target.
        RValue_Free(target.cell);
        RValue_CopyInit(target.cell, value);
    } else if (target.object != nullptr) {
        Variable_SetValue(target.object, target.index, ARRAY_NO_INDEX, value);
    } else if (target.array != nullptr) {
        RefArray_EnsureIndex(target.array, value, nullptr, target.index);
    }
}

// Identity used to recognise a container met twice. Plain values, null arrays and null objects
// give null, which Step does not look up.
const void* CloneKey(const RValue* value)
{
    const uint32_t kind = value->Kind();
    if (kind == KIND_ARRAY) {
        return value->arr;
    }
    return kind == KIND_OBJECT ? value->obj : nullptr;
}

// Kinds for which copying the value is the whole clone. What a KIND_REF value refers to is not
// cloned. KIND_UNSET is left out so that Step can raise its error.
bool IsPlainValue(uint32_t kind)
{
    switch (kind) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_PTR:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        return true;
    default:
        return false;
    }
}

// Works depth first from an explicit stack. With depth 1, [[[1]]] gives a new outer array (1) and
// a new middle array (0), while the innermost one (-1) is shared with the source.
void CloneWalk::Clone(const CloneTarget& target, const RValue* source, int32_t depth)
{
    m_stack.push_back({target, source, depth});
    while (!m_stack.empty()) {
        // Copied out before the pop, because Step pushes further items and may move the stack's
        // storage.
        const CloneItem item = m_stack.back();
        m_stack.pop_back();
        Step(item);
    }
}

void CloneWalk::Record(KVObjectBase* source, KVObjectBase* clone)
{
    // Built by hand as a raw value that takes no reference: the map must not be what keeps the
    // clone alive, and nothing releases its entries.
    RValue value = RValue_MakeUndefined();
    value.obj = clone;
    value.kind = KIND_OBJECT;
    m_clones[source] = value;
    m_originals[source] = clone;
}

void CloneWalk::Step(const CloneItem& item)
{
    const RValue* source = item.source;
    if (source == nullptr) {
        return;
    }
    RValue copy = RValue_MakeUndefined();
    const void* key = CloneKey(source);
    auto known = key != nullptr ? m_clones.find(key) : m_clones.end();
    // The lookup comes before the depth limit matters: a struct cloned at depth 0 that holds
    // itself queues that variable at -1, yet the variable gets the clone and not the source. It
    // also keeps two references to one array pointing at one clone.
    if (known != m_clones.end() || item.depth < 0) {
        RValue_CopyInit(&copy, known != m_clones.end() ? &known->second : source);
        Store(item.target, &copy);
        RValue_Free(&copy);
        return;
    }
    const uint32_t kind = source->Kind();
    if (kind == KIND_UNSET) {
        VM_Error("variable_clone :: argument is unset");
    } else if (IsPlainValue(kind)) {
        RValue_CopyInit(&copy, source);
        Store(item.target, &copy);
        RValue_Free(&copy);
    } else if (kind == KIND_ARRAY) {
        CloneArray(item);
    } else if (kind == KIND_OBJECT) {
        CloneObject(item);
    }
}

void CloneWalk::CloneArray(const CloneItem& item)
{
    RefArray* record = item.source->arr;
    RValue clone = RValue_MakeUndefined();
    RValue_SetNewArray(&clone, GC_GetContextOrGlobal());
    // Stored before any element is cloned. The queued elements keep the bare clone.arr pointer
    // after this method returns, so the target's copy has to hold the array once the local value
    // is freed.
    Store(item.target, &clone);
    RValue raw = clone;
    // Entered before the elements are processed, so an array that contains itself finds its own
    // clone instead of being cloned without end.
    m_clones[record] = raw;
    // A null array record is cloned as a new empty array.
    const int32_t length = record != nullptr ? RefArray_Length(record) : 0;
    // Pushed first to last, so the last element is cloned first.
    for (int32_t i = 0; i < length && clone.arr != nullptr; ++i) {
        CloneTarget element;
        element.array = clone.arr;
        element.index = i;
        m_stack.push_back({element, RefArray_ElementAt(record, i), item.depth - 1});
    }
    RValue_Free(&clone);
}

// Copies a method's fields into a new method object. Its bound self is still the source's here;
// Fixup replaces it later, once it is known which objects were cloned. The scope keeps the
// source's value.
KVObjectBase* NewMethodLike(CScriptRef* source)
{
    auto* method = new CScriptRef();
    method->script = source->script;
    method->nativeFunction = source->nativeFunction;
    method->compiledFunction = source->compiledFunction;
    RValue_Assign(&method->scope, &source->scope);
    if (source->boundSelf.Kind() == KIND_OBJECT) {
        method->SetBoundSelf(source->boundSelf.obj);
    } else {
        RValue_Assign(&method->boundSelf, &source->boundSelf);
    }
    method->SetStaticStruct(source->staticStruct);
    method->hasInstance = source->hasInstance;
    method->construct = source->construct;
    method->name = source->name;
    method->extensionIndex = source->extensionIndex;
    method->flags = source->flags;
    return method;
}

void CloneWalk::CloneObject(const CloneItem& item)
{
    KVObjectBase* source = item.source->obj;
    if (source == nullptr) {
        VM_Error("variable_clone(): Trying to clone variable of object type but object pointer is null");
        return;
    }
    KVObjectBase* clone = nullptr;
    if (source->kind == OBJECT_KIND_STRUCT) {
        clone = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        Struct_SetupObject(clone);
    } else if (source->kind == OBJECT_KIND_METHOD) {
        clone = NewMethodLike(static_cast<CScriptRef*>(source));
    } else if (source->kind == OBJECT_KIND_SHARED_PROTOTYPE) {
        VM_Error("variable_clone(): Unable to clone a static structure");
        return;
    } else {
        // Other object kinds stay shared and are not recorded, so methods bound to such an object
        // keep it as their self.
        DebugConsole->Output(
            "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        RValue copy = RValue_MakeUndefined();
        RValue_CopyInit(&copy, item.source);
        Store(item.target, &copy);
        RValue_Free(&copy);
        return;
    }
    clone->className = source->className;
    // The prototype is shared, not cloned. It is assigned directly to the field, so the collector
    // is told of the new link by the write barrier that follows.
    clone->prototype = source->prototype;
    GC_WriteBarrier(clone, clone->prototype);
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, clone);
    Store(item.target, &value);
    RValue_Free(&value);
    // Recorded before the variables are queued, so that references back to the source, from any
    // depth below, resolve to this clone.
    Record(source, clone);
    if (source->variables == nullptr) {
        return;
    }
    for (auto& entry : *source->variables) {
        // Unset variables are skipped because Step would raise an error for them; the clone simply
        // lacks them.
        if (entry.value->Kind() != KIND_UNSET) {
            CloneTarget variable;
            variable.object = clone;
            variable.index = entry.key;
            m_stack.push_back({variable, entry.value, item.depth - 1});
        }
    }
}

// Re-binds a method on the spot and queues other containers one level lower. A method found here
// is not queued, so its own variables are not walked.
void CloneWalk::FixupElement(RValue* element, int32_t depth, std::vector<std::pair<const RValue*, int32_t>>& stack)
{
    const uint32_t kind = element->Kind();
    if (kind == KIND_OBJECT && element->obj != nullptr && element->obj->kind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(element->obj);
        m_visited.insert(method);
        if (method->boundSelf.Kind() == KIND_OBJECT) {
            auto clone = m_originals.find(method->boundSelf.obj);
            // A bound self that was not cloned in this call stays as it is: a method bound to an
            // outside object still acts on that object.
            if (clone != m_originals.end()) {
                method->SetBoundSelf(clone->second);
            }
        }
        return;
    }
    if (kind == KIND_ARRAY || kind == KIND_OBJECT) {
        stack.emplace_back(element, depth - 1);
    }
}

// Runs after the cloning, since a method may be cloned before the object it is bound to. It walks
// the finished clones, not the source.
void CloneWalk::Fixup(const RValue* value, int32_t depth)
{
    std::vector<std::pair<const RValue*, int32_t>> stack = {{value, depth}};
    while (!stack.empty()) {
        const auto [current, level] = stack.back();
        stack.pop_back();
        // In variable_clone the level equals the depth the container was cloned with. At 0 its
        // elements are shared with the source, so re-binding a method there would change the
        // source's method too.
        if (level <= 0) {
            continue;
        }
        if (current->Kind() == KIND_ARRAY) {
            RefArray* record = current->arr;
            if (record == nullptr) {
                VM_Error("Fixup_Scriptrefs: NULL array pointer");
                continue;
            }
            if (!m_visited.insert(record).second) {
                continue;
            }
            for (int32_t i = RefArray_Length(record) - 1; i >= 0; --i) {
                FixupElement(RefArray_ElementAt(record, i), level, stack);
            }
        } else if (current->Kind() == KIND_OBJECT) {
            KVObjectBase* object = current->obj;
            if (object == nullptr) {
                VM_Error("Fixup_Scriptrefs: NULL object pointer");
                continue;
            }
            if (!m_visited.insert(object).second || object->variables == nullptr) {
                continue;
            }
            for (auto& entry : *object->variables) {
                FixupElement(entry.value, level, stack);
            }
        }
    }
}

}  // namespace

BUILTIN_FUNCTION(F_VariableClone)
{
    int32_t depth = argc > 1 ? KVGetInt32(args, 1) : VARIABLE_CLONE_DEFAULT_DEPTH;
    // Zero and negative depths both mean 0, so the top container is still cloned; a negative depth
    // passed on would make Step share it.
    depth = depth < 1 ? 0 : depth;
    if (argc < 1) {
        return;
    }
    CloneWalk walk;
    CloneTarget top;
    top.cell = &result;
    walk.Clone(top, &args[0], depth);
    walk.EndCloning();
    walk.Fixup(&result, depth);
}

// Clones source's variables one by one into new cells and replaces those of the same id in
// destination; other variables of destination stay.
void Variables_CloneInto(KVObjectBase* destination, KVObjectBase* source, int32_t depth, ValueCellAllocator allocate)
{
    if (destination == nullptr || source == nullptr || source->variables == nullptr) {
        return;
    }
    if (destination->variables == nullptr) {
        destination->variables = new VarMap();
    }
    CloneWalk walk;
    // With this pair known in advance, a variable that refers to source becomes a reference to
    // destination, and methods bound to source can be re-bound to destination.
    walk.Record(source, destination);
    // The ids first: cloning may add variables to the source's own table (a struct holding itself).
    std::vector<std::pair<int32_t, const RValue*>> entries;
    for (auto& entry : *source->variables) {
        entries.emplace_back(entry.key, entry.value);
    }
    for (const auto& [id, value] : entries) {
        RValue* cell = allocate();
        // When no cell is available the remaining variables are not copied, but those already
        // inserted still go through the re-binding.
        if (cell == nullptr) {
            break;
        }
        *cell = RValue_MakeUnset();
        CloneTarget target;
        target.cell = cell;
        // One walk serves all the variables, so two that hold the same array in source also share
        // one clone in destination.
        walk.Clone(target, value, depth);
        // The old entry goes first to make room for the new cell under the same id. Once inserted,
        // the cell belongs to the table; if the insert fails it is released here, so allocate has
        // to return cells that RValuePool_Free accepts.
        Variables_Remove(destination, id);
        if (!destination->variables->Insert(id, cell)) {
            RValue_Free(cell);
            RValuePool_Free(cell, nullptr);
        }
    }
    walk.EndCloning();
    // A temporary value without a reference of its own, serving only as the starting point of the
    // walk; it must not be freed.
    RValue self = RValue_MakeUndefined();
    self.obj = destination;
    self.kind = KIND_OBJECT;
    walk.Fixup(&self, depth);
}

void Variables_CopyInto(KVObjectBase* destination, KVObjectBase* source)
{
    Variables_CloneInto(destination, source, VARIABLE_COPY_DEPTH, &RValuePool_Alloc);
}
