// The math family through the registry: its order and counts, the math and random built-ins' rules.
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/MathFamily.h"
#include "Files/Code/Script.h"
#include "Files/Support/Support_Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Stands in the count column for built-ins that take a varying number of arguments. The order test
// compares it with the record's argumentCount directly, so it has to be the same constant that
// registration stores.
constexpr int32_t ANY = FUNCTION_ANY_ARGUMENTS;

// One expected registration: the name to look up and the argument count its record must carry. The
// position of a row in the table matters as much as its contents, because it fixes the relative
// order of the registry indices.
struct NameCount {
    const char* name;
    int32_t count;
};

// The family's full order; built-ins not written yet are simply absent from the registry.
const NameCount kFamilyOrder[] = {
    {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1}, {"is_undefined", 1},
    {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_struct", 1}, {"is_callable", 1}, {"is_handle", 1},
    {"method", 2}, {"method_get_index", 1}, {"method_get_self", 1}, {"method_call", ANY}, {"is_method", 1},
    {"is_nan", 1}, {"is_infinity", 1}, {"typeof", 1}, {"instanceof", 1}, {"is_instanceof", 2},
    {"array_length", 1}, {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1},
    {"@@array_get@@", 2}, {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3},
    {"@@array_get_2D@@", 2}, {"array_set_2D", 3}, {"array_set_2D_pre", 3}, {"array_set_2D_post", 3},
    {"array_equals", 2}, {"array_create", ANY}, {"array_copy", 5}, {"array_resize", 2}, {"array_push", ANY},
    {"array_pop", 1}, {"array_shift", 1}, {"array_insert", ANY}, {"array_delete", 3}, {"array_sort", 2},
    {"array_shuffle", ANY}, {"array_shuffle_ext", ANY}, {"array_first", 1}, {"array_last", 1},
    {"array_create_ext", 2}, {"array_find_index", ANY}, {"array_get_index", ANY}, {"array_contains", ANY},
    {"array_contains_ext", ANY}, {"array_any", ANY}, {"array_all", ANY}, {"array_foreach", ANY},
    {"array_reduce", ANY}, {"array_filter", ANY}, {"array_filter_ext", ANY}, {"array_map", ANY},
    {"array_map_ext", ANY}, {"array_copy_while", ANY}, {"array_unique", ANY}, {"array_unique_ext", ANY},
    {"array_reverse", ANY}, {"array_reverse_ext", ANY}, {"array_concat", ANY}, {"array_union", ANY},
    {"array_intersection", ANY}, {"@@array_set_owner@@", 1}, {"random", 1}, {"random_range", 2},
    {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1}, {"random_get_seed", 0}, {"randomize", 0},
    {"randomise", 0}, {"abs", 1}, {"round", 1}, {"floor", 1}, {"ceil", 1}, {"sign", 1}, {"frac", 1},
    {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1}, {"log10", 1}, {"sin", 1}, {"cos", 1},
    {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1}, {"arctan2", 2}, {"dsin", 1}, {"dcos", 1},
    {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1}, {"darctan2", 2}, {"degtorad", 1},
    {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", ANY}, {"max", ANY}, {"mean", ANY}, {"median", ANY},
    {"choose", ANY}, {"clamp", 3}, {"lerp", 3}, {"real", 1}, {"bool", 1}, {"string", ANY}, {"@@string@@", ANY},
    {"int64", 1}, {"ptr", 1}, {"handle_parse", 1}, {"string_format", 3}, {"chr", 1}, {"ansi_char", 1},
    {"ord", 1}, {"string_length", 1}, {"string_pos", 2}, {"string_pos_ext", 3}, {"string_last_pos", 2},
    {"string_last_pos_ext", 3}, {"string_copy", 3}, {"string_char_at", 2}, {"string_ord_at", 2},
    {"string_byte_length", 1}, {"string_byte_at", 2}, {"string_set_byte_at", 3}, {"string_delete", 3},
    {"string_insert", 3}, {"string_lower", 1}, {"string_upper", 1}, {"string_repeat", 2},
    {"string_letters", 1}, {"string_digits", 1}, {"string_lettersdigits", 1}, {"string_replace", 3},
    {"string_replace_all", 3}, {"string_count", 2}, {"string_hash_to_newline", 1}, {"string_ext", 2},
    {"string_trim_start", 1}, {"string_trim_end", 1}, {"string_trim", 1}, {"string_starts_with", 2},
    {"string_ends_with", 2}, {"string_split", ANY}, {"string_split_ext", ANY}, {"string_join", ANY},
    {"string_join_ext", ANY}, {"string_concat", ANY}, {"string_concat_ext", ANY}, {"string_foreach", ANY},
    {"point_distance", 4}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
    {"point_distance_3d", 6}, {"dot_product", 4}, {"dot_product_normalised", 4}, {"dot_product_normalized", 4},
    {"dot_product_3d", 6}, {"dot_product_3d_normalised", 6}, {"dot_product_3d_normalized", 6},
    {"math_set_epsilon", 1}, {"math_get_epsilon", 0}, {"angle_difference", 1}, {"weak_ref_create", 1},
    {"weak_ref_alive", 1}, {"weak_ref_any_alive", ANY},
};
// Changing the table without this number stops the build. That guards against a row lost by
// accident, which the order test's first pass would not notice, since it drops rows it cannot
// find.
constexpr size_t kFamilySize = 180;
static_assert(sizeof(kFamilyOrder) / sizeof(kFamilyOrder[0]) == kFamilySize);

// The runs this family writes itself: every name of them must be registered.
const char* const kOwnRuns[][2] = {{"is_bool", "is_instanceof"}, {"array_length", "@@array_set_owner@@"},
                                   {"random", "lerp"}, {"real", "string_foreach"},
                                   {"point_distance", "weak_ref_any_alive"}};

// Builds a string argument. The value is made undefined first so that RValue_SetString works on an
// initialised target; whoever receives the value has to free it, which Call does for its
// arguments.
RValue Str(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, text);
    return v;
}

// The function registry, the random generator and g_MathEpsilon are shared by the whole process,
// so each test starts from a fresh registration and a reset generator, and puts the epsilon back
// when it ends.
class MathBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The registry has to be empty before registering: a name added twice raises an error, and
        // the order test expects the first row at index 0.
        Function_FreeAll();
        Math_RegisterFunctions();
        Random_ResetForTests();
        savedEpsilon_ = Math_GetEpsilon();
    }
    void TearDown() override
    {
        // Written straight to the variable instead of through math_set_epsilon, because the setter
        // replaces values outside its range and the saved value must come back exactly.
        g_MathEpsilon = savedEpsilon_;
        Random_ResetForTests();
        Function_FreeAll();
    }

    // Calls a registered built-in; the result is owned by the caller's Result holder.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const FunctionRecord* record = Function_GetRecord(id);
        RValue result = RValue_MakeUndefined();
        // A name that is not found has already failed the expectation above. The call then goes on
        // without a record and hands back undefined, so the test reports a failure instead of
        // crashing here.
        if (record != nullptr) {
            record->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        }
        // Call takes over its arguments and frees them once the built-in has returned. A built-in
        // that returns one of them, as max does with a string, must therefore give the result its
        // own hold on the text, since tests read it after this loop.
        for (RValue& a : args) {
            RValue_Free(&a);
        }
        return result;
    }
    // Shortcut for built-ins that take and return plain numbers. It also checks the result's kind,
    // so an int32, int64 or undefined result fails even where its value looks right; such
    // built-ins need Call instead.
    static double Real(const char* name, std::initializer_list<double> numbers)
    {
        std::vector<RValue> args;
        for (double d : numbers) {
            args.push_back(RValue_MakeReal(d));
        }
        RValue r = Call(name, args);
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_NUMBER)) << name;
        return r.real;
    }

    double savedEpsilon_ = 0.0;
};

