// Deep copies of script values: variable_clone, the variable copy of instances and objects, and the re-binding of methods to clones.
#include "Files/Builtins/VariableClone.h"

#include "Files/Builtins/VariableBuiltins.h"
#include "Platform/Console.h"

#include "Platform/CHashMap.h"

#include <vector>

namespace {

// Array records and objects come from pools in consecutive blocks: their addresses are mixed
// (Fibonacci hashing) so that neighbours do not queue up in one run of slots.
struct ClonePointerKeys {
    static constexpr bool kFullHeader = false;
    // Different pointers can share a hash, so a match needs Equal as well.
    static constexpr bool kComparesKeys = true;
    // 2^64 divided by the golden ratio, as an odd number.
    static constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    // The best mixed bits of the product are the high ones. Shifting by 33 keeps the upper 31 of
    // 64, so the hash stays below 2^31.
    static uint32_t Hash(const void* p) { return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) * kMix) >> 33); }
    static bool Equal(const void* a, const void* b) { return a == b; }
};
using PointerMap = CHashMap<const void*, void*, ClonePointerKeys>;

// Where a cloned value goes: a plain cell, an object's variable or an array element.
struct CloneTarget {
    // One of the three pointers is meant to be set. Store tests them in the order cell, object,
    // array and does nothing when all are null.
    RValue* cell = nullptr;
    KVObjectBase* object = nullptr;
    RefArray* array = nullptr;
    int32_t index = 0;  // the variable id or the element index
};

struct CloneItem {
    CloneTarget target;
    // Not owned: it points into the source array or at a source variable's cell, which has to stay
    // in place until the item is popped.
    const RValue* source;
    // Levels left. At 0 an array or object is still cloned but what it holds is shared; below 0
    // the value itself is shared.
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
    void EndCloning() { m_clones.Empty(); }

private:
    void Step(const CloneItem& item);
    void CloneArray(const CloneItem& item);
    void CloneObject(const CloneItem& item);
    void FixupElement(RValue* element, int32_t depth, std::vector<std::pair<const RValue*, int32_t>>& stack);

    // Last in, first out, and empty again whenever Clone returns.
    std::vector<CloneItem> m_stack;
    // Source array record or object -> its clone (of the source's kind; held where it was stored).
    PointerMap m_clones;
    // Source object -> its clone, for the re-binding.
    PointerMap m_originals;
    // Kept apart from the clone maps, because the re-binding walks the finished clones and not the
    // sources.
    PointerMap m_visited;

    // True the first time a record or object is met by the re-binding walk.
    bool FirstVisit(const void* record)
    {
        if (m_visited.Contains(record)) {
            return false;
        }
        // The map serves as a set, so the stored pointer carries no meaning.
        m_visited.Insert(record, nullptr);
        return true;
    }
};

void Store(const CloneTarget& target, RValue* value)
{
    // What the cell held is freed first, so a cell target must already contain an initialised
    // value. The caller keeps its own value and frees it after the call.
    if (target.cell != nullptr) {
        RValue_Free(target.cell);
        RValue_CopyInit(target.cell, value);
    } else if (target.object != nullptr) {
        Variable_SetValue(target.object, target.index, ARRAY_NO_INDEX, value);
    } else if (target.array != nullptr) {
        RefArray_EnsureIndex(target.array, value, nullptr, target.index);
    }
}

const void* CloneKey(const RValue* value)
{
    // Only arrays and objects have an identity that can be met twice. Other kinds give null, and
    // Step then skips the lookup.
    const uint32_t kind = value->Kind();
    if (kind == KIND_ARRAY) {
        return value->arr;
    }
    return kind == KIND_OBJECT ? value->obj : nullptr;
}

// Kinds that RValue_CopyInit duplicates completely for this purpose. Step handles unset, arrays
// and objects itself, and for any further kind it stores nothing.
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

void CloneWalk::Clone(const CloneTarget& target, const RValue* source, int32_t depth)
{
    m_stack.push_back({target, source, depth});
    while (!m_stack.empty()) {
        // Taken by value: Step pushes more items, and the vector may move its storage while doing
        // so.
        const CloneItem item = m_stack.back();
        m_stack.pop_back();
        Step(item);
    }
}

void CloneWalk::Record(KVObjectBase* source, KVObjectBase* clone)
{
    // The first map keeps the source from being cloned again and is emptied by EndCloning; the
    // second stays for Fixup.
    m_clones.Insert(source, clone);
    m_originals.Insert(source, clone);
}

