// Object definitions: instance lists, ancestry and the object table.
#include "Files/Object/CObject.h"

#include "Files/Code/Script.h"
#include "Platform/CHash.h"
#include "Platform/MemoryManager.h"

namespace {

// Buckets of the object table: games hold a few hundred definitions at most, so short chains.
constexpr int32_t kObjectTableBuckets = 512;

// Parent chains are short; a longer walk means a cycle in hostile data and ends the walk.
constexpr int32_t kAncestorLimit = 10000;

CHash<CObject>* g_ObjectTable = nullptr;

CHash<CObject>& Table()
{
    if (g_ObjectTable == nullptr) {
        g_ObjectTable = new CHash<CObject>(kObjectTableBuckets);
    }
    return *g_ObjectTable;
}

}  // namespace

void CObjectInstanceList::Append(CInstance* instance)
{
    auto* node = static_cast<CObjectInstanceNode*>(MEMORY_ALLOC(sizeof(CObjectInstanceNode)));
    if (node == nullptr) {
        return;
    }
    node->next = nullptr;
    node->previous = last;
    node->instance = instance;
    (last != nullptr ? last->next : first) = node;
    last = node;
    ++count;
}

bool CObjectInstanceList::Remove(CInstance* instance)
{
    for (CObjectInstanceNode* node = first; node != nullptr; node = node->next) {
        if (node->instance == instance) {
            (node->previous != nullptr ? node->previous->next : first) = node->next;
            (node->next != nullptr ? node->next->previous : last) = node->previous;
            MEMORY_FREE(node);
            --count;
            return true;
        }
    }
    return false;
}

void CObjectInstanceList::Clear()
{
    while (first != nullptr) {
        CObjectInstanceNode* next = first->next;
        MEMORY_FREE(first);
        first = next;
    }
    last = nullptr;
    count = 0;
}

CObject::CObject(int32_t index) : objectIndex(index) {}

CObject::~CObject()
{
    MEMORY_FREE(name);
    MEMORY_FREE(shapePoints);
    ownInstances.Clear();
    allInstances.Clear();
}

void CObject::SetName(const char* text)
{
    MEMORY_FREE(name);
    name = text != nullptr && text[0] != '\0' ? String_Duplicate(text) : nullptr;
}

void CObject::AddInstance(CInstance* instance)
{
    ownInstances.Append(instance);
    int32_t depthLeft = kAncestorLimit;
    for (CObject* definition = this; definition != nullptr && depthLeft-- > 0; definition = definition->parent) {
        definition->allInstances.Append(instance);
    }
}

void CObject::RemoveInstance(CInstance* instance)
{
    ownInstances.Remove(instance);
    int32_t depthLeft = kAncestorLimit;
    for (CObject* definition = this; definition != nullptr && depthLeft-- > 0; definition = definition->parent) {
        definition->allInstances.Remove(instance);
    }
}

bool CObject::IsDescendantOf(int32_t index) const
{
    int32_t depthLeft = kAncestorLimit;
    for (const CObject* definition = parent; definition != nullptr && depthLeft-- > 0; definition = definition->parent) {
        if (definition->objectIndex == index) {
            return true;
        }
    }
    return false;
}

void Object_Init()
{
    Object_Free();
    Table();
}

void Object_Free()
{
    if (g_ObjectTable == nullptr) {
        return;
    }
    g_ObjectTable->ForEach([](uint32_t, CObject* object) { delete object; });
    delete g_ObjectTable;
    g_ObjectTable = nullptr;
}

void Object_AddDefinition(CObject* object)
{
    if (object != nullptr) {
        Table().Insert(static_cast<uint32_t>(object->objectIndex), object);
    }
}

void Object_LinkParents()
{
    if (g_ObjectTable == nullptr) {
        return;
    }
    g_ObjectTable->ForEach([](uint32_t, CObject* object) {
        bool inRange = object->parentIndex >= 0 && object->parentIndex < OBJECT_INDEX_LIMIT;
        CObject* parent = inRange ? Object_Find(object->parentIndex) : nullptr;
        object->parent = parent != object ? parent : nullptr;
    });
}

CObject* Object_Find(int32_t index)
{
    return g_ObjectTable != nullptr && index >= 0 ? g_ObjectTable->Find(static_cast<uint32_t>(index)) : nullptr;
}

void Object_ForEach(void (*visit)(CObject* definition))
{
    if (g_ObjectTable != nullptr) {
        g_ObjectTable->ForEach([visit](uint32_t, CObject* object) { visit(object); });
    }
}

bool Object_Exists(int32_t index)
{
    return Object_Find(index) != nullptr;
}

const char* Object_GetName(int32_t index)
{
    CObject* object = Object_Find(index);
    return object != nullptr && object->name != nullptr ? object->name : "<undefined>";
}
