// Object definitions: instance lists, ancestry and the object table.
#include "Files/Object/CObject.h"

#include "Files/Code/Script.h"
#include "Files/Support/Support_Time.h"
#include "Platform/CHash.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Buckets of the object table: games hold a few hundred definitions at most, so short chains.
constexpr int32_t kObjectTableBuckets = 512;

// Made on demand, so a definition can be added before Object_Init has run. Object_Find does not
// come through here and simply finds nothing while there is no table.
CHash<CObject>& Table()
{
    if (g_Objects.table == nullptr) {
        g_Objects.table = new CHash<CObject>(kObjectTableBuckets);
    }
    return *g_Objects.table;
}

// True when candidate is definition or one of candidate's ancestors is. Parents are bound one at a
// time and never to a definition that would close a cycle, so the walk ends.
bool IsSelfOrAncestor(const CObject* candidate, const CObject* definition)
{
    for (const CObject* walk = candidate; walk != nullptr; walk = walk->parent) {
        if (walk == definition) {
            return true;
        }
    }
    return false;
}

void BindParent(CObject* object)
{
    const bool inRange = object->parentIndex >= 0 && object->parentIndex < OBJECT_INDEX_LIMIT;
    // An index of -1, or one of 100000 and up, names no parent and ends here without a message.
    CObject* parent = inRange ? Object_Find(object->parentIndex) : nullptr;
    if (parent == nullptr) {
        return;
    }
    // A hostile file can make a definition its own ancestor; every ancestor walk would then run
    // for ever, so the link that closes the cycle is refused.
    if (IsSelfOrAncestor(parent, object)) {
        // If 3 names 5 as parent and 5 names 3, whichever is visited first gets its parent and the
        // other is refused. A definition naming itself is refused too, as the walk matches on its
        // first step.
        ErrorConsole->Output("Object %d: parent %d would make it its own ancestor; it keeps no parent\n",
                             object->objectIndex, object->parentIndex);
        return;
    }
    // Both directions are set together: ancestor walks follow parent, while the collision steps
    // descend through children.
    object->parent = parent;
    parent->children.Insert(object->objectIndex, object);
}

}  // namespace

ObjectState g_Objects;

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
    // The tail moves only after both links have used the old one. In an empty list last is null,
    // so the node becomes first as well.
    last = node;
    ++count;
}

// Searches from the head and drops one node per call, so an instance appended twice needs two
// calls. At either end of the list the missing neighbour is replaced by first or last itself;
// removing the only node leaves both null.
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
        // Read before the node is freed, as its link goes with it. The instances themselves are
        // not touched.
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
    // Only ownEvents is deleted, as the events map may also hold records of ancestors that they
    // delete themselves. Descendants may in turn still point at the records freed here, so their
    // handlers must not be run after this.
    for (CEvent* event : ownEvents) {
        delete event;
    }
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

void CObject::TakeName(char* text)
{
    MEMORY_FREE(name);
    name = text;
}

void CObject::AddEvent(int32_t type, int32_t subtype, CEvent* event)
{
    const EventKey key = Event_MakeKey(type, subtype);
    CEvent** old = events.Find(key);
    if (old != nullptr && *old != event) {
        // A second record under the same key replaces the first, which nothing else holds yet.
        auto owned = std::find(ownEvents.begin(), ownEvents.end(), *old);
        // A record not found in ownEvents belongs to another definition; it loses its place in
        // this map but is not deleted.
        if (owned != ownEvents.end()) {
            delete *owned;
            ownEvents.erase(owned);
        }
    }
    events.Insert(key, event);
    // The same record may be entered under several keys, yet it must be listed once, or the
    // destructor would delete it twice.
    if (std::find(ownEvents.begin(), ownEvents.end(), event) == ownEvents.end()) {
        ownEvents.push_back(event);
    }
}

void CObject::InheritEvents()
{
    // Walking from the nearest ancestor up lets the closest handler win: once the parent's handler
    // is entered, the grandparent's under the same key is passed over. It makes no difference
    // whether an ancestor has already inherited, since its map then holds the same nearest
    // handlers.
    for (CObject* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
        for (auto& entry : ancestor->events) {
            if (!events.Contains(entry.key)) {
                events.Insert(entry.key, entry.value);
            }
        }
    }
}