TEST_F(MathBuiltinsTest, RegistersItsRowsInTheFamilyOrderWithConsecutiveIndicesAndCounts)
{
    // Keeps only the rows that are registered, in table order. Row i of this list must then be the
    // record at index i, which checks order and consecutive numbering in one pass.
    std::vector<const NameCount*> expected;
    for (const NameCount& row : kFamilyOrder) {
        int32_t id = -1;
        if (Function_Find(row.name, &id)) {
            expected.push_back(&row);
        }
    }
    // Catches the opposite mismatch: a registered name that the table does not list makes
    // Function_Count larger than the list. It is an ASSERT because the index comparison below
    // means nothing once the sizes differ.
    ASSERT_EQ(static_cast<int32_t>(expected.size()), Function_Count());
    for (size_t i = 0; i < expected.size(); ++i) {
        const FunctionRecord* record = Function_GetRecord(static_cast<int32_t>(i));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, expected[i]->name) << i;
        EXPECT_EQ(record->argumentCount, expected[i]->count) << record->name;
    }
    // The runs join end to end, for instance lerp is followed directly by real, so together they
    // require every row of kFamilyOrder to be registered. A missing built-in passes the filter
    // above and fails here.
    for (const auto& run : kOwnRuns) {
        bool inside = false;
        for (const NameCount& row : kFamilyOrder) {
            // Switches on at the run's first name and stays on. The break comes after the lookup,
            // so the first and last names of a run are both checked.
            inside |= std::string(row.name) == run[0];
            int32_t id = -1;
            if (inside) {
                EXPECT_TRUE(Function_Find(row.name, &id)) << row.name;
            }
            if (std::string(row.name) == run[1]) {
                break;
            }
        }
    }
    const char* const aliases[][2] = {{"randomize", "randomise"}, {"dot_product_normalised", "dot_product_normalized"},
                                      {"dot_product_3d_normalised", "dot_product_3d_normalized"}};
    for (const auto& pair : aliases) {
        int32_t a = -1;
        int32_t b = -1;
        ASSERT_TRUE(Function_Find(pair[0], &a) && Function_Find(pair[1], &b));
        // The second spelling must come right after the first and share its function pointer, so
        // the two cannot drift apart in behaviour.
        EXPECT_EQ(b, a + 1);
        EXPECT_EQ(Function_GetRecord(a)->function, Function_GetRecord(b)->function) << pair[1];
    }
}

