// The 3D family without a device: its order, the matrix built-ins and stack, GPU states through getters and the state map, lights.
#include "BuiltinCall.h"

#include "Files/Builtins/Graphics3DFamily.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics_API/DirectX11/Lights.h"
#include "Files/Graphics_API/DirectX11/ScriptLights.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using builtin_test::Array;
using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Undef;
using builtin_test::Value;

// The script array gets exactly as many elements as the list has, so a test can hit the length
// checks of the matrix built-ins with 15, 16 or 17 entries.
Value Numbers(const std::vector<double>& values)
{
    Value v;
    RValue_SetNewArray(&v.value, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        const RValue n = RValue_MakeReal(values[i]);
        RValue_SetIndexed(&v.value, &n, nullptr, static_cast<int32_t>(i));
    }
    return v;
}

// Anything that is not an array, such as the undefined result of a failed call, comes back as an
// empty vector. A comparison with expected numbers then fails normally instead of following a null
// array pointer.
std::vector<double> Doubles(const Value& array)
{
    std::vector<double> out;
    if (array.value.Kind() != KIND_ARRAY || array.value.arr == nullptr) return out;
    for (int32_t i = 0; i < array.value.arr->length; ++i) out.push_back(RValue_ToReal(&array.value.arr->elements[i]));
    return out;
}

// The text of a number entry of CreateDsMap.
const char* const kNoText = nullptr;

// Sixteen elements, row after row, for points written as row vectors: x' = x*m[0] + y*m[4] +
// z*m[8] + w*m[12]. A translation therefore sits in elements 12 to 14, as Translation places it.
const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<double> Translation(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

double Real(const Value& v)
{
    return RValue_ToReal(&v.value);
}

// The function table, render states, lights, sprite culling and data structure store are shared by
// the whole process. Each test therefore starts from a reset, and tests may use absolute function
// indices and default state values without depending on which test ran before.
class ThreeDBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The table must be empty before the family registers, otherwise its entries would not
        // start at index 0 and the index checks would shift.
        Function_FreeAll();
        Function_3D_Init();
        g_RenderStateManager.ResetForTest();
        // The defaults go in after the reset. Several tests rely on them without setting them, for
        // example 16 as the anisotropy of each sampler stage.
        g_RenderStateManager.SetDefaults();
        ScriptLights_ResetForTest();
        g_SpriteCulling = 0;
        DS_ResetStoreForTests();
    }
    void TearDown() override
    {
        // The table is left empty, so a following test of another family does not find the 3D
        // functions already registered.
        Function_FreeAll();
        g_RenderStateManager.ResetForTest();
        ScriptLights_ResetForTest();
        DS_ResetStoreForTests();
    }

    Value Call(const char* name, const std::vector<Value>& args = {}) { return CallBuiltin(name, args); }
};

// The rows sample the edges of the groups: matrices start at 0, GPU states at 17, and lights run
// from 119 to 126, which makes 127 entries. A function inserted anywhere but at the end moves all
// later indices.
TEST_F(ThreeDBuiltinsTest, TheFamilyRegistersMatricesThenGpuStateThenLights)
{
    ASSERT_EQ(Function_Count(), 127);
    const char* name = nullptr;
    BuiltinFunction f = nullptr;
    int32_t count = 0;
    struct Row {
        int32_t index;
        const char* name;
        int32_t count;
    };
    // The number at the end of a row is the recorded argument count. matrix_get has -1 and accepts
    // one or two arguments, counting them itself. The recorded 4 of matrix_transform_vertex is not
    // its maximum, since other tests here pass it five and six arguments.
    for (const Row& r : {Row{0, "matrix_get", -1}, Row{10, "matrix_transform_vertex", 4}, Row{17, "gpu_get_blendenable", 0},
                         Row{60, "gpu_get_tex_max_aniso", 1}, Row{116, "gpu_set_state", 1}, Row{118, "draw_texture_flush", 0},
                         Row{119, "draw_light_define_direction", 5}, Row{126, "draw_get_lighting", 0}}) {
        ASSERT_TRUE(Function_Get(r.index, &name, &f, &count)) << r.name;
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(count, r.count) << r.name;
    }
    // Two names of one row share its function.
    int32_t a = -1, b = -1;
    ASSERT_TRUE(Function_Find("gpu_set_texfilter", &a));
    ASSERT_TRUE(Function_Find("gpu_set_tex_filter", &b));
    // Both spellings are entries of their own, placed next to each other, so an alias takes up an
    // index like any other function.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Function_GetRecord(a)->function, Function_GetRecord(b)->function);
}

TEST_F(ThreeDBuiltinsTest, TheStartUpRegistersTheFamilyBetweenInteractionAndDataStructures)
{
    // SetUp has registered only the 3D family; that table is dropped so that the full start-up
    // registration builds its own from empty.
    Function_FreeAll();
    ConsoleCapture console(&ReleaseConsole);
    InitTDLFunctions();
    int32_t interaction = -1, first = -1, last = -1, ds = -1;
    ASSERT_TRUE(Function_Find("keyboard_virtual_height", &interaction));
    ASSERT_TRUE(Function_Find("matrix_get", &first));
    ASSERT_TRUE(Function_Find("draw_get_lighting", &last));
    ASSERT_TRUE(Function_Find("ds_map_create", &ds));
    EXPECT_LT(interaction, first);
    // The family has 127 entries, so a distance of 126 between its first and last name proves that
    // nothing else was registered in between.
    EXPECT_EQ(last - first, 126);
    EXPECT_LT(last, ds);
}

