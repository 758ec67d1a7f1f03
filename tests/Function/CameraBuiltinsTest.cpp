// The camera and view built-ins: their rows, every message, unknown ids, matrices, hooks, targets and the view slots.
#include "BuiltinCall.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Builtins/CameraBuiltins.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/ScriptReference.h"
#include "Files/Room/CRoom.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TestRoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using builtin_test::Array;
using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Calls the camera and view built-ins by name and checks them from both sides: through their
// getters, and directly in the camera objects and room views they change. The registry and the
// camera manager are global, so the fixture empties both around each test and registers only the
// camera family. Script errors are captured for the whole test, and tests that look for one
// message clear the capture before the call. The view built-ins also need a current room, which
// the last test opens itself.
double Real(const Value& v)
{
    return RValue_ToReal(&v.value);
}

// A value that is not an array gives an empty list, so code that indexes the result has to check
// its size first.
std::vector<double> Doubles(const Value& array)
{
    std::vector<double> out;
    if (array.value.Kind() == KIND_ARRAY && array.value.arr != nullptr) {
        for (int32_t i = 0; i < array.value.arr->length; ++i) {
            out.push_back(RValue_ToReal(&array.value.arr->elements[i]));
        }
    }
    return out;
}

// The numbers count up from the given value: Numbers(16, 1) holds 1 to 16, which lets a test tell
// the entries apart.
Value Numbers(size_t count, double value)
{
    Value v;
    RValue_SetNewArray(&v.value, nullptr);
    for (size_t i = 0; i < count; ++i) {
        const RValue n = RValue_MakeReal(value + static_cast<double>(i));
        RValue_SetIndexed(&v.value, &n, nullptr, static_cast<int32_t>(i));
    }
    return v;
}

class CameraBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Freed before registering, so rows left by another test cannot shift or double the ones
        // added here.
        Function_FreeAll();
        Camera_RegisterFunctions();
        Camera_ResetManager();
    }
    void TearDown() override
    {
        Camera_ResetManager();
        Function_FreeAll();
    }

    Value Call(const char* name, const std::vector<Value>& args = {}) { return CallBuiltin(name, args); }
    int32_t Create() { return static_cast<int32_t>(Real(Call("camera_create"))); }
    // Gives the camera object itself, for state to be checked or changed without going through a
    // built-in.
    CCamera* Camera(int32_t id) { return g_CameraManager.GetCamera(id); }

    ScriptErrorCapture m_errors;
};

TEST_F(CameraBuiltinsTest, TheFamilyRegistersItsRowsFirstAndAgainAfterTheRegistryIsFreed)
{
    const std::span<const BuiltinEntry> table = Camera_FunctionTable();
    // Rows 0 to 33 are the camera built-ins and rows 34 to 47 the view built-ins, so the names at
    // both ends of each group fix the split.
    ASSERT_EQ(table.size(), 48u);
    EXPECT_STREQ(table[0].name, "camera_create");
    EXPECT_STREQ(table[33].name, "camera_get_view_target");
    EXPECT_STREQ(table[34].name, "view_get_camera");
    EXPECT_STREQ(table[47].name, "view_set_surface_id");
    // The second pass shows that start-up registration works again once the registry has been
    // emptied, with nothing remembered from the first.
    for (int pass = 0; pass < 2; ++pass) {
        Function_FreeAll();
        InitTDLFunctions();
        for (size_t i = 0; i < table.size(); ++i) {
            int32_t id = -1;
            ASSERT_TRUE(Function_Find(table[i].name, &id)) << table[i].name;
            // A row's place in the table is its function index, so adding or moving a row changes
            // the index of those behind it.
            EXPECT_EQ(id, static_cast<int32_t>(i)) << "ahead of every family: " << table[i].name;
            EXPECT_EQ(Function_GetRecord(id)->argumentCount, table[i].argumentCount) << table[i].name;
        }
    }
}