TEST_F(MathBuiltinsTest, RegisteringTheFamilyTwiceReportsTheRepeatedName)
{
    // SetUp has already registered the family once, so the call below is the second time. The
    // capture has to exist before it to collect the errors, and the first one names is_bool
    // because that row is registered first.
    ScriptErrorCapture capture;
    Math_RegisterFunctions();
    ASSERT_FALSE(capture.Errors().empty());
    EXPECT_NE(capture.Errors().front().find("Function_Add being called twice"), std::string::npos);
    EXPECT_NE(capture.Errors().front().find("is_bool"), std::string::npos);
}

// What a call with no arguments did: its messages and its result's kind and text.
std::string ZeroArgumentOutcome(const FunctionRecord* record, RValue* after)
{
    // The capture lives only for this call, so the outcome holds just the messages this one
    // built-in raised. Argument count 0 is passed together with a pointer to real values, which is
    // what exposes a built-in that ignores the count.
    ScriptErrorCapture capture;
    RValue result = RValue_MakeUndefined();
    record->function(result, nullptr, nullptr, 0, after);
    std::string outcome = std::to_string(result.Kind()) + ":";
    // An unset result is recorded by its kind alone and is not turned into text.
    if (result.Kind() != KIND_UNSET) {
        TextBuilder text;
        text.AppendValue(&result);
        outcome += text.Text();
    }
    for (const std::string& e : capture.Errors()) {
        outcome += "|E " + e;
    }
    for (const std::string& w : capture.Warnings()) {
        outcome += "|W " + w;
    }
    RValue_Free(&result);
    Nursery_Reset();
    return outcome;
}

