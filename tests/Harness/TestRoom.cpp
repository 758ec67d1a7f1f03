// The shared room fixture.
#include "Harness/TestRoom.h"

#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"

#include <algorithm>

// Sets up and tears down the global state a room test runs on; Close undoes Open and deletes the
// instances that Own recorded.
CRoom* TestRoom::Open()
{
    Object_Init();
    Run_ClearDeferredLists();
    m_room = new CRoom();
    Run_SetCurrentRoom(m_room);
    return m_room;
}

void TestRoom::Close()
{
    for (CInstance* instance : m_instances) {
        InstanceIdTable_RemoveInstance(instance);
        delete instance;
    }
    m_instances.clear();
    // Cleared before the delete, so the current room never points at freed memory.
    Run_SetCurrentRoom(nullptr);
    delete m_room;
    m_room = nullptr;
    Run_ClearDeferredLists();
    CollisionTree_ResetState();
    Object_Free();
}

void TestRoom::Own(CInstance* instance)
{
    m_instances.push_back(instance);
}

void TestRoom::Disown(CInstance* instance)
{
    // Takes out every occurrence; an instance not in the list changes nothing.
    m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), instance), m_instances.end());
}