// Arguments are position, rotation in degrees about x, y and z, then scale. Scale works on the
// rotated result: with 90 about z and an x scale of 2, m[4] becomes 2 while m[1] stays -1. Point
// (0,1,0) goes to (2,0,0), but (1,0,0) goes to (0,-1,0). Scaling first would give m[1] = -2.
TEST_F(ThreeDBuiltinsTest, MatrixBuildFollowsItsElementTable)
{
    struct Case {
        std::vector<double> args;
        std::vector<std::pair<int, double>> expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 90, 1, 1, 1}, {{0, 0}, {1, -1}, {4, 1}, {5, 0}, {10, 1}, {15, 1}}},
        {{0, 0, 0, 0, 0, 0, 2, 3, 4}, {{0, 2}, {5, 3}, {10, 4}, {1, 0}, {15, 1}}},
        {{0, 0, 0, 0, 0, 90, 2, 1, 1}, {{1, -1}, {4, 2}}},
        {{5, 6, 7, 90, 0, 0, 1, 1, 1}, {{5, 0}, {6, -1}, {9, 1}, {12, 5}, {13, 6}, {14, 7}}},
        {{0, 0, 0, 0, 90, 0, 1, 1, 1}, {{0, 0}, {2, 1}, {8, -1}}},
    };
    for (const Case& c : cases) {
        std::vector<Value> args;
        for (double d : c.args) args.push_back(Num(d));
        const std::vector<double> m = Doubles(Call("matrix_build", args));
        ASSERT_EQ(m.size(), 16u);
        // Only the listed elements are compared. The tolerance is needed because the cosine of 90
        // degrees, computed from a rounded radian value, is not exactly zero.
        for (const auto& [i, v] : c.expected) EXPECT_NEAR(m[i], v, 1e-6) << "element " << i;
    }
}

TEST_F(ThreeDBuiltinsTest, BuildersAndProductsMatchTheRoutines)
{
    // The two surplus arguments are deliberate: the identity builder ignores whatever it is given.
    EXPECT_EQ(Doubles(Call("matrix_build_identity", {Num(1), Num(2)})), kIdentity);
    // An eye at the origin that looks along +z with +y up already matches the axes, so the view
    // matrix has nothing to change. Looking along +z as the identity also fixes the handedness.
    EXPECT_EQ(Doubles(Call("matrix_build_lookat", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(1), Num(0), Num(1), Num(0)})),
              kIdentity);
    // A size of zero makes the orthographic builder return the identity, whereas the perspective
    // builder reports an error for the same input.
    const std::vector<double> ortho = Doubles(Call("matrix_build_projection_ortho", {Num(0), Num(10), Num(1), Num(5)}));
    EXPECT_EQ(ortho, kIdentity);
    // Near = far reaches the identity fallback through the perspective built-ins too.
    EXPECT_EQ(Doubles(Call("matrix_build_projection_perspective", {Num(4), Num(3), Num(5), Num(5)})), kIdentity);
    EXPECT_EQ(Doubles(Call("matrix_build_projection_perspective_fov", {Num(60), Num(1), Num(5), Num(5)})), kIdentity);
    // With a 90 degree angle, m[5] = 1/tan(45) = 1 and m[0] = 1/2 for the aspect of 2. Near 1 and
    // far 11 give m[10] = 11/10 = 1.1 and m[14] = -1.1. Since m[11] is 1, w becomes z: z = 1 maps
    // to 0 and z = 11 to (12.1 - 1.1)/11 = 1.
    const std::vector<double> fov = Doubles(Call("matrix_build_projection_perspective_fov", {Num(90), Num(2), Num(1), Num(11)}));
    EXPECT_NEAR(fov[0], 0.5, 1e-6);
    EXPECT_NEAR(fov[5], 1.0, 1e-6);
    EXPECT_NEAR(fov[10], 1.1, 1e-6);
    EXPECT_EQ(fov[11], 1);
    EXPECT_NEAR(fov[14], -1.1, 1e-6);
    EXPECT_EQ(fov[15], 0);
    // A applies first: a point translated by A then scaled by B.
    const Value a = Numbers(Translation(1, 0, 0));
    const Value b = Numbers({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    const std::vector<double> ab = Doubles(Call("matrix_multiply", {a, b}));
    // The order shows in this element: A moves the origin to x = 1 and B doubles it to 2. With B
    // first, the translation would stay 1.
    EXPECT_EQ(ab[12], 2);
    EXPECT_EQ(ab[0], 2);
    // Round trip of the inverse; singular matrices give undefined.
    const Value m = Call("matrix_build", {Num(3), Num(-4), Num(5), Num(10), Num(20), Num(30), Num(2), Num(3), Num(4)});
    const Value inverse = Call("matrix_inverse", {m});
    const std::vector<double> product = Doubles(Call("matrix_multiply", {m, inverse}));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], kIdentity[i], 1e-5) << i;
    EXPECT_EQ(Doubles(Call("matrix_inverse", {Numbers(kIdentity)})), kIdentity);
    EXPECT_EQ(Call("matrix_inverse", {Numbers(std::vector<double>(16, 0.0))}).value.Kind(), KIND_UNDEFINED);
    Value untouched = Numbers(std::vector<double>(16, 7.0));
    // A singular matrix must leave a given result array as it was; the sevens would show even a
    // partial write.
    Call("matrix_inverse", {Numbers(std::vector<double>(16, 0.0)), untouched});
    EXPECT_EQ(Doubles(untouched), std::vector<double>(16, 7.0));
}