TEST_F(MathBuiltinsTest, FixedCountBuiltinsNeverReadPastTheirArguments)
{
    // Values after argc that a built-in reading past its count would pick up instead of undefined:
    // a call with them must do exactly what a call with undefined values there does.
    RValue poison[8];
    // Eight slots are enough for any fixed count in the table, where the largest is 6, so even a
    // built-in that reads all its declared arguments stays inside the array.
    RValue blank[8];
    for (int i = 0; i < 8; ++i) {
        poison[i] = RValue_MakeReal(10.0);
        blank[i] = RValue_MakeUndefined();
    }
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const FunctionRecord* record = Function_GetRecord(i);
        // A built-in with a count of 0 has no argument that could be missing, so there is nothing
        // to compare.
        if (record->argumentCount <= 0 || std::string(record->name) == "method") {
            continue;
        }
        // The length built-ins answer 0 for anything that is no array, and array_create_ext without a
        // function makes an empty array: missing arguments included, neither raises.
        const std::string name = record->name;
        if (name == "array_length" || name == "array_length_1d" || name == "array_height_2d" ||
            name == "array_create_ext") {
            RValue answer = RValue_MakeUndefined();
            record->function(answer, nullptr, nullptr, 0, poison);
            // One check serves both shapes of answer: an array is judged by its length, anything
            // else by its number. Reading slot 0 as a size would give 10 instead of 0.
            EXPECT_EQ(answer.Kind() == KIND_ARRAY ? answer.arr->length : answer.real, 0.0) << name;
            RValue_Free(&answer);
        }
        // Reset before each of the two calls, so that built-ins drawing random numbers start from
        // the same state. Otherwise their outcomes could differ without any argument having been
        // read.
        Random_ResetForTests();
        const std::string withPoison = ZeroArgumentOutcome(record, poison);
        Random_ResetForTests();
        // A one-argument built-in that read slot 0 would see 10 in the first call and undefined in
        // the second, and the two outcome texts would part.
        EXPECT_EQ(withPoison, ZeroArgumentOutcome(record, blank)) << record->name << " read an argument it was not given";
    }
    ScriptErrorCapture capture;
    // angle_difference is registered with a count of 1 but works on two angles. The loop above
    // only passes none, so this call passes one and leaves 350 behind it: reading that would give
    // 20, the answer for 10 and 350, where exactly one error is expected.
    RValue one[2] = {RValue_MakeReal(10.0), RValue_MakeReal(350.0)};
    RValue result = RValue_MakeUndefined();
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("angle_difference", &id));
    Function_GetRecord(id)->function(result, nullptr, nullptr, 1, one);
    EXPECT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(result.real, 20.0);
}