void CloneWalk::Step(const CloneItem& item)
{
    const RValue* source = item.source;
    if (source == nullptr) {
        return;
    }
    RValue copy = RValue_MakeUndefined();
    const void* key = CloneKey(source);
    void* const* known = key != nullptr ? m_clones.Find(key) : nullptr;
    // The known clone is looked up before the depth counts, so even past the limit a reference to
    // something already cloned leads to the clone. Otherwise an exhausted depth copies the value
    // as it is. With depth 0, [[1]] gives a new outer array, and its element arrives here at -1
    // and shares the inner array.
    if (known != nullptr || item.depth < 0) {
        RValue clone = *source;
        if (known != nullptr) {
            // The clone is of the source's kind: only the pointer differs.
            clone.ptr = *known;
        }
        RValue_CopyInit(&copy, &clone);
        Store(item.target, &copy);
        RValue_Free(&copy);
        return;
    }
    const uint32_t kind = source->Kind();
    if (kind == KIND_UNSET) {
        // Reached only with depth left; CloneObject leaves unset variables out beforehand so that
        // they do not trigger this.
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
    // The empty clone is stored and recorded before its elements are worked on, so an array that
    // contains itself finds its own clone and the walk ends.
    Store(item.target, &clone);
    m_clones.Insert(record, clone.arr);
    const int32_t length = record != nullptr ? RefArray_Length(record) : 0;
    // Pushed first to last, so the last element is cloned first.
    for (int32_t i = 0; i < length && clone.arr != nullptr; ++i) {
        CloneTarget element;
        element.array = clone.arr;
        element.index = i;
        // The pointer leads into the source record, so that array must not be resized while its
        // elements wait on the stack.
        m_stack.push_back({element, RefArray_ElementAt(record, i), item.depth - 1});
    }
    RValue_Free(&clone);
}

// The copy still runs the same function with the same static struct and is bound to the original
// self. Fixup later points it to the clone when that self was cloned in the same call.
KVObjectBase* NewMethodLike(CScriptRef* source)
{
    auto* method = new CScriptRef();
    method->script = source->script;
    method->nativeFunction = source->nativeFunction;
    method->compiledFunction = source->compiledFunction;
    RValue_Set(&method->scope, &source->scope);
    // An object self goes through SetBoundSelf, the same setter the re-binding uses; any other
    // kind is copied as a plain value.
    if (source->boundSelf.Kind() == KIND_OBJECT) {
        method->SetBoundSelf(source->boundSelf.obj);
    } else {
        RValue_Set(&method->boundSelf, &source->boundSelf);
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
    // Structs and methods get a new object, and a shared prototype is refused with nothing stored.
    // What remains, instances included, ends in the last branch: the target receives a reference
    // to the same object.
    if (source->kind == OBJECT_KIND_STRUCT) {
        clone = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        Struct_SetupObject(clone);
    } else if (source->kind == OBJECT_KIND_METHOD) {
        clone = NewMethodLike(static_cast<CScriptRef*>(source));
    } else if (source->kind == OBJECT_KIND_SHARED_PROTOTYPE) {
        VM_Error("variable_clone(): Unable to clone a static structure");
        return;
    } else {
        DebugConsole->Output(
            "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        RValue copy = RValue_MakeUndefined();
        RValue_CopyInit(&copy, item.source);
        Store(item.target, &copy);
        RValue_Free(&copy);
        return;
    }
    // Class name and prototype are shared and not cloned, so source and clone see the same
    // statics.
    clone->className = source->className;
    clone->prototype = source->prototype;
    GC_WriteBarrier(clone, clone->prototype);
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, clone);
    Store(item.target, &value);
    RValue_Free(&value);
    // Recorded before the variables are queued, so a struct that refers to itself, directly or
    // further down, gets the clone in that place.
    Record(source, clone);
    if (source->variables == nullptr) {
        return;
    }
    for (auto& entry : *source->variables) {
        // Step would report an unset value as an error, so such variables are left out of the
        // clone.
        if (entry.value->Kind() != KIND_UNSET) {
            CloneTarget variable;
            variable.object = clone;
            variable.index = entry.key;
            m_stack.push_back({variable, entry.value, item.depth - 1});
        }
    }
}

void CloneWalk::FixupElement(RValue* element, int32_t depth, std::vector<std::pair<const RValue*, int32_t>>& stack)
{
    const uint32_t kind = element->Kind();
    if (kind == KIND_OBJECT && element->obj != nullptr && element->obj->kind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(element->obj);
        FirstVisit(method);
        if (method->boundSelf.Kind() == KIND_OBJECT) {
            // A self that was not cloned in this call is not found, and the method stays bound to
            // it.
            if (void* const* clone = m_originals.Find(method->boundSelf.obj)) {
                method->SetBoundSelf(static_cast<KVObjectBase*>(*clone));
            }
        }
        // Methods are re-bound but not entered: their own variables are not searched.
        return;
    }
    if (kind == KIND_ARRAY || kind == KIND_OBJECT) {
        stack.emplace_back(element, depth - 1);
    }
}

void CloneWalk::Fixup(const RValue* value, int32_t depth)
{
    std::vector<std::pair<const RValue*, int32_t>> stack = {{value, depth}};
    while (!stack.empty()) {
        const auto [current, level] = stack.back();
        stack.pop_back();
        // With depth 2, containers at levels 2 and 1 are searched and those at 0 are dropped.
        // Elements of a container cloned at depth 0 are shared with the source, and re-binding a
        // shared method would change the source's method too.
        if (level <= 0) {
            continue;
        }
        if (current->Kind() == KIND_ARRAY) {
            RefArray* record = current->arr;
            if (record == nullptr) {
                VM_Error("Fixup_Scriptrefs: NULL array pointer");
                continue;
            }
            // Ends the walk on arrays that contain themselves and saves a second pass over one
            // that is held in several places.
            if (!FirstVisit(record)) {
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
            if (!FirstVisit(object) || object->variables == nullptr) {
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
    // Anything below 1 becomes 0, so a depth of -5 still clones the top array or struct and shares
    // its contents.
    depth = depth < 1 ? 0 : depth;
    if (argc < 1) {
        return;
    }
    CloneWalk walk;
    CloneTarget top;
    top.cell = &result;
    walk.Clone(top, &args[0], depth);
    // Re-binding has to wait until everything is cloned, because a method can be met before the
    // object it is bound to.
    walk.EndCloning();
    walk.Fixup(&result, depth);
}

void Variables_CloneInto(KVObjectBase* destination, KVObjectBase* source, int32_t depth, ValueCellAllocator allocate)
{
    if (destination == nullptr || source == nullptr || source->variables == nullptr) {
        return;
    }
    // Reached only when the source has a table, so a destination is not given an empty one for
    // nothing.
    if (destination->variables == nullptr) {
        destination->variables = new VarMap();
    }
    CloneWalk walk;
    // References to the source inside its own variables become references to the destination, and
    // methods bound to the source get re-bound to it.
    walk.Record(source, destination);
    // The ids first: cloning may add variables to the source's own table (a struct holding itself).
    std::vector<std::pair<int32_t, const RValue*>> entries;
    for (auto& entry : *source->variables) {
        entries.emplace_back(entry.key, entry.value);
    }
    for (const auto& [id, value] : entries) {
        // Each value is cloned into a cell outside the table and put in afterwards. Store frees
        // the cell's content before writing, which is why it is made unset first. The allocator
        // must hand out cells that RValuePool_Free accepts, because removal and a refused insert
        // both return them there.
        RValue* cell = allocate();
        if (cell == nullptr) {
            // A failed allocation ends the copying; variables already copied stay and are still
            // re-bound below.
            break;
        }
        *cell = RValue_MakeUnset();
        CloneTarget target;
        target.cell = cell;
        walk.Clone(target, value, depth);
        // The old cell under this id goes back to the pool before the new one takes its place.
        // Destination variables whose ids the source lacks are kept.
        Variables_Remove(destination, id);
        if (!destination->variables->Insert(id, cell)) {
            // A refused cell belongs to no table, so it is emptied and returned here.
            RValue_Free(cell);
            RValuePool_Free(cell, nullptr);
        }
    }
    walk.EndCloning();
    // Filled in by hand and not freed: it only gives Fixup a starting point and holds no reference
    // of its own.
    RValue self = RValue_MakeUndefined();
    self.obj = destination;
    self.kind = KIND_OBJECT;
    walk.Fixup(&self, depth);
}

void Variables_CopyInto(KVObjectBase* destination, KVObjectBase* source)
{
    Variables_CloneInto(destination, source, VARIABLE_COPY_DEPTH, &RValuePool_Alloc);
}