// Passing a result array changes how the answer arrives: the numbers go into that array and the
// call itself returns undefined. The copy of the Value in the argument list refers to the same
// script array, which is why the test can read the result from its own variable.
TEST_F(ThreeDBuiltinsTest, ResultArraysAreWrittenInPlaceAndOnlyWhenTheyFit)
{
    Value target = Numbers(std::vector<double>(16, 9.0));
    const Value result = Call("matrix_build", {Num(1), Num(2), Num(3), Num(0), Num(0), Num(0), Num(1), Num(1), Num(1), target});
    EXPECT_EQ(result.value.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Doubles(target), Translation(1, 2, 3));
    ScriptErrorCapture errors;
    // One element short is enough to be refused, and the length is checked before anything is
    // written, so all fifteen nines survive.
    Value short15 = Numbers(std::vector<double>(15, 9.0));
    Call("matrix_build", {Num(1), Num(2), Num(3), Num(0), Num(0), Num(0), Num(1), Num(1), Num(1), short15});
    EXPECT_EQ(errors.LastError(), "matrix_build::Illegal result matrix, expecting an array with 16 elements");
    EXPECT_EQ(Doubles(short15), std::vector<double>(15, 9.0));
    Value vertex = Numbers({0, 0, 0, 0});
    // The result array for a vertex needs four elements, not sixteen. Point (1,2,3) with w = 1
    // moves by (5,6,7) to (6,8,10), and w is stored last.
    Call("matrix_transform_vertex", {Numbers(Translation(5, 6, 7)), Num(1), Num(2), Num(3), Num(1), vertex});
    EXPECT_EQ(Doubles(vertex), (std::vector<double>{6, 8, 10, 1}));
}