TEST_F(MathBuiltinsTest, NumericEdgeCases)
{
    // The args lists do not own their numbers. The arrays behind them last as long as the cases
    // array because the lists are initialised in place there; a Case built elsewhere and copied in
    // would not keep its numbers alive.
    struct Case {
        const char* name;
        std::initializer_list<double> args;
        double expected;
    };
    // arcsin narrows its argument to float. 0.1f is about 0.1000000015, which moves the result by
    // roughly 1.5e-9, far more than the 1e-12 relative tolerance, so the expected value has to be
    // computed from the float too.
    const double nearestToTenth = std::asin(static_cast<double>(0.1f));
    // Rules pinned here: round takes halves to the even neighbour (2.5 to 2, 3.5 to 4) and returns
    // numbers beyond int64 unchanged; median of an even count takes the upper middle value, 3 from
    // 1 to 4; clamp with reversed bounds gives 0 for 5, 10, 0. angle_difference wraps into -180 up
    // to but not including 180: 10 - 350 is -340, plus 360 is 20. Directions count y downwards, so
    // (0,0) to (0,1) is 270.
    const Case cases[] = {
        {"round", {2.5}, 2}, {"round", {3.5}, 4}, {"round", {-2.5}, -2}, {"round", {-0.4}, 0}, {"round", {0.5}, 0},
        {"round", {1.5}, 2}, {"round", {-0.5}, 0}, {"round", {9223372036854775808.0 + 1024.0}, 9223372036854775808.0 + 1024.0},
        {"round", {-kInf}, -kInf}, {"round", {1e300}, 1e300},
        {"sign", {kNaN}, -1}, {"sign", {-0.0}, 0}, {"sign", {3}, 1}, {"frac", {-1.25}, -0.25},
        {"sqrt", {-0.000001}, 0}, {"sqrt", {16}, 4}, {"arccos", {1.000001}, 0}, {"arcsin", {0.1}, nearestToTenth},
        {"darcsin", {1}, 90}, {"median", {1, 2, 3, 4}, 3}, {"median", {5}, 5}, {"median", {}, 0}, {"mean", {}, 0},
        {"mean", {1, 2, 6}, 3}, {"min", {}, 0}, {"clamp", {5, 10, 0}, 0}, {"clamp", {5, 0, 10}, 5},
        {"lerp", {2, 4, 1.5}, 5}, {"angle_difference", {10, 350}, 20}, {"angle_difference", {350, 10}, -20},
        {"angle_difference", {180, 0}, -180}, {"point_direction", {0, 0, 0, 1}, 270},
        {"point_direction", {5, 5, 5, 5}, 0}, {"point_direction", {0, 0, 1, 0}, 0},
        {"point_direction", {0, 0, 0, -1}, 90}, {"point_direction", {0, 0, -1, 0}, 180},
        {"lengthdir_y", {10, 90}, -10}, {"lengthdir_x", {10, 90}, 0}, {"point_distance", {0, 0, 3, 4}, 5},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32}, {"log2", {8}, 3}, {"logn", {10, 1000}, 3},
        {"dsin", {90}, 1}, {"degtorad", {180}, 3.141592653589793},
    };
    for (const Case& c : cases) {
        const double got = Real(c.name, c.args);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name;
        } else if (got != c.expected) {
            // The tolerance is relative, so an expected 0 allows no deviation at all. Exact
            // matches skip this check, which lets -infinity match itself without a subtraction;
            // they also let -0 pass as 0, so signs of zero are tested separately.
            EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * 1e-12) << c.name << " " << *c.args.begin();
        }
    }
    EXPECT_TRUE(std::signbit(Real("lengthdir_x", {1, 90})));  // snapped to the integral part: -0
    EXPECT_FLOAT_EQ(static_cast<float>(Real("lengthdir_x", {3, 0.0005})), 2.9999998f);  // no snap above
    // One vector in each of these two calls has length 0, so the normalised product is 0 over 0.
    // NaN is the pinned answer, not 0.
    EXPECT_TRUE(std::isnan(Real("dot_product_normalised", {1, 0, 0, 0})));
    EXPECT_TRUE(std::isnan(Real("dot_product_3d_normalized", {0, 0, 0, 1, 0, 0})));
    // NaN makes the comparator inconsistent: the answer is still one of the arguments.
    const double m = Real("median", {kNaN, 3, kNaN, 1, 2, kNaN, 7, kNaN});
    EXPECT_TRUE(std::isnan(m) || m == 1 || m == 2 || m == 3 || m == 7) << m;
}

TEST_F(MathBuiltinsTest, DomainErrorsRaiseTheirMessagesAndGiveZero)
{
    struct Case {
        const char* name;
        double x;
        const char* error;
    };
    // The degree versions share the messages of the radian ones: darcsin reports arcsin() and
    // darccos reports arccos(). The inputs lie clearly outside the domain, unlike -0.000001 for
    // sqrt and 1.000001 for arccos, which NumericEdgeCases expects to give 0 quietly.
    const Case cases[] = {
        {"sqrt", -0.001, "Cannot apply sqrt to negative number."}, {"sqrt", kNaN, "Cannot apply sqrt to NaN"},
        {"arcsin", 1.1, "Error in function arcsin()."}, {"darcsin", -1.1, "Error in function arcsin()."},
        {"arccos", 1.001, "Error in function arccos()."}, {"darccos", 2, "Error in function arccos()."},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the count of one covers only this call.
        ScriptErrorCapture capture;
        EXPECT_EQ(Real(c.name, {c.x}), 0.0) << c.name;
        ASSERT_EQ(capture.Errors().size(), 1u) << c.name;
        EXPECT_NE(capture.Errors()[0].find(c.error), std::string::npos) << capture.Errors()[0];
    }
}