void CObject::LinkCollisionEvents()
{
    // Linking a child links its parent first, so the visit over the whole table can reach a
    // definition that is already done.
    if ((flags & OBJECT_FLAG_EVENTS_LINKED) != 0) {
        return;
    }
    if (parent != nullptr) {
        parent->LinkCollisionEvents();
    }
    // Gathered first: the extension below inserts into the map being read.
    std::vector<std::pair<CEvent*, const CObject*>> extended;
    for (auto& entry : events) {
        if (EventKey_Type(entry.key) != EVENT_COLLISION) {
            continue;
        }
        const CObject* target = Object_Find(EventKey_Subtype(entry.key));
        // A target without children has no descendants to extend to.
        if (target != nullptr && target->children.GetCount() > 0) {
            extended.emplace_back(entry.value, target);
        }
    }
    // This must come before taking the parent's events. Say 7 is a child of 3 and 3 a child of 1,
    // the parent handles 1, and this definition handles 3. The parent's handler was extended to 3
    // and 7, but here 7 gets this definition's handler for 3. In the other order, the parent's
    // handler would already hold key 7.
    for (const auto& [event, target] : extended) {
        AddCollisionEventForDescendants(event, target);
    }
    // InheritEvents ran before any extension, so the keys the parent gained from its own linking
    // are picked up here.
    if (parent != nullptr) {
        for (auto& entry : parent->events) {
            if (EventKey_Type(entry.key) == EVENT_COLLISION && Object_Exists(EventKey_Subtype(entry.key)) &&
                !events.Contains(entry.key)) {
                events.Insert(entry.key, entry.value);
            }
        }
    }
    flags |= OBJECT_FLAG_EVENTS_LINKED;
}

void CObject::AddCollisionEventForDescendants(CEvent* event, const CObject* target)
{
    // Stopping at existing keys makes the order of the gathered targets irrelevant: with handlers
    // for 1 and its child 3, the walk from 1 never enters the subtree of 3. Only this definition's
    // events grow, so the children being read stay unchanged.
    for (auto& child : const_cast<CObject*>(target)->children) {
        const EventKey key = Event_MakeKey(EVENT_COLLISION, child.key);
        // An event written for the child itself (or one of its nearer ancestors) wins, with its subtree.
        if (events.Contains(key)) {
            continue;
        }
        events.Insert(key, event);
        AddCollisionEventForDescendants(event, child.value);
    }
}

void CObject::MarkCollisionTracked()
{
    // A definition already tracked has had its subtree walked, so repeated calls end at once.
    if ((flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED)) != 0) {
        return;
    }
    flags |= OBJECT_FLAG_COLLISION_TRACKED;
    for (auto& child : children) {
        child.value->MarkCollisionTracked();
    }
}

void CObject::AddInstance(CInstance* instance)
{
    ownInstances.Append(instance);
    // For an instance of C, with parent B and grandparent A, the lists of all instances of C, B
    // and A each gain a node, while only C gains one in ownInstances.
    for (CObject* definition = this; definition != nullptr; definition = definition->parent) {
        definition->allInstances.Append(instance);
    }
}

void CObject::RemoveInstance(CInstance* instance)
{
    ownInstances.Remove(instance);
    // Follows the parent links as they are now, so they must be the same as when the instance was
    // added; otherwise a former ancestor would keep its node.
    for (CObject* definition = this; definition != nullptr; definition = definition->parent) {
        definition->allInstances.Remove(instance);
    }
}