// Messages are compared as whole strings because their form is not uniform: some start with the
// function name and "::", some with ":" or "()", and some have no name at all. A common helper
// that unified them would change what scripts see.
TEST_F(ThreeDBuiltinsTest, EveryMatrixFaultHasItsMessageAndSetsNothing)
{
    const Value m16 = Numbers(kIdentity);
    const Value m15 = Numbers(std::vector<double>(15, 0.0));
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* message;
    };
    const std::vector<Value> eight(8, Num(0));
    // Nine valid numbers come first so that the argument count of ten is accepted and the call
    // gets as far as checking the result array.
    std::vector<Value> nineWithBad(9, Num(1));
    nineWithBad.push_back(m15);
    const Case cases[] = {
        {"matrix_get", {}, "matrix_get::Illegal argument count expected 1 or 2 got 0"},
        {"matrix_get", {Num(3)}, "Illegal matrix type"},
        {"matrix_get", {Num(-1)}, "Illegal matrix type"},
        {"matrix_get", {Num(0), m15}, "matrix_get::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_set", {Num(0)}, "matrix_set::Illegal argument count expected 2 got 1"},
        {"matrix_set", {Num(5), m16}, "Illegal matrix type"},
        {"matrix_set", {Num(0), Num(1)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {Num(0), m15}, "Illegal matrix"},
        {"matrix_build", eight, "matrix_build::Illegal argument count expected 9 or 10 got 8"},
        {"matrix_build_lookat", eight, "matrix_build_lookat::Illegal argument count expected 9 or 10 got 8"},
        {"matrix_build_lookat", nineWithBad,
         "matrix_build_lookat::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_projection_ortho", {Num(1)}, "matrix_build_projection_ortho::Illegal argument count expected 4 or 5 got 1"},
        {"matrix_build_projection_ortho", {Num(1), Num(1), Num(1), Num(2), m15},
         "matrix_build_projection_ortho::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_build_projection_perspective", {Num(0), Num(1), Num(1), Num(2)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective", {Num(1)},
         "matrix_build_projection_perspective::Illegal argument count expected 4 or 5 got 1"},
        {"matrix_build_projection_perspective_fov", {Num(60), Num(0), Num(1), Num(2)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_build_projection_perspective_fov", {Num(60), Num(1), Num(1), Num(2), m15},
         "matrix_build_projection_perspective_fov::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_multiply", {m16}, "Illegal argument count expected 2 or 3 got 1"},
        {"matrix_multiply", {m16, Num(1)}, "Illegal argument type expected array"},
        {"matrix_multiply", {m16, m15}, "Illegal matrix expected array with 16 elements"},
        {"matrix_multiply", {m16, m16, m15}, "matrix_multiply::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_inverse", {}, "matrix_inverse: Illegal argument count expected 1 got 0"},
        {"matrix_inverse", {Num(1)}, "matrix_inverse: Illegal argument type expected array"},
        {"matrix_inverse", {m15}, "matrix_inverse: Illegal matrix expected array with 16 elements"},
        {"matrix_inverse", {m16, m15}, "matrix_inverse::Illegal result matrix, expecting an array with 16 elements"},
        {"matrix_transform_vertex", {Num(1), Num(1), Num(1), Num(1)}, "Illegal argument type"},
        {"matrix_transform_vertex", {m15, Num(1), Num(1), Num(1)}, "Illegal matrix"},
        {"matrix_transform_vertex", {m16, Num(1), Num(1), Num(1), Num(1), Numbers({0, 0, 0})},
         "matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements"},
        {"matrix_stack_push", {Num(1)}, "matrix_stack_push() - argument must be matrix"},
        {"matrix_stack_push", {m15}, "matrix_stack_push() - matrix not valid"},
        {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {Num(2)}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {m15}, "matrix_stack_set() - Illegal matrix"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row keeps a message of the previous row from passing as this
        // one's when a call reports nothing.
        ScriptErrorCapture errors;
        const Value result = Call(c.name, c.args);
        EXPECT_EQ(errors.LastError(), c.message) << c.name;
        EXPECT_EQ(result.value.Kind(), KIND_UNDEFINED) << c.name;
    }
    // The refused pushes and sets of the table ran on the same stack, so an identity on top shows
    // that none of them altered it.
    EXPECT_EQ(Doubles(Call("matrix_stack_top")), kIdentity);
}

// The argument count picks the result's shape: four arguments give three components, five or six
// give four. Without w the translation still applies, as if w were 1.
TEST_F(ThreeDBuiltinsTest, TransformVertexTakesWOnlyWhenGiven)
{
    const Value t = Numbers(Translation(10, 20, 30));
    EXPECT_EQ(Doubles(Call("matrix_transform_vertex", {Numbers(kIdentity), Num(1), Num(2), Num(3)})),
              (std::vector<double>{1, 2, 3}));
    // An undefined fifth argument still counts as given, so the result has four components, and w
    // takes the value 1.
    EXPECT_EQ(Doubles(Call("matrix_transform_vertex", {Numbers(kIdentity), Num(1), Num(2), Num(3), Undef()})),
              (std::vector<double>{1, 2, 3, 1}));
    // With w = 0 the translation row is multiplied by zero, so the vector is treated as a
    // direction and stays (1,2,3).
    EXPECT_EQ(Doubles(Call("matrix_transform_vertex", {t, Num(1), Num(2), Num(3), Num(0)})),
              (std::vector<double>{1, 2, 3, 0}));
    EXPECT_EQ(Doubles(Call("matrix_transform_vertex", {t, Num(1), Num(2), Num(3)})), (std::vector<double>{11, 22, 33}));
    // Six arguments without a result array give a new array; other counts compute nothing.
    EXPECT_EQ(Doubles(Call("matrix_transform_vertex", {t, Num(1), Num(2), Num(3), Num(1), Num(0)})),
              (std::vector<double>{11, 22, 33, 1}));
    EXPECT_EQ(Call("matrix_transform_vertex", {t, Num(1), Num(2)}).value.Kind(), KIND_UNDEFINED);
    // More than 16 elements: the first 16 are the matrix.
    std::vector<double> longer = Translation(1, 1, 1);
    longer.push_back(99);
    EXPECT_EQ(Doubles(Call("matrix_transform_vertex", {Numbers(longer), Num(0), Num(0), Num(0)})),
              (std::vector<double>{1, 1, 1}));
}

// A push stores new x current, so each entry already holds the full product down to the bottom and
// reading the top needs no further multiplication. Slot 0 is the base; fifty pushes fit above it.
TEST_F(ThreeDBuiltinsTest, TheStackHoldsFiftyPushesAndComposesChildBeforeParent)
{
    EXPECT_EQ(Real(Call("matrix_stack_is_empty")), 1);
    const Value a = Numbers(Translation(1, 0, 0));
    // This matrix turns x into y. B x A keeps the translation at (1,0,0); the opposite order would
    // rotate it to (0,1,0), so the comparison can tell the two apart.
    const Value b = Numbers({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    Call("matrix_stack_push", {a});
    Call("matrix_stack_push", {b});
    // B x A: the rotation applies first, then A's translation.
    EXPECT_EQ(Doubles(Call("matrix_stack_top")), Doubles(Call("matrix_multiply", {b, a})));
    EXPECT_EQ(Real(Call("matrix_stack_is_empty")), 0);
    Call("matrix_stack_clear");
    for (int i = 0; i < 50; ++i) Call("matrix_stack_push", {Numbers(Translation(1, 0, 0))});
    {
        ScriptErrorCapture errors;
        // The push has no argument, which shows that a full stack is reported for the plain
        // copying form as well.
        Call("matrix_stack_push");
        EXPECT_EQ(errors.LastError(), "matrix_stack_push() - stack is full");
    }
    // Fifty translations by 1 add up to x = 50, and the refused push has not disturbed the top.
    EXPECT_EQ(Doubles(Call("matrix_stack_top")), Translation(50, 0, 0));
    for (int i = 0; i < 50; ++i) Call("matrix_stack_pop");
    EXPECT_EQ(Real(Call("matrix_stack_is_empty")), 1);
    // A pop at the bottom resets slot 0, even after it was replaced.
    Call("matrix_stack_set", {a});
    EXPECT_EQ(Doubles(Call("matrix_stack_top")), Translation(1, 0, 0));
    Call("matrix_stack_pop");
    EXPECT_EQ(Real(Call("matrix_stack_is_empty")), 1);
    EXPECT_EQ(Doubles(Call("matrix_stack_top")), kIdentity);
    // A plain push copies the slot below.
    Call("matrix_stack_set", {a});
    Call("matrix_stack_push");
    // This pop returns from slot 1 to slot 0 and keeps the matrix set there. Only a pop made while
    // already at slot 0 resets it to the identity.
    Call("matrix_stack_pop");
    EXPECT_EQ(Doubles(Call("matrix_stack_top")), Translation(1, 0, 0));
}

// Rows run in order on one state manager with no reset between them, so a row can depend on
// earlier ones, and the checks after the loop read what the loop left behind.
TEST_F(ThreeDBuiltinsTest, SettersStoreWhatTheGettersReadBack)
{
    struct Case {
        const char* setter;
        std::vector<double> args;
        const char* getter;
        double expected;
    };
    // Several rows pin down conversions: 5 for the depth test reads back as 1, an alpha reference
    // of 300 is not limited to 255, a mask of -1 becomes 4294967295, the unknown blend equation 9
    // falls back to 1, and a depth of 99999 is limited to 16000.
    const Case cases[] = {
        {"gpu_set_blendenable", {0}, "gpu_get_blendenable", 0},
        {"gpu_set_ztestenable", {5}, "gpu_get_ztestenable", 1},
        {"gpu_set_zfunc", {0}, "gpu_get_zfunc", 0},
        {"gpu_set_zwriteenable", {1}, "gpu_get_zwriteenable", 1},
        {"gpu_set_cullmode", {2}, "gpu_get_cullmode", 2},
        {"gpu_set_alphatestenable", {1}, "gpu_get_alphatestenable", 1},
        {"gpu_set_alphatestref", {300}, "gpu_get_alphatestref", 300},
        {"gpu_set_stencil_enable", {1}, "gpu_get_stencil_enable", 1},
        {"gpu_set_stencil_func", {3}, "gpu_get_stencil_func", 3},
        {"gpu_set_stencil_ref", {7}, "gpu_get_stencil_ref", 7},
        {"gpu_set_stencil_read_mask", {15}, "gpu_get_stencil_read_mask", 15},
        {"gpu_set_stencil_write_mask", {-1}, "gpu_get_stencil_write_mask", 4294967295.0},
        {"gpu_set_stencil_fail", {2}, "gpu_get_stencil_fail", 2},
        {"gpu_set_stencil_depth_fail", {6}, "gpu_get_stencil_depth_fail", 6},
        {"gpu_set_stencil_pass", {8}, "gpu_get_stencil_pass", 8},
        {"gpu_set_blendequation", {3}, "gpu_get_blendequation", 3},
        {"gpu_set_blendequation", {9}, "gpu_get_blendequation", 1},
        {"gpu_set_texfilter", {0}, "gpu_get_texfilter", 0},
        {"gpu_set_texfilter_ext", {3, 1}, "gpu_get_texfilter_ext", 0},
        {"gpu_set_texrepeat", {1}, "gpu_get_texrepeat", 1},
        {"gpu_set_tex_mip_filter", {2}, "gpu_get_tex_mip_filter", 2},
        {"gpu_set_tex_mip_bias", {-0.5}, "gpu_get_tex_mip_bias", -0.5},
        {"gpu_set_tex_min_mip", {1.5}, "gpu_get_tex_min_mip", 1.5},
        {"gpu_set_tex_max_mip", {4}, "gpu_get_tex_max_mip", 4},
        {"gpu_set_tex_max_aniso", {8}, "gpu_get_tex_max_aniso", 8},
        {"gpu_set_tex_mip_enable", {1}, "gpu_get_tex_mip_enable", 1},
        {"gpu_set_sprite_cull", {0}, "gpu_get_sprite_cull", 0},
        {"gpu_set_sprite_cull", {1}, "gpu_get_sprite_cull", 1},
        {"gpu_set_depth", {123.25}, "gpu_get_depth", 123.25},
        {"gpu_set_depth", {99999}, "gpu_get_depth", 16000},
    };
    for (const Case& c : cases) {
        std::vector<Value> args;
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(Real(Call(c.setter, args)), -1) << c.setter;
        // The _ext getter needs a stage number. Stage 0 must still hold the 0 of the row before,
        // because the _ext setter wrote only stage 3. Comparing through std::string compares the
        // text rather than the pointers.
        EXPECT_EQ(Real(Call(c.getter, c.setter == std::string("gpu_set_texfilter_ext") ? std::vector<Value>{Num(0)}
                                                                                       : std::vector<Value>{})),
                  c.expected)
            << c.setter;
    }
    EXPECT_EQ(Real(Call("gpu_get_texfilter_ext", {Num(3)})), 1);
    // The setters without _ext write each stage, not just stage 0, so stages 7 and 5 return the
    // values that the plain calls stored.
    EXPECT_EQ(Real(Call("gpu_get_texrepeat_ext", {Num(7)})), 1);
    EXPECT_EQ(Real(Call("gpu_get_tex_mip_bias_ext", {Num(5)})), -0.5);
}

// The mode number itself is not stored; the getter works it out from the source and destination
// factors. Mode 5 uses factors 5 and 2 like mode 1, so it reads back as 1 although its operation
// differs. Modes 6 and 7 read as 0, and the pair 2, 2 of mode 4 matches nothing and gives -1.
TEST_F(ThreeDBuiltinsTest, BlendModesWriteSevenStatesAndReadBackFromTheFactors)
{
    struct Case {
        int mode;
        uint32_t src, dest, op;
        double readBack;
    };
    const Case cases[] = {{0, 5, 6, 0, 0}, {1, 5, 2, 0, 1}, {2, 5, 4, 0, 2}, {3, 1, 4, 0, 3},
                          {4, 2, 2, 3, -1}, {5, 5, 2, 2, 1}, {6, 5, 6, 0, 0}, {7, 5, 6, 0, 0}};
    for (const Case& c : cases) {
        // Separate alpha is switched on before each mode; otherwise the later check for 0 would
        // pass even if the setter never touched it.
        g_RenderStateManager.SetRenderState(RS_SeparateAlpha, 1);
        Call("gpu_set_blendmode", {Num(c.mode)});
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SrcBlend), c.src) << c.mode;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DestBlendAlpha), c.dest) << c.mode;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_BlendOp), c.op) << c.mode;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_BlendOpAlpha), c.op) << c.mode;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SeparateAlpha), 0u) << c.mode;
        EXPECT_EQ(Real(Call("gpu_get_blendmode")), c.readBack) << c.mode;
    }
    // Equations 1..5 map to the manager's codes and back.
    const uint32_t codes[] = {0, 4, 1, 3, 2};
    for (int e = 1; e <= 5; ++e) {
        // Colour counts up while alpha counts down, so swapped arguments would be noticed. At e =
        // 3 both are equal, and the separate alpha flag is still expected to be 1: it follows the
        // function called, not the values.
        Call("gpu_set_blendequation_sepalpha", {Num(e), Num(6 - e)});
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_BlendOp), codes[e - 1]);
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SeparateAlpha), 1u);
        EXPECT_EQ(Doubles(Call("gpu_get_blendequation_sepalpha")), (std::vector<double>{double(e), double(6 - e)}));
    }
    Call("gpu_set_blendmode_ext_sepalpha", {Num(2), Num(1), Num(5), Num(6)});
    EXPECT_EQ(Real(Call("gpu_get_blendmode")), -1);
    EXPECT_EQ(Doubles(Call("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{2, 1, 5, 6}));
}

TEST_F(ThreeDBuiltinsTest, ArrayFormsFogMaskAnisotropyStagesAndStencilChecks)
{
    // Surplus array elements are ignored, so 99 has no effect. The two-factor form also writes the
    // pair to the alpha factors.
    Call("gpu_set_blendmode_ext", {Numbers({5, 6, 99})});
    EXPECT_EQ(Doubles(Call("gpu_get_blendmode_ext")), (std::vector<double>{5, 6}));
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SrcBlendAlpha), 5u);
    {
        ScriptErrorCapture errors;
        Call("gpu_set_blendmode_ext_sepalpha", {Numbers({1, 2, 3})});
        EXPECT_EQ(errors.LastError(), "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
        Call("gpu_set_blendmode_ext", {Num(1), Num(2), Num(3)});
        EXPECT_EQ(errors.LastError(), "gpu_set_blendmode_ext() - should be passed two parameters");
        Call("gpu_set_fog", {Num(1)});
        EXPECT_EQ(errors.LastError(), "gpu_set_fog() - invalid array (must be 4 values)");
        // A getter called with an argument it does not take reports the error and returns 0 in
        // place of the stored value.
        EXPECT_EQ(Real(Call("gpu_get_zfunc", {Num(1)})), 0);
        EXPECT_EQ(errors.LastError(), "gpu_get_zfunc() - shouldn't take any arguments");
        Call("gpu_set_stencil_func", {Num(0)});
        EXPECT_EQ(errors.LastError(), "Invalid argument cmp_func - should be one of the cmpfunc_* constants");
        Call("gpu_set_stencil_pass", {Num(9)});
        EXPECT_EQ(errors.LastError(), "Invalid argument stencil_op - should be one of the stencilop_* constants");
        // Six faulty calls leave exactly six errors, so none of them reports twice.
        EXPECT_EQ(errors.Errors().size(), 6u);
    }
    // The refused values 0 and 9 did not reach the manager; the defaults 8 and 1 are still there.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_StencilFunc), 8u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_StencilPass), 1u);

    Call("gpu_set_fog", {Numbers({1, 0x123456, 10, 100})});
    // When fog is switched off, only the enable flag is written: colour, start and end stay from
    // the call before. The colour reads back with its top byte set to 255, so 0x123456 becomes
    // 0xFF123456.
    Call("gpu_set_fog", {Num(0), Num(255), Num(1), Num(2)});
    EXPECT_EQ(Doubles(Call("gpu_get_fog")), (std::vector<double>{0, double(0xFF123456u), 10, 100}));

    Call("gpu_set_colourwriteenable", {Num(1), Num(0), Num(2), Num(0)});
    // Each argument is one bit, the first being the lowest: 1, 0, 2, 0 gives 1 + 4 = 5. Any
    // nonzero argument counts as on, which is why the 2 reads back as 1.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_ColourWriteMask), 5u);
    EXPECT_EQ(Doubles(Call("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));

    ConsoleCapture console(&ErrorConsole);
    // An anisotropy out of range goes to the error console instead of raising a script error, and
    // the call still returns -1 like an accepted one.
    EXPECT_EQ(Real(Call("gpu_set_tex_max_aniso", {Num(17)})), -1);
    EXPECT_NE(console.Text().find("gpu_set_tex_max_aniso() - value must be between 1 and 16"), std::string::npos);
    // One call has a stage that does not exist, the other a value below 1. Both are refused, so
    // each stage keeps its default of 16.
    Call("gpu_set_tex_max_aniso_ext", {Num(9), Num(4)});
    Call("gpu_set_tex_max_aniso_ext", {Num(2), Num(0)});
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        EXPECT_EQ(g_RenderStateManager.GetSamplerState(stage, SF_MaxAniso), 16u) << stage;
    }
    // Stage 8 is silent: setters change nothing, getters keep their presets.
    Call("gpu_set_texrepeat_ext", {Num(8), Num(1)});
    Call("gpu_set_tex_mip_bias_ext", {Num(8), Num(3)});
    EXPECT_EQ(Real(Call("gpu_get_tex_mip_bias_ext", {Num(8)})), -1);
    EXPECT_EQ(Real(Call("gpu_get_texfilter_ext", {Num(8)})), 0);
}

// Render states come first in id order, so a state's id is also its index in the result; the state
// map test uses that to look up saved blend operations. Sampler fields follow, stage by stage.
std::vector<uint32_t> AllStates()
{
    std::vector<uint32_t> states;
    for (int id = 0; id < kRenderStateCount; ++id) states.push_back(g_RenderStateManager.GetRenderState(id));
    for (int s = 0; s < kSamplerStages; ++s) {
        for (int f = 0; f < kSamplerFields; ++f) states.push_back(g_RenderStateManager.GetSamplerState(s, f));
    }
    return states;
}

TEST_F(ThreeDBuiltinsTest, TheStateMapHoldsEveryStateAndRestoresIt)
{
    Call("gpu_set_fog", {Num(1), Num(0xFF), Num(2.5), Num(50)});
    Call("gpu_set_tex_mip_bias", {Num(0.25)});
    const Value map = Call("gpu_get_state");
    CDS_Map* m = DS_GetMap(static_cast<int32_t>(Real(map)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 106);
    // The manager returns states as 32-bit integers, but the map holds fog and mip bias values as
    // real numbers, so 2.5 must appear as 2.5 and not as its bit pattern.
    EXPECT_EQ(RValue_ToReal(m->FindText("fogstart")), 2.5);
    EXPECT_EQ(RValue_ToReal(m->FindText("mipbias7")), 0.25);
    EXPECT_EQ(RValue_ToReal(m->FindText("maxaniso3")), 16);
    // The snapshot is taken right after the map is made, with no setter in between, so both
    // describe the same state.
    const std::vector<uint32_t> saved = AllStates();

    Call("gpu_set_blendmode", {Num(4)});
    Call("gpu_set_texfilter", {Num(0)});
    Call("gpu_set_fog", {Num(1), Num(0), Num(9), Num(90)});
    Call("gpu_set_tex_max_mip", {Num(2)});
    Call("gpu_set_stencil_enable", {Num(1)});
    Call("gpu_set_zfunc", {Num(7)});
    EXPECT_EQ(Real(Call("gpu_set_state", {map})), -1);
    // The blend operations are not in the map: all other values come back.
    g_RenderStateManager.SetRenderState(RS_BlendOp, saved[RS_BlendOp]);
    g_RenderStateManager.SetRenderState(RS_BlendOpAlpha, saved[RS_BlendOpAlpha]);
    EXPECT_EQ(AllStates(), saved);

    // A key without a number means stage 0, and "magfilter3" means stage 3. The last key's number
    // is far too large for a 32-bit integer and must match no stage. States whose keys are absent
    // from the map stay as they are.
    const int32_t hand = CreateDsMap(3, "magfilter3", 0.0, kNoText, "magfilter", 0.0, kNoText,
                                     "minfilter99999999999999", 0.0, kNoText);
    Call("gpu_set_state", {Num(hand)});
    for (int s = 0; s < kSamplerStages; ++s) {
        EXPECT_EQ(g_RenderStateManager.GetSamplerState(s, SF_MagFilter), (s == 0 || s == 3) ? 0u : 1u) << s;
        EXPECT_EQ(g_RenderStateManager.GetSamplerState(s, SF_MinFilter), 1u) << s;
    }
    ScriptErrorCapture errors;
    Call("gpu_set_state", {Num(hand + 50)});
    EXPECT_EQ(errors.LastError(), "gpu_set_state() - ds_map index is invalid");
    Call("gpu_set_state");
    EXPECT_EQ(errors.LastError(), "gpu_set_state() - wrong number of arguments - should take ds_map");
}

// The conversion of a text that is no number raises an error in the middle of gpu_set_state, while
// the map lock is held. The capture is told to throw, so the error leaves the function as a C++
// exception and only a scoped guard can release the lock.
TEST_F(ThreeDBuiltinsTest, ARaisingValueReleasesTheMapLock)
{
    const int32_t hand = CreateDsMap(1, "zfunc", 0.0, "not a number");
    {
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Call("gpu_set_state", {Num(hand)}), ScriptErrorThrown);
    }
    // Another thread can take "DsMutex" again: the guard went with the exception.
    bool taken = false;
    // The attempt has to come from another thread, since a lock that allows repeated locking by
    // its owner would let this thread through even if it were still held. A lock left behind would
    // show as a hang in join, not as a failed check.
    std::thread other([&] {
        const int32_t made = CreateDsMap(0);
        taken = made >= 0;
    });
    // Joining first makes the plain bool safe to read, as the other thread has finished writing
    // it.
    other.join();
    EXPECT_TRUE(taken);
}

TEST_F(ThreeDBuiltinsTest, TheStateStackReportsItsEnds)
{
    ConsoleCapture console(&ErrorConsole);
    Call("gpu_set_zfunc", {Num(5)});
    Call("gpu_pop_state");
    EXPECT_NE(console.Text().find("Attempting to drop below bottom of GPU state stack"), std::string::npos);
    EXPECT_EQ(Real(Call("gpu_get_zfunc")), 5);  // reported, nothing restored
    // Pushes 0 to 30 each fill their own entry. The depth function cycles through 1 to 8: push 30
    // stores 7, push 31 stores 8 and push 32 stores 1, so the value restored later tells which
    // entry it came from.
    for (int i = 0; i < 33; ++i) {
        Call("gpu_set_zfunc", {Num(i % 8 + 1)});
        Call("gpu_push_state");
    }
    EXPECT_NE(console.Text().find("GPU state stack has run out of space"), std::string::npos);
    Call("gpu_set_zfunc", {Num(3)});
    Call("gpu_set_cullmode", {Num(1)});
    Call("gpu_pop_state");
    // Entry 31 only ever takes the overflowing pushes; the pop restores entry 30.
    EXPECT_EQ(Real(Call("gpu_get_zfunc")), 30 % 8 + 1);
    // The cull mode was changed after the pushes and returns to 0, so a pop restores the other
    // states too, not just the depth function.
    EXPECT_EQ(Real(Call("gpu_get_cullmode")), 0);
}

// Each call updates two places: the script's own table, which draw_light_get reads, and the
// renderer's light list. The tests check both because they store a direction with opposite signs.
TEST_F(ThreeDBuiltinsTest, LightsKeepTheirTableAndTellTheRenderer)
{
    Call("draw_light_define_direction", {Num(0), Num(0), Num(0), Num(10), Num(0x00FF00)});
    const ScriptLight& l0 = ScriptLights_Get().lights[0];
    // The direction (0,0,10) is normalised to length 1 and stored negated, with 1 in the fourth
    // place. Negative zero equals zero in this comparison, so the signs of the first two zeros are
    // not tested.
    EXPECT_EQ((std::vector<float>(l0.direction, l0.direction + 4)), (std::vector<float>{-0.0f, -0.0f, -1.0f, 1.0f}));
    // The seven values are the enabled flag, 0 for a direction or 1 for a point, three
    // coordinates, the range and the colour. The stored negation is undone, so z reads 1, and the
    // colour gains a full top byte: 0x00FF00 becomes 0xFF00FF00.
    EXPECT_EQ(Doubles(Call("draw_light_get", {Num(0)})), (std::vector<double>{0, 0, 0, 0, 1, 1, 4278255360.0}));
    EXPECT_FLOAT_EQ(GR_Lights().lights[0].z, 1.0f);
    EXPECT_EQ(GR_Lights().lights[0].colour, 0xFF00FF00u);

    Call("draw_light_define_point", {Num(7), Num(1), Num(2), Num(3), Num(100), Num(255)});
    Call("draw_light_enable", {Num(7), Num(1)});
    EXPECT_EQ(Doubles(Call("draw_light_get", {Num(7)})), (std::vector<double>{1, 1, 1, 2, 3, 100, 4278190335.0}));
    EXPECT_TRUE(GR_Lights().lights[7].enabled);
    Call("draw_light_enable", {Num(7), Num(0)});
    // Disabling clears only the flag; position, range and colour stay, so the light can be enabled
    // again without a new definition.
    EXPECT_EQ(Doubles(Call("draw_light_get", {Num(7)})), (std::vector<double>{0, 1, 1, 2, 3, 100, 4278190335.0}));

    EXPECT_EQ(Real(Call("draw_light_get_ambient")), double(0xFF000000u));
    Call("draw_light_define_ambient", {Num(16777215)});
    // Unlike the colour of a light, the ambient colour is stored as given, without filling the top
    // byte: 16777215 stays 0x00FFFFFF.
    EXPECT_EQ(Real(Call("draw_light_get_ambient")), 16777215);
    EXPECT_EQ(ScriptLights_Get().ambient, 0x00FFFFFFu);

    Call("draw_set_lighting", {Num(1)});
    EXPECT_EQ(Real(Call("draw_get_lighting")), 1);
    // The lighting switch is an ordinary render state kept by the manager, not part of the light
    // table.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_Lighting), 1u);

    struct Fault {
        const char* name;
        std::vector<Value> args;
        const char* message;
    };
    const Fault faults[] = {
        {"draw_light_define_point", {Num(8), Num(0), Num(0), Num(0), Num(1), Num(0)},
         "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_enable", {Num(-1), Num(1)}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_define_direction", {Num(8), Num(0), Num(0), Num(1), Num(0)},
         "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
        {"draw_light_get", {Num(8)}, "draw_light_get() - light index out of range"},
        {"draw_light_define_direction", {Num(0), Num(1)},
         "draw_light_define_direction() - wrong number of arguments - expected 5 got 2"},
        {"draw_light_enable", {Num(0)}, "draw_light_enable() - wrong number of arguments - expected 2 got 1"},
        {"draw_light_define_ambient", {}, "draw_light_define_ambient() - wrong number of arguments - expected 1 got 0"},
    };
    for (const Fault& f : faults) {
        ScriptErrorCapture errors;
        Call(f.name, f.args);
        EXPECT_EQ(errors.LastError(), f.message) << f.name;
    }
    // Nothing of the faults arrived.
    EXPECT_EQ(Doubles(Call("draw_light_get", {Num(7)})), (std::vector<double>{0, 1, 1, 2, 3, 100, 4278190335.0}));
    // Light 0 was defined but never enabled, and the enable call with a missing argument in the
    // table above must not have switched it on.
    EXPECT_EQ(ScriptLights_Get().lights[0].enabled, 0.0f);
}

}  // namespace