TEST_F(MathBuiltinsTest, MinMaxAndChooseReturnTheArgumentValueItself)
{
    // The string "3" is compared as a number against 2 and wins, yet comes back as a string: the
    // winner is returned as passed, not as the number it was compared by.
    RValue r = Call("max", {Str("3"), RValue_MakeReal(2)});
    ASSERT_EQ(r.Kind(), static_cast<uint32_t>(KIND_STRING));
    EXPECT_STREQ(RValue_StringText(&r), "3");
    RValue_Free(&r);
    r = Call("min", {RValue_MakeInt32(1), RValue_MakeReal(1)});
    EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_INT32));  // the earlier of a tie
    // 5 as int64 and 5 as int32 tie, and the earlier one is kept, so the result's kind tells which
    // argument was chosen.
    r = Call("max", {RValue_MakeReal(1), RValue_MakeInt64(5), RValue_MakeInt32(5)});
    EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_INT64));
    // choose draws Random_NextInt(count) from the same generator.
    RandomState s{};
    // Saving the state, drawing once and loading it back rewinds the generator, so choose makes
    // the same draw. A pick of 2, for example, must select the third argument, 12.
    Random_SaveState(&s);
    const uint32_t pick = Random_NextInt(3);
    Random_LoadState(s);
    r = Call("choose", {RValue_MakeReal(10), RValue_MakeReal(11), RValue_MakeReal(12)});
    EXPECT_EQ(r.real, 10.0 + pick);
    EXPECT_EQ(Call("choose", {}).real, 0.0);
}

TEST_F(MathBuiltinsTest, EpsilonSetterKeepsItsRange)
{
    struct Case {
        double set;
        double expected;
    };
    // Only values strictly between 0 and 1 are kept. Others are replaced by 1e-11, not ignored: 0
    // follows 0.001 here, so a setter that merely refused it would still read back 0.001.
    const Case cases[] = {{0.001, 0.001}, {0, 1e-11}, {1, 1e-11}, {-1, 1e-11}, {kNaN, 1e-11}, {0.5, 0.5}};
    for (const Case& c : cases) {
        RValue r = Call("math_set_epsilon", {RValue_MakeReal(c.set)});
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
        EXPECT_EQ(Real("math_get_epsilon", {}), c.expected) << c.set;
    }
    Call("math_set_epsilon", {RValue_MakeReal(0.01)});
    EXPECT_EQ(Real("sqrt", {-0.005}), 0.0);  // the domain test follows the epsilon
}

TEST_F(MathBuiltinsTest, RandomBuiltinsRangesAndSeeds)
{
    EXPECT_EQ(Real("random_get_seed", {}), 0.0);
    // The seed is kept as 32 unsigned bits, so -1 reads back as 2^32 - 1.
    Real("random_set_seed", {-1});
    EXPECT_EQ(Real("random_get_seed", {}), 4294967295.0);
    Real("random_set_seed", {0});
    // Two 32-bit draws after seeding with 0 are joined, the first as the high half, cut to 63 bits
    // and reduced modulo 1e12 + 1, because the upper bound itself can be drawn. The seeding must
    // come directly before, as any draw in between would shift the sequence.
    EXPECT_EQ(Real("irandom", {1e12}), static_cast<double>(((uint64_t{3873705934u} << 32 | 3473694700u)
                                                            & 0x7FFFFFFFFFFFFFFFull) % 1000000000001ull));
    // Repeated because the bounds have to hold for whatever is drawn; equal bounds and a limit of
    // 0 must give the same value each time.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Real("irandom", {0}), 0.0);
        EXPECT_EQ(Real("irandom_range", {7, 7}), 7.0);
        EXPECT_EQ(Real("random", {0}), 0.0);
        EXPECT_EQ(Real("random_range", {4, 4}), 4.0);
        // A negative limit mirrors the range: whole numbers from -3 up to and including 0. The
        // sign check below is separate because -0 compares equal to 0.
        const double neg = Real("irandom", {-3});
        EXPECT_TRUE(neg >= -3 && neg <= 0 && neg == std::floor(neg)) << neg;
        EXPECT_FALSE(std::signbit(neg) && neg == 0) << "irandom(-3) gave -0";
        const double swapped = Real("irandom_range", {5, 2});
        EXPECT_TRUE(swapped >= 2 && swapped <= 5) << swapped;
        // Reversed bounds are accepted, and the larger one stays excluded: -1 can be returned, 3
        // cannot.
        const double r = Real("random_range", {3, -1});
        EXPECT_TRUE(r >= -1 && r < 3) << r;
        // The largest magnitudes, as int64 (a double cannot hold 2^63 - 1).
        EXPECT_GE(Call("irandom", {RValue_MakeInt64(std::numeric_limits<int64_t>::max())}).real, 0.0);
        // The smallest int64 has no positive counterpart, and the largest has no successor, so
        // neither a plain negation nor adding one for an inclusive limit fits in int64.
        EXPECT_LE(Call("irandom", {RValue_MakeInt64(std::numeric_limits<int64_t>::min())}).real, 0.0);
    }
    std::vector<RValue> extremes = {RValue_MakeInt64(std::numeric_limits<int64_t>::min()),
                                    RValue_MakeInt64(std::numeric_limits<int64_t>::max())};
    // From the smallest to the largest int64 there are 2^64 whole numbers, and that count wraps to
    // 0 in 64 bits. A modulo by it would be a division by zero.
    const RValue wide = Call("irandom_range", extremes);  // once divided by a zero span
    EXPECT_TRUE(std::isfinite(wide.real));
}

