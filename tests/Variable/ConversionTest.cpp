// The conversions the setters share, case by case through real setters: rounding, truncation, narrowing, flag rules, indices and handles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Run/RunGame.h"
#include "Variable/VariableTestSupport.h"

namespace {

// Assigns values to real built-in variables and reads them back, to pin down how the setters
// convert numbers, other kinds, indices and handles. The fixture supplies the instance and the
// error record; variables that belong to no instance are used with a null one. Several tests need
// an empty error record at a given point, so the order of their stores and clears matters.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What score and alarm hold after a number that is NaN or outside the int32 range; no error
// accompanies it.
constexpr int32_t kInvalid = INT32_MIN;

using ConversionTest = VariableTest;

// One number is sent through four setters, each with its own rule, so a row shows where the rules
// part: -2.7 is -3 rounded, -2 truncated, set under rule A and clear under rule B.
struct NumberCase {
    double assigned;
    double score;  // rounded, ties to even
    double alarm;  // truncated toward zero
    double solid;  // flag rule A
    double showScore;  // flag rule B
};

TEST_F(ConversionTest, NumbersFollowEachRule)
{
    // NaN and -1 set a rule A flag but not a rule B one, while 0.5 sets neither. 2147483647.4 lies
    // above the int32 maximum, yet it still converts to that maximum instead of counting as out of
    // range.
    const NumberCase cases[] = {
        {0.5, 0, 0, 0, 0},
        {-1, -1, -1, 1, 0},
        {1.5, 2, 1, 1, 1},
        {2.5, 2, 2, 1, 1},
        {3.5, 4, 3, 1, 1},
        {-2.7, -3, -2, 1, 0},
        {kNaN, kInvalid, kInvalid, 1, 0},
        {1e300, kInvalid, kInvalid, 1, 0},
        {-1e300, kInvalid, kInvalid, 1, 0},
        {2147483647.4, 2147483647, 2147483647, 1, 1},
    };
    for (const NumberCase& c : cases) {
        EXPECT_TRUE(SetReal("score", nullptr, c.assigned));
        EXPECT_EQ(GetReal("score", nullptr), c.score) << c.assigned;
        EXPECT_TRUE(SetReal("alarm", m_self, c.assigned, 3));
        EXPECT_EQ(GetReal("alarm", m_self, 3), c.alarm) << c.assigned;
        EXPECT_TRUE(SetReal("solid", m_self, c.assigned));
        EXPECT_EQ(GetReal("solid", m_self), c.solid) << c.assigned;
        EXPECT_TRUE(SetReal("show_score", nullptr, c.assigned));
        EXPECT_EQ(GetReal("show_score", nullptr), c.showScore) << c.assigned;
    }
    EXPECT_TRUE(m_errors->Errors().empty());
}

TEST_F(ConversionTest, OtherKindsGoThroughTheGeneralConversion)
{
    EXPECT_TRUE(Set("score", nullptr, Variable_TestString("42")));
    EXPECT_EQ(GetReal("score", nullptr), 42);
    EXPECT_TRUE(Set("score", nullptr, RValue_MakeInt64(7)));
    EXPECT_EQ(GetReal("score", nullptr), 7);
    EXPECT_TRUE(Set("score", nullptr, RValue_MakeBool(true)));
    EXPECT_EQ(GetReal("score", nullptr), 1);
    EXPECT_TRUE(m_errors->Errors().empty());

    // Text that is no number does raise an error, unlike the out-of-range numbers above.
    Set("score", nullptr, Variable_TestString("many"));
    EXPECT_EQ(m_errors->LastError(), "unable to convert string \"many\" to number");
}

TEST_F(ConversionTest, SinglePrecisionFieldsNarrow)
{
    EXPECT_TRUE(SetReal("x", m_self, 0.1));
    // The field is a float, so 0.1 comes back as the nearest float widened to double, which
    // differs from the double 0.1.
    EXPECT_EQ(GetReal("x", m_self), static_cast<double>(0.1f));
    // Too large for a float, so the stored value becomes infinity and not an error.
    EXPECT_TRUE(SetReal("image_speed", m_self, 1e300));
    EXPECT_TRUE(std::isinf(GetReal("image_speed", m_self)));
}

TEST_F(ConversionTest, FlagRulesCAndD)
{
    // A new instance is drawn by the sequence that binds it; rule D reads the value as a boolean:
    // 0.5 is not above 0.5. The variable is the flag the layer and the sequence drawing test.
    EXPECT_EQ(GetReal("drawn_by_sequence", m_self), 1);
    EXPECT_TRUE(SetReal("drawn_by_sequence", m_self, 0.5));
    EXPECT_EQ(GetReal("drawn_by_sequence", m_self), 0);
    EXPECT_FALSE(m_self->HasFlag(INSTANCE_FLAG_DRAWN_BY_SEQUENCE));
    EXPECT_TRUE(SetReal("drawn_by_sequence", m_self, 0.6));
    EXPECT_EQ(GetReal("drawn_by_sequence", m_self), 1);
    EXPECT_TRUE(m_self->HasFlag(INSTANCE_FLAG_DRAWN_BY_SEQUENCE));
    // Rule B on timelines: 1.5 sets, 0.5 clears.
    EXPECT_TRUE(SetReal("timeline_running", m_self, 1.5));
    EXPECT_EQ(GetReal("timeline_running", m_self), 1);
    EXPECT_TRUE(SetReal("timeline_running", m_self, 0.5));
    EXPECT_EQ(GetReal("timeline_running", m_self), 0);
}

TEST_F(ConversionTest, FixedArraysSendOutOfRangeIndicesToElementZero)
{
    for (int32_t index : {-1, 12, ARRAY_NO_INDEX}) {
        // Clears element zero first, so the 5 read below must come from this pass and not from the
        // one before.
        SetReal("alarm", m_self, 0, 0);
        EXPECT_TRUE(SetReal("alarm", m_self, 5, index));
        EXPECT_EQ(GetReal("alarm", m_self, 0), 5) << index;
    }
    EXPECT_TRUE(SetReal("view_xview", nullptr, 33, 0));
    // Reads follow the same rule as stores: indices 8 and -1 both return the 33 held in element
    // zero.
    EXPECT_EQ(GetReal("view_xview", nullptr, 8), 33);
    EXPECT_EQ(GetReal("view_xview", nullptr, -1), 33);
}

TEST_F(ConversionTest, HandlesAreReadWithoutARangeCheck)
{
    // The index is stored whether or not such a sprite exists, and it reads back as a reference
    // that joins the type with the index.
    EXPECT_TRUE(SetReal("sprite_index", m_self, 9999));
    RValue sprite = Get("sprite_index", m_self);
    EXPECT_EQ(sprite.Kind(), KIND_REF);
    EXPECT_EQ(sprite.i64, RValue_RefPayload(0x1000001, 9999));
    EXPECT_TRUE(m_errors->Errors().empty());

    Set("sprite_index", m_self, RValue_MakeRef(0x1000001, 3));
    EXPECT_EQ(m_self->spriteIndex, 3);

    Set("sprite_index", m_self, RValue_MakeUndefined());
    EXPECT_FALSE(m_errors->Errors().empty());
    // Without this, the error from the undefined value would satisfy the check on the room
    // reference.
    m_errors->Clear();
    Set("mask_index", m_self, RValue_MakeRef(0x1000003, 1));  // a room is not a sprite
    EXPECT_FALSE(m_errors->Errors().empty());
}

TEST_F(ConversionTest, ReadOnlyVariablesHaveNoSetter)
{
    for (const char* name : {"bbox_left", "id", "object_index", "image_number", "instance_count", "fps"}) {
        const BuiltinVariable* entry = Variable_BuiltIn_Get(Variable_BuiltIn_Find(name));
        // Fatal, because the next lines dereference the entry.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->setter, nullptr) << name;
        EXPECT_EQ(entry->canSet, 0) << name;
    }
}

}  // namespace
