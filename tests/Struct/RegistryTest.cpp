// The object registry: growth, slot reuse and the occupancy bitset.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"

namespace {

// Registry tests use their own registry and plain, unregistered objects.
class RegistryTest : public testing::Test {
protected:
    // Starts with no capacity at all, so that the first Add already has to grow the registry.
    void SetUp() override { GCRegistry_Init(&m_registry, 0); }
    void TearDown() override
    {
        for (KVObjectBase* object : m_objects) {
            // The slot number belongs to m_registry and not to the process registry, so it is
            // cleared before the object is deleted.
            object->registrySlot = -1;
            delete object;
        }
        GCRegistry_Destroy(&m_registry);
    }

    KVObjectBase* Add()
    {
        // Constructing directly leaves the object unregistered, whereas KVObjectBase_Create would
        // put it into the process registry.
        auto* object = new KVObjectBase(0, KIND_UNSET);
        m_objects.push_back(object);
        EXPECT_GE(GCRegistry_Add(&m_registry, object), 0);
        return object;
    }

    GCRegistry m_registry{};
    std::vector<KVObjectBase*> m_objects;
};

TEST_F(RegistryTest, GrowsByHalfFromEmpty)
{
    std::vector<int32_t> capacities;
    for (int i = 0; i < 16; ++i) {
        int32_t before = m_registry.capacity;
        Add();
        if (m_registry.capacity != before) {
            capacities.push_back(m_registry.capacity);
        }
    }
    // The steps follow (capacity + 1) * 3 / 2 rounded down: 0 gives 1, 1 gives 3, 3 gives 6, 6
    // gives 10 and 10 gives 16.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 6, 10, 16}));
    EXPECT_EQ(m_registry.count, 16);
    for (int32_t slot = 0; slot < 16; ++slot) {
        EXPECT_TRUE(GCRegistry_IsOccupied(&m_registry, slot)) << slot;
        EXPECT_EQ(m_registry.objects[slot]->registrySlot, slot);
    }
}

TEST_F(RegistryTest, TheSlotFreedLastIsReusedFirst)
{
    for (int i = 0; i < 5; ++i) {
        Add();
    }
    ASSERT_EQ(m_registry.capacity, 6);  // slot 5 was never used
    KVObjectBase* second = m_objects[1];
    KVObjectBase* fourth = m_objects[3];
    GCRegistry_Release(&m_registry, fourth);
    GCRegistry_Release(&m_registry, second);
    EXPECT_EQ(second->registrySlot, -1);
    EXPECT_FALSE(GCRegistry_IsOccupied(&m_registry, 1));
    EXPECT_EQ(m_registry.count, 3);
    // The hint names the slot released last, which is where the next search begins.
    EXPECT_EQ(m_registry.searchHint, 1);

    // Slot 1 is taken from the hint, then the search moves on to the gap at 3 and the unused slot
    // 5. The registry does not grow while a slot is free.
    EXPECT_EQ(Add()->registrySlot, 1);
    EXPECT_EQ(Add()->registrySlot, 3);
    EXPECT_EQ(Add()->registrySlot, 5);
    EXPECT_EQ(m_registry.capacity, 6);
}

TEST_F(RegistryTest, ReleasingAnUnregisteredObjectChangesNothing)
{
    Add();
    KVObjectBase stranger(0, KIND_UNSET);
    GCRegistry_Release(&m_registry, &stranger);
    EXPECT_EQ(m_registry.count, 1);
}

TEST(ProcessRegistry, StartsWithRoomForManyObjects)
{
    // Creating an object first makes sure that the process registry has been set up, whichever
    // test runs first.
    KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    EXPECT_GE(g_GCRegistry.capacity, GC_REGISTRY_INITIAL_CAPACITY);
}

}  // namespace