// A number's integer part keeps its own low 32 bits at any size: seeds far below -2^31 or from 2^63
// up stay distinct instead of collapsing onto one saturated value.
TEST_F(MathBuiltinsTest, SeedsKeepTheLowBitsOfAnyFiniteNumber)
{
    struct SeedCase {
        double seed;
        double readBack;
    };
    // The fraction is cut towards zero before the low 32 bits are taken: -12.75 becomes -12 and
    // reads back as 2^32 - 12 = 4294967284, where rounding down would give 4294967283. Likewise -3
    // x 2^32 - 5 loses its multiples of 2^32 and leaves 2^32 - 5.
    const SeedCase cases[] = {
        {-1.0, 4294967295.0},
        {4294967296.0 + 7.0, 7.0},
        {-4294967296.0 * 3.0 - 5.0, 4294967291.0},
        {-2147483649.0, 2147483647.0},
        {-7700000000.0, 889934592.0},    // -7.7e9 + 2 x 2^32
        {-15400000000.0, 1779869184.0},  // -15.4e9 + 4 x 2^32
        {9223372036854775808.0, 0.0},    // 2^63
        {1e19, 2313682944.0},            // 1e19 modulo 2^32
        {12.75, 12.0},
        {-12.75, 4294967284.0},
    };
    for (const SeedCase& c : cases) {
        Real("random_set_seed", {c.seed});
        EXPECT_EQ(Real("random_get_seed", {}), c.readBack) << c.seed;
    }
}

TEST_F(MathBuiltinsTest, SeedLockRefusesSeedingAndKeepsTheSequence)
{
    Real("random_set_seed", {5});
    // Both snapshots start from zeroed members because memcmp compares them below as raw bytes.
    RandomState before{};
    Random_SaveState(&before);
    Random_SetSeedLocked(true);
    for (const char* name : {"random_set_seed", "randomize", "randomise"}) {
        ScriptErrorCapture capture;
        // The 9 matters only to random_set_seed. The two spellings of randomize are registered
        // with no arguments, and the direct call through the record passes the extra one along
        // unchecked.
        Call(name, {RValue_MakeReal(9)});
        ASSERT_EQ(capture.Errors().size(), 1u) << name;
        EXPECT_NE(capture.Errors()[0].find("The random number seed is set to be read-only"), std::string::npos);
    }
    RandomState after{};
    Random_SaveState(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // The lock has to be lifted first, or randomize would be refused as in the loop above. It
    // returns the seed it picked, which must be the one random_get_seed then reports.
    Random_SetSeedLocked(false);
    const double seed = Real("randomize", {});
    EXPECT_EQ(Real("random_get_seed", {}), seed);
}

}  // namespace
