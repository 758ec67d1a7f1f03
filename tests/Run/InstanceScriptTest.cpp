// Byte code run by the interpreter creates, deactivates and destroys instances of the running room through the registered built-ins.
#include "Harness/DispatchTestSupport.h"

#include "Files/Builtins/InstanceBuiltins.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Run/EventDispatch.h"

#include <gtest/gtest.h>

namespace {

// The instance rows, once per process (the family registration is not run in this executable).
void RegisterInstanceRows()
{
    const BuiltinEntry rows[] = {
        {"instance_create_depth", &F_InstanceCreateDepth, 4},
        {"instance_deactivate_all", &F_InstanceDeactivateAll, 1},
        {"instance_destroy", &F_InstanceDestroy, -1},
        {"instance_number", &F_InstanceNumber, 1},
    };
    // A name that is already known is skipped, so calling this again in the same process, from
    // another test or a repeated run, does not add a row twice.
    for (const BuiltinEntry& row : rows) {
        int32_t id = -1;
        if (!Function_Find(row.name, &id)) {
            Function_Add(row.name, row.function, row.argumentCount);
        }
    }
}

class InstanceScriptTest : public DispatchTest {};

TEST_F(InstanceScriptTest, AStepEventCreatesDeactivatesAndDestroys)
{
    // The rows have to be in place first, since the byte code below calls the built-ins by name.
    RegisterInstanceRows();
    CObject* maker = AddObject(0, "obj_maker");
    AddObject(1, "obj_made");
    Object_LinkAll();
    // instance_create_depth(1, 1, 1, 1); instance_deactivate_all(true); instance_destroy();
    auto* event = new CEvent(0);
    // Each argument is pushed as an integer and converted to a variant, and each call's result is
    // dropped with popz. The same 1 serves for all four arguments of the create call, so the new
    // instance is of object 1 with x at 1. The 1 given to instance_deactivate_all is its notme
    // argument.
    event->code = DispatchTest_MakeCode(
        "push.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.i 1\nconv.i.v\n"
        "call.i instance_create_depth 4\npopz.v\n"
        "push.i 1\nconv.i.v\ncall.i instance_deactivate_all 1\npopz.v\n"
        "call.i instance_destroy 0\npopz.v\n"
        "exit.i\n");
    maker->AddEvent(EVENT_STEP, 0, event);
    CInstance* self = MakeInstance(0, 0, 0);
    // It shares object 1 with the instance the script makes, so the search below has to rule it
    // out by pointer.
    CInstance* bystander = MakeInstance(0, 0, 1);
    ASSERT_TRUE(PerformEventGuarded(self, self, EVENT_STEP, 0));
    EXPECT_TRUE(self->HasFlag(INSTANCE_FLAG_DESTROYED));
    EXPECT_FALSE(self->HasFlag(INSTANCE_FLAG_DEACTIVATED)) << "notme";
    EXPECT_TRUE(bystander->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    CInstance* made = nullptr;
    // The walk relies on a deactivated instance still being linked in the active list when the
    // event returns.
    for (CInstance* instance = m_room->activeInstances.first; instance != nullptr; instance = instance->next) {
        if (instance != bystander && instance->objectIndex == 1) {
            made = instance;
        }
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->x, 1.0f);
    EXPECT_TRUE(made->HasFlag(INSTANCE_FLAG_DEACTIVATED));
    // Creation had finished before the later deactivation call reached the new instance.
    EXPECT_TRUE(made->HasFlag(INSTANCE_FLAG_CREATE_DONE));
}

}  // namespace