TEST_F(CameraBuiltinsTest, EveryMessageOfTheFamily)
{
    const int32_t a = Create();
    // A second existing camera is needed to reach the "are the same" message: with an unknown id
    // on both sides, a "doesn't exist" message would be expected instead.
    const int32_t b = Create();
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* message;
    };
    // The copy takes the destination first and the source second, which the two rows with id 99
    // tell apart. The matrix rows try 15 and 17 entries, one on each side of the 16 required.
    const Case cases[] = {
        {"camera_create", {Num(1)}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {Num(0), Num(0), Num(10)}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_destroy", {}, "camera_destroy() - wrong number of arguments"},
        {"camera_apply", {Num(a), Num(1)}, "camera_apply() - wrong number of arguments"},
        {"camera_set_view_pos", {Num(a), Num(1)}, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_get_view_x", {}, "camera_get_view_x() - wrong number of arguments"},
        {"camera_set_default", {}, "camera_set_default() - wrong number of arguments"},
        {"view_set_camera", {Num(0)}, "view_set_camera() - wrong number of arguments"},
        {"camera_copy_transforms", {Num(99), Num(a)}, "camera_copy_transforms() - camera to copy to doesn't exist"},
        {"camera_copy_transforms", {Num(a), Num(99)}, "camera_copy_transforms() - camera to copy from doesn't exist"},
        {"camera_copy_transforms", {Num(b), Num(b)},
         "camera_copy_transforms() - source and destination cameras are the same"},
        {"camera_set_view_mat", {Num(a), Num(3)}, "camera_set_view_mat() - array invalid (has it been created properly?)"},
        {"camera_set_view_mat", {Num(a), Numbers(15, 0)}, "camera_set_view_mat() - must be 16 entries in array"},
        {"camera_set_proj_mat", {Num(a), Str("m")}, "camera_set_proj_mat() - array invalid (has it been created properly?)"},
        {"camera_set_proj_mat", {Num(a), Numbers(17, 0)}, "camera_set_proj_mat() - must be 16 entries in array"},
        {"camera_set_begin_script", {Num(a), Str("scr")}, "camera_set_begin_script :: invalid script reference"},
        {"camera_set_update_script", {Num(a), Array({})}, "camera_set_update_script :: invalid script reference"},
    };
    // Read before the refused calls, so that the check after the loop can show that they left
    // camera a as it was.
    const std::vector<double> before = Doubles(Call("camera_get_view_mat", {Num(a)}));
    for (const Case& c : cases) {
        m_errors.Clear();
        Call(c.name, c.args);
        EXPECT_EQ(m_errors.LastError(), c.message) << c.name;
    }
    EXPECT_EQ(Doubles(Call("camera_get_view_mat", {Num(a)})), before) << "refused matrices change nothing";
    // The refused script references must not have been stored: the begin script still reads as
    // unset.
    EXPECT_EQ(Real(Call("camera_get_begin_script", {Num(a)})), -1.0);
}

TEST_F(CameraBuiltinsTest, UnknownIdsAnswerMinusOneWithoutAnError)
{
    // Getters and actions are mixed on purpose: both kinds answer -1 for an id that no camera has.
    for (const char* name : {"camera_get_view_x", "camera_get_view_target", "camera_get_view_mat",
                             "camera_get_end_script", "camera_destroy", "camera_apply"}) {
        EXPECT_EQ(Real(Call(name, {Num(42)})), -1.0) << name;
    }
    EXPECT_EQ(Real(Call("camera_set_view_speed", {Num(-1), Num(1), Num(1)})), -1.0);
    EXPECT_TRUE(m_errors.Errors().empty());
    // The manager was reset and no existing camera applied, so there is no active camera to name.
    EXPECT_EQ(Real(Call("camera_get_active")), -1.0);
}

TEST_F(CameraBuiltinsTest, CreatingCopyingAndReadingBack)
{
    // The arguments are x, y, width, height, angle and target. The speeds and borders are left
    // out, so the lines below check their defaults of -1 and 0.
    const int32_t view = static_cast<int32_t>(Real(Call("camera_create_view", {Num(10), Num(20), Num(320), Num(240), Num(15), Num(3)})));
    EXPECT_EQ(Real(Call("camera_get_view_angle", {Num(view)})), 15.0);
    EXPECT_EQ(Real(Call("camera_get_view_speed_x", {Num(view)})), -1.0);
    EXPECT_EQ(Real(Call("camera_get_view_speed_y", {Num(view)})), -1.0);
    EXPECT_EQ(Real(Call("camera_get_view_border_y", {Num(view)})), 0.0);
    const Value target = Call("camera_get_view_target", {Num(view)});
    EXPECT_EQ(target.value.Kind(), KIND_REF);
    // A reference keeps its type tag in the upper 32 bits and its index in the lower ones. The
    // value is made unsigned before the shift so that no sign bits are drawn in.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(target.value.i64) >> 32), 0x4000001u);
    EXPECT_EQ(RValue_ToInt32(&target.value), 3);
    Call("camera_set_view_target", {Num(view), Num(-1)});
    // A target of -1 comes back as a plain number, so scripts can compare it without meeting a
    // reference.
    EXPECT_EQ(Call("camera_get_view_target", {Num(view)}).value.Kind(), KIND_NUMBER);

    const int32_t copy = Create();
    // The x and y values differ, so a copy that swapped them or took one for both would be
    // noticed.
    Call("camera_set_view_speed", {Num(view), Num(4), Num(5)});
    Call("camera_set_view_border", {Num(view), Num(6), Num(7)});
    Call("camera_copy_transforms", {Num(copy), Num(view)});
    EXPECT_EQ(Real(Call("camera_get_view_width", {Num(copy)})), 320.0);
    EXPECT_EQ(Real(Call("camera_get_view_speed_y", {Num(copy)})), 5.0);
    EXPECT_EQ(Real(Call("camera_get_view_border_x", {Num(copy)})), 6.0);
    // The source's target is already -1 here, as is the copy's.
    EXPECT_EQ(Camera(copy)->target, -1) << "the target is not copied";
    EXPECT_EQ(Doubles(Call("camera_get_view_mat", {Num(copy)})), Doubles(Call("camera_get_view_mat", {Num(view)})));

    Call("camera_apply", {Num(copy)});
    EXPECT_EQ(Real(Call("camera_get_active")), copy);
    // Destroying the active camera also clears the active id, so it cannot go on naming a camera
    // that is gone.
    Call("camera_destroy", {Num(copy)});
    EXPECT_EQ(Real(Call("camera_get_active")), -1.0);
}

TEST_F(CameraBuiltinsTest, MatricesAreRebuiltWhenMarkedAndTheProjectionComesBackFlipped)
{
    const int32_t id = Create();
    Call("camera_set_view_size", {Num(id), Num(200), Num(100)});
    Call("camera_set_view_speed", {Num(id), Num(3), Num(3)});
    // Setting the size only marks the matrices as out of date; the work is left to the rebuild.
    EXPECT_TRUE(Camera(id)->NeedsMatrixRebuild());
    // Clears the mark, so that the check after the next call shows what the speed alone does.
    Camera(id)->RebuildMatrices();
    Call("camera_set_view_speed", {Num(id), Num(4), Num(4)});
    EXPECT_FALSE(Camera(id)->NeedsMatrixRebuild()) << "a speed does not move the view";

    Call("camera_set_view_pos", {Num(id), Num(50), Num(60)});
    // The move marked the matrices again, and the getter has to rebuild them before it answers,
    // since the test does not do so itself.
    const std::vector<double> view = Doubles(Call("camera_get_view_mat", {Num(id)}));
    ASSERT_EQ(view.size(), 16u);
    // The centre is the corner plus half the size: 50 + 200 / 2 = 150 across and 60 + 100 / 2 =
    // 110 down. The view matrix moves the world by the negative of that.
    EXPECT_NEAR(view[12], -(50 + 100), 1e-3) << "the view matrix of the new centre";
    EXPECT_NEAR(view[13], -(60 + 50), 1e-3);
    const std::vector<double> projection = Doubles(Call("camera_get_proj_mat", {Num(id)}));
    // The getter returns entry 5, the vertical scale, with its sign turned, while entry 0 matches
    // the stored matrix.
    EXPECT_NEAR(projection[5], -Camera(id)->GetProjMat().m[5], 1e-9);
    EXPECT_NEAR(projection[0], Camera(id)->GetProjMat().m[0], 1e-9);

    Call("camera_set_proj_mat", {Num(id), Numbers(16, 1)});
    // The array counts from 1 to 16, so its last entry is 16. Setting a projection by hand also
    // ends the camera's 2D state.
    EXPECT_EQ(Camera(id)->GetProjMat().m[15], 16.0f);
    EXPECT_FALSE(Camera(id)->Is2D());
}

TEST_F(CameraBuiltinsTest, TheDefaultViewCameraChangesOnlyToACameraThatExists)
{
    const int32_t before = static_cast<int32_t>(Real(Call("camera_get_default")));
    EXPECT_EQ(before, Camera_GetDefaultViewId());
    // An unknown id is ignored and the default stays what it was.
    Call("camera_set_default", {Num(77)});
    EXPECT_EQ(Real(Call("camera_get_default")), before);
    const int32_t id = Create();
    Call("camera_set_default", {Num(id)});
    EXPECT_EQ(Real(Call("camera_get_default")), id);
    Call("camera_destroy", {Num(id)});
    // After its camera is destroyed the default is -1; it does not fall back to the earlier
    // default.
    EXPECT_EQ(Real(Call("camera_get_default")), -1.0);
}

TEST_F(CameraBuiltinsTest, ScriptReferenceAcceptsScriptsNumbersAndMethodsOnly)
{
    auto* method = new CScriptRef();
    KVObjectBase* plain = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue methodValue = RValue_MakeUndefined();
    RValue_SetObject(&methodValue, method);
    RValue structValue = RValue_MakeUndefined();
    RValue_SetObject(&structValue, plain);
    // Kept in a named value because the table below holds only a bare copy, which must not outlive
    // the string's owner.
    const Value text = Str("scr_move");
    struct Case {
        const char* what;
        RValue value;
        bool accepted;
    };
    // The kind of the value decides, and for objects and references what they stand for: a method
    // passes and a plain struct does not, and of two references with index 2 only the one with the
    // script tag passes.
    const Case cases[] = {
        {"number", RValue_MakeReal(3), true},
        {"int32", RValue_MakeInt32(3), true},
        {"int64", RValue_MakeInt64(3), true},
        {"bool", RValue_MakeBool(true), true},
        {"script reference", RValue_MakeRef(VM_SCRIPT_REF_TAG, 2), true},
        {"method", methodValue, true},
        {"struct", structValue, false},
        {"string", text.value, false},
        {"undefined", RValue_MakeUndefined(), false},
        {"null", RValue_MakeNull(), false},
        {"pointer", RValue_MakePtr(nullptr), false},
        {"sprite reference", RValue_MakeRef(0x1000001, 2), false},
    };
    for (const Case& c : cases) {
        m_errors.Clear();
        EXPECT_EQ(Script_CheckReference(c.value, "hook"), c.accepted) << c.what;
        // The text given to the check becomes the start of the message, and an accepted value must
        // leave no message at all.
        EXPECT_EQ(m_errors.LastError(), c.accepted ? "" : "hook :: invalid script reference") << c.what;
    }
    // The table rows take no references of their own, so each object is released once, and only
    // after the loop has used it.
    RValue_Free(&methodValue);
    RValue_Free(&structValue);
}

TEST_F(CameraBuiltinsTest, ViewRowsReadAndWriteTheCurrentRoomsViews)
{
    // Without a current room the getters answer fixed values, 0 for the camera and -1 for the
    // port, and the setter below has nothing to change but raises no error.
    EXPECT_EQ(Real(Call("view_get_camera", {Num(0)})), 0.0) << "no room";
    EXPECT_EQ(Real(Call("view_get_xport", {Num(0)})), -1.0);
    Call("view_set_xport", {Num(0), Num(5)});
    TestRoom testRoom;
    CRoom* room = testRoom.Open();
    Call("view_set_xport", {Num(2), Num(12.5)});
    EXPECT_EQ(room->views[2]->portX, 12) << "rounded, ties to even";
    Call("view_set_camera", {Num(3), Num(7)});
    // The view keeps the id as it was given, and the getter reads it back from the view.
    EXPECT_EQ(Real(Call("view_get_camera", {Num(3)})), 7.0);
    const int32_t camera = Create();
    Call("view_set_camera", {Num(3), Num(camera)});
    EXPECT_EQ(g_CameraManager.GetViewCamera(4), Camera(camera)) << "the lookup follows the view";
    Call("view_set_visible", {Num(1), Num(0.5)});
    EXPECT_EQ(Real(Call("view_get_visible", {Num(1)})), 0.0) << "0.5 rounds to 0: hidden";
    // 1.5 rounds to 2, yet the getter answers 1: any rounded value other than 0 counts as visible.
    Call("view_set_visible", {Num(1), Num(1.5)});
    EXPECT_EQ(Real(Call("view_get_visible", {Num(1)})), 1.0);
    Call("view_set_hport", {Num(9), Num(33)});
    EXPECT_EQ(room->views[0]->portHeight, 33) << "an index past 7 selects view 0";
    // The setter accepts a surface reference and the getter makes one again, so the id 6 survives
    // with its type.
    Call("view_set_surface_id", {Num(4), Value(RValue_MakeRef(kRefSurface, 6))});
    const Value surface = Call("view_get_surface_id", {Num(4)});
    EXPECT_EQ(surface.value.Kind(), KIND_REF);
    EXPECT_EQ(RValue_ToInt32(&surface.value), 6);
    EXPECT_TRUE(m_errors.Errors().empty()) << m_errors.LastError();
    // Closed here, before TearDown resets the camera manager and frees the registry.
    testRoom.Close();
}

}  // namespace