bool CObject::IsDescendantOf(int32_t index) const
{
    for (const CObject* definition = parent; definition != nullptr; definition = definition->parent) {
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
    if (g_Objects.table != nullptr) {
        // The internal definition is deleted and taken out first, so the visit below does not
        // delete it a second time. Where there is none, Find may return null, which delete
        // accepts.
        delete g_Objects.table->Find(static_cast<uint32_t>(g_Objects.internalIndex));
        g_Objects.table->Remove(static_cast<uint32_t>(g_Objects.internalIndex));
        // The order of deletion does not matter, as a definition's destructor reads neither its
        // parent nor its children.
        g_Objects.table->ForEach([](uint32_t, CObject* object) { delete object; });
        delete g_Objects.table;
    }
    // Also nulls the table pointer, so later lookups find nothing instead of reading freed memory.
    g_Objects = ObjectState{};
}

CHash<CObject>* Object_GetTable()
{
    return g_Objects.table;
}

void Object_AddDefinition(CObject* object)
{
    if (object != nullptr) {
        Table().Insert(static_cast<uint32_t>(object->objectIndex), object);
        // Definitions made outside the loader (tests, engine objects) are counted like loaded ones.
        if (object->objectIndex >= g_Objects.count) {
            // Adding index 12 while the count is 10 makes it 13; the unused indices between are
            // counted as slots too.
            g_Objects.count = object->objectIndex + 1;
        }
    }
}

void Object_LinkParents()
{
    // All links are cleared before any is bound. In a single pass, resetting a parent after its
    // child was bound would lose that child, and the cycle check could follow old links.
    Object_ForEach([](CObject* object) {
        object->parent = nullptr;
        object->children.Reset();
    });
    Object_ForEach(&BindParent);
}

void Object_LinkAll()
{
    Object_LinkParents();
    const int64_t start = Time_GetMicroseconds();
    // Needs the parents bound, and must finish for every definition before the collision step,
    // which extends inherited collision handlers as well as written ones.
    Object_ForEach([](CObject* object) { object->InheritEvents(); });
    Object_ForEach([](CObject* object) { object->LinkCollisionEvents(); });
    DebugConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Time_GetMicroseconds() - start));
}

void Object_AddInternal(int32_t count)
{
    auto* internal = new CObject(count);
    char name[64];
    std::snprintf(name, sizeof(name), "%s%d", OBJECT_INTERNAL_NAME_PREFIX, count);
    internal->SetName(name);
    Object_AddDefinition(internal);
    g_Objects.internalIndex = count;
    // Object_AddDefinition only ever raises the count, so this sets it exactly: for count 10 the
    // internal definition sits at index 10 and the count is 11, even if it stood higher before.
    g_Objects.count = count + 1;
}

bool Object_Prepare()
{
    return true;
}

bool Object_Exists(int32_t index)
{
    return Object_Find(index) != nullptr;
}

const char* Object_GetName(int32_t index)
{
    CObject* object = Object_Find(index);
    // The text still belongs to the definition and goes when it is renamed or deleted.
    return object != nullptr && object->name != nullptr ? object->name : "<undefined>";
}

int32_t Object_FindByName(const char* name)
{
    int32_t found = -1;
    if (name != nullptr) {
        Object_ForEach([&](CObject* object) {
            // The visit cannot be stopped early, so the test on found keeps later matches from
            // replacing the first.
            if (found < 0 && object->name != nullptr && std::strcmp(object->name, name) == 0) {
                found = object->objectIndex;
            }
        });
    }
    return found;
}

void Object_GetIds(std::vector<int32_t>& ids)
{
    const size_t prefixLength = std::strlen(OBJECT_INTERNAL_NAME_PREFIX);
    Object_ForEach([&](CObject* object) {
        // Any name that begins with the prefix is left out, whatever follows it. The ids already
        // in the vector are kept.
        if (object->name != nullptr && std::strncmp(object->name, OBJECT_INTERNAL_NAME_PREFIX, prefixLength) != 0) {
            ids.push_back(object->objectIndex);
        }
    });
}

int32_t Object_GetCount()
{
    return g_Objects.count;
}

void Object_SetCount(int32_t count)
{
    g_Objects.count = count;
}

int32_t Object_GetInternalIndex()
{
    return g_Objects.internalIndex;
}

bool Object_HasManagedObject()
{
    return g_Objects.hasManagedObject;
}

void Object_SetHasManagedObject(bool managed)
{
    g_Objects.hasManagedObject = managed;
}
