// Keyframe-data and evaluated-node properties read and written from byte code: every key class's fields, curves, colours, events and texts, and a node's transform, colours, kind values, text values and effects with the value bits their writes set.
#include "SequencePropertyTestSupport.h"

#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAudioEffectTrackKey.h"
#include "Files/Sequence/CAudioTrackKey.h"
#include "Files/Sequence/CBoolTrackKey.h"
#include "Files/Sequence/CColorTrackKey.h"
#include "Files/Sequence/CGraphicTrackKey.h"
#include "Files/Sequence/CInstanceTrackKey.h"
#include "Files/Sequence/CMessageEventKey.h"
#include "Files/Sequence/CMomentEventKey.h"
#include "Files/Sequence/CParticleTrackKey.h"
#include "Files/Sequence/CRealTrackKey.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/CSequenceTrackKey.h"
#include "Files/Sequence/CSpriteFramesTrackKey.h"
#include "Files/Sequence/CStringTrackKey.h"
#include "Files/Sequence/CTextTrackKey.h"
#include "Files/Sequence/SequenceMatrix.h"
#include "Files/Sequence/SequenceTable.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/CollectorTestSupport.h"
#include "Harness/PropertyScript.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives keyframe and evaluated-node properties through the script property path and compares what
// scripts read back with the fields stored in the objects. Values are built as script values by
// Numbers, Word and ArrayOf, written by name with an optional index, and read back through helpers
// that free what they receive. The key tests cover conversion, refusal and the choice between a
// plain value and a curve. The node tests also watch valueMask and overrideFlags, in which a write
// records what it replaced, and check that a property of another track kind answers with a
// default.
RValue Numbers(const std::vector<double>& numbers)
{
    RValue array = RValue_MakeUndefined();
    Script_ReturnRealArray(array, numbers.data(), static_cast<int32_t>(numbers.size()));
    return array;
}

// The numbers of an array read (NaN for entries that are no number); the value is freed.
std::vector<double> ReadNumbers(RValue value)
{
    std::vector<double> numbers;
    if (value.Kind() == KIND_ARRAY && value.arr != nullptr) {
        for (int32_t i = 0; i < RefArray_Length(value.arr); ++i) {
            const RValue* entry = RefArray_ElementAt(value.arr, i);
            // NaN equals nothing, itself included, so an entry of the wrong kind makes the
            // caller's vector comparison fail instead of passing as some number.
            numbers.push_back(entry->Kind() == KIND_NUMBER ? entry->real : std::nan(""));
        }
    }
    // The entries belong to the array, so they are copied out before the value is freed.
    RValue_Free(&value);
    return numbers;
}

// Takes over the value and frees it, so a caller can pass the result of a property read directly.
// A value that is no array gives an empty list.
std::vector<std::string> ReadTexts(RValue value)
{
    std::vector<std::string> texts;
    if (value.Kind() == KIND_ARRAY && value.arr != nullptr) {
        for (int32_t i = 0; i < RefArray_Length(value.arr); ++i) {
            const char* text = RValue_StringText(RefArray_ElementAt(value.arr, i));
            // An entry without text becomes a visible marker, which keeps it apart from an empty
            // string.
            texts.emplace_back(text != nullptr ? text : "<none>");
        }
    }
    RValue_Free(&value);
    return texts;
}

// The float result for a colour byte of 0x80. It must be computed in float: reads widen a stored
// float to double, and a quotient computed in double would differ in its last digits and fail the
// exact comparisons.
constexpr float k128 = 128.0f / 255.0f;

// A colour word as scripts write it: the number of its 32 bits read as a signed integer.
RValue Word(uint32_t colour)
{
    // With the top bit set the number is negative: 0x80FF0000 becomes -2130771968.
    return RValue_MakeReal(static_cast<int32_t>(colour));
}

// A script array of the values, in order (the values are freed).
RValue ArrayOf(std::vector<RValue> values)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, GC_GetContextOrGlobal());
    for (size_t i = 0; i < values.size(); ++i) {
        RValue_SetIndexed(&array, &values[i], nullptr, static_cast<int32_t>(i));
        // The source is released only after it has been stored, so the array entry has to stay
        // valid without it; the event texts read back later rely on this.
        RValue_Free(&values[i]);
    }
    return array;
}

class SequenceKeyPropertiesTest : public SequencePropertyTest {
protected:
    // A node evaluated from a track of the type.
    TrackEvalNode* NodeOf(int32_t trackType)
    {
        TrackEvalNode* node = Rooted(new TrackEvalNode());
        // The type of this track decides which kind-dependent properties the node answers, so a
        // node needs a track before such a property is used.
        node->track = Rooted(new CSequenceBaseTrack(trackType));
        return node;
    }
};

// A scalar write then read of one property, the stored number, and the error it raises.
struct ScalarCase {
    KVObjectBase* object;
    const char* property;
    RValue value;
    // The number expected on reading, which differs from the one written wherever the property
    // converts or cuts it.
    double read;
};

TEST_F(SequenceKeyPropertiesTest, EveryKeyClassReadsAndWritesItsFieldsAndChannel)
{
    auto* audio = Rooted(new CAudioTrackKey());
    auto* flag = Rooted(new CBoolTrackKey());
    auto* graphic = Rooted(new CGraphicTrackKey());
    auto* instance = Rooted(new CInstanceTrackKey());
    auto* particle = Rooted(new CParticleTrackKey());
    auto* frames = Rooted(new CSpriteFramesTrackKey());
    auto* text = Rooted(new CTextTrackKey());
    auto* moment = Rooted(new CMomentEventKey());
    // Conversions shown by the rows: 4.8 is cut to 4, the text "-2" becomes a number, 0x1FF keeps
    // its low byte 0xFF, and 0x102 keeps 2. The rows run in order on shared keys, and the checks
    // after the loop rely on what the last write to each property left behind.
    ScalarCase cases[] = {
        {audio, "soundIndex", RValue_MakeReal(4.8), 4},
        {audio, "emitterIndex", RowArg_Text("-2"), -2},
        {audio, "playbackMode", RValue_MakeReal(1), 1},
        {flag, "value", RValue_MakeReal(0.4), 0},
        {flag, "value", RowArg_Text("1"), 1},
        {graphic, "spriteIndex", RValue_MakeReal(7), 7},
        {instance, "objectIndex", RValue_MakeReal(3), 3},
        {particle, "particleSystemIndex", RValue_MakeReal(2), 2},
        {frames, "imageIndex", RValue_MakeReal(9), 9},
        {text, "wrap", RValue_MakeReal(5), 1},
        {text, "wrapMode", RValue_MakeReal(0), 0},
        {text, "wrapMode", RValue_MakeReal(2), 1},
        {text, "alignmentV", RValue_MakeReal(0x1FF), 0xFF},
        {text, "alignmentH", RValue_MakeReal(0x102), 2},
        {text, "origin", RValue_MakeReal(4), 4},
        {text, "fontIndex", RValue_MakeReal(6), 6},
        {moment, "channel", RValue_MakeReal(2), 2},
        {text, "channel", RValue_MakeReal(-5), -5},
    };
    for (ScalarCase& c : cases) {
        PropertyScript_Write(c.object, c.property, c.value);
        EXPECT_EQ(PropertyScript_Number(c.object, c.property), c.read) << c.object->className << "." << c.property;
    }
    EXPECT_EQ(text->alignmentH, 2) << "each alignment keeps its own byte";
    EXPECT_EQ(text->alignmentV, 0xFF);
    EXPECT_EQ(text->wrapMode, 2) << "wrapMode keeps the number written, read as 0 or 1";

    PropertyScript_Write(text, "text", RowArg_Text("hello"));
    RValue read = PropertyScript_Read(text, "text");
    EXPECT_STREQ(RValue_StringText(&read), "hello");
    RValue_Free(&read);
    // A text-valued property accepts a number and stores its written form, so 12 ends up as the
    // string "12".
    auto* string = Rooted(new CStringTrackKey());
    PropertyScript_Write(string, "value", RValue_MakeReal(12));
    EXPECT_STREQ(string->value, "12") << "the value's text form";

    ScriptErrorCapture errors;
    // Index 0 is refused as well, because the property is a single value. The sprite index
    // therefore keeps the 7 written by the table above.
    PropertyScript_Write(graphic, "spriteIndex", RValue_MakeReal(1), 0);
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
    EXPECT_EQ(graphic->spriteIndex, 7);
}

TEST_F(SequenceKeyPropertiesTest, ParameterKeysFollowACurveByObjectOrIndexUntilAValueDropsIt)
{
    CAnimCurve* named = AnimCurveTable_Create();
    ASSERT_NE(named, nullptr);
    // The two curves take different paths: one from the table is remembered by its index, while
    // one outside the table has no index and is held by pointer as an embedded curve.
    CAnimCurve* own = Rooted(new CAnimCurve());  // in no table: it becomes the key's own
    auto* real = Rooted(new CRealTrackKey());
    auto* effect = Rooted(new CAudioEffectTrackKey());
    auto* colour = Rooted(new CColorTrackKey());
    // The vector names the common base because the three key classes have different pointer types.
    for (KVObjectBase* key : std::vector<KVObjectBase*>{real, effect, colour}) {
        // A key without a curve reads as the number -1, not as undefined or a null object.
        EXPECT_EQ(PropertyScript_Number(key, "curve"), -1.0) << key->className;
        PropertyScript_Write(key, "curve", RowArg_Object(named));
        EXPECT_EQ(PropertyScript_Object(key, "curve"), named) << key->className;
        PropertyScript_Write(key, "curve", RValue_MakeReal(named->index));
        EXPECT_EQ(PropertyScript_Object(key, "curve"), named) << key->className << ": by index";
        PropertyScript_Write(key, "curve", RowArg_Object(own));
        EXPECT_EQ(PropertyScript_Object(key, "curve"), own) << key->className << ": its own";
        ScriptErrorCapture errors;
        // No curve has index 999. The write must fail before the old reference is touched, so the
        // key still has its embedded curve afterwards.
        PropertyScript_Write(key, "curve", RValue_MakeReal(999));
        EXPECT_EQ(errors.LastError(), "Invalid curve passed to curve property of keyframe channel");
        EXPECT_EQ(PropertyScript_Object(key, "curve"), own) << key->className << ": the curve stays";
    }
    // The loop ended with the embedded curve in place. Index and pointer are alternatives, so the
    // index has gone back to -1.
    EXPECT_EQ(real->curve.embedded, 1);
    EXPECT_EQ(real->curve.index, -1);
    // Value and curve exclude each other: writing a value clears the curve reference, and with it
    // the embedded flag.
    PropertyScript_Write(real, "value", RValue_MakeReal(3));
    EXPECT_EQ(PropertyScript_Number(real, "value"), 3.0);
    EXPECT_EQ(PropertyScript_Number(real, "curve"), -1.0) << "a value drops the curve";
    EXPECT_EQ(real->curve.embedded, 0);
    PropertyScript_Write(effect, "value", RowArg_Text("0.25"));
    // 0.25 has an exact float form, so the text can be checked without a tolerance.
    EXPECT_EQ(effect->value, 0.25f);
    EXPECT_EQ(effect->curve.curve, nullptr);

    GCTest_CollectNow();
    EXPECT_TRUE(GCTest_IsAlive(own)) << "the key keeps its own curve";
}

TEST_F(SequenceKeyPropertiesTest, AColourKeyIsWrittenByComponentWholeOrAsAWord)
{
    auto* key = Rooted(new CColorTrackKey());
    CAnimCurve* curve = AnimCurveTable_Create();
    ASSERT_NE(curve, nullptr);
    struct Case {
        const char* property;
        RValue value;
        int32_t index;
        uint32_t colour;   // 0xAABBGGRR after the write
        bool curveKept;
    };
    // Each row starts from the colour the row before it left. Component 3 is blue: 0.5 * 255 =
    // 127.5 is cut to 0x7F. A component out of range ends at 0xFF, as 300 on green does, while an
    // array entry keeps only its low byte: 2 * 255 = 510 = 0x1FE is stored as 0xFE, and -1 * 255 =
    // -255 as 0x01.
    Case cases[] = {
        {"colour", Numbers({1, 1, 0, 0}), ARRAY_NO_INDEX, 0xFF0000FFu, false},
        {"color", RValue_MakeReal(0.5), 3, 0xFF7F00FFu, true},
        {"colour", RValue_MakeReal(-1), 1, 0xFF7F00FFu, true},
        {"colour", RValue_MakeReal(0), 1, 0xFF7F0000u, true},
        {"color", RValue_MakeInt32(300), 2, 0xFF7FFF00u, true},
        {"colour", RValue_MakeReal(0), 0, 0x007FFF00u, true},
        {"colour", Numbers({-1, 2, 0.5, 1.5}), ARRAY_NO_INDEX, 0x017E7FFEu, false},
        {"colour", Word(0x80FF0000u), ARRAY_NO_INDEX, 0x80FF0000u, false},
    };
    for (Case& c : cases) {
        // The curve reference is set again before each write so that the row alone shows whether
        // it survives. Writing one component keeps it; replacing the whole colour by array or word
        // drops it.
        key->curve = TrackKeyCurveRef{0, curve->index, nullptr};
        PropertyScript_Write(key, c.property, c.value, c.index);
        EXPECT_EQ(key->colour, c.colour) << c.property << "[" << c.index << "]";
        EXPECT_EQ(key->curve.index == curve->index, c.curveKept) << c.property << "[" << c.index << "]";
    }
    // The last row left 0x80FF0000. On a key the bytes run alpha, blue, green, red from the top,
    // so 0xFF is blue and comes last in the array.
    EXPECT_EQ(ReadNumbers(PropertyScript_Read(key, "colour")), (std::vector<double>{k128, 0, 0, 1}))
        << "alpha first, then red, green and blue";
    EXPECT_FLOAT_EQ(static_cast<float>(PropertyScript_Number(key, "color", 3)), 1.0f);

    ScriptErrorCapture errors;
    struct Refusal {
        RValue value;
        int32_t index;
        const char* error;
    };
    // Index 4 is the first past the end. Index -1 is reported as an index of its own, so it must
    // stay distinct from ARRAY_NO_INDEX, which stands for a write of the whole property. An array
    // of three is refused rather than filled up.
    Refusal refusals[] = {
        {RValue_MakeReal(0), 4, "Specified array index 4 out of range trying to set colour track key value"},
        {RValue_MakeReal(0), -1, "Specified array index -1 out of range trying to set colour track key value"},
        {Numbers({1, 1, 1}), ARRAY_NO_INDEX, "Invalid array passed to color property"},
    };
    for (Refusal& r : refusals) {
        errors.Clear();
        PropertyScript_Write(key, "colour", r.value, r.index);
        EXPECT_EQ(errors.LastError(), r.error);
        // A refused write changes nothing, not even the components that were valid.
        EXPECT_EQ(key->colour, 0x80FF0000u);
    }
    errors.Clear();
    RValue past = PropertyScript_Read(key, "colour", 4);
    RValue_Free(&past);
    EXPECT_EQ(FirstError(errors), "trying to access index 4 from an array with 4 elements");
}

TEST_F(SequenceKeyPropertiesTest, MessageEventsAreWrittenWholeAndByEntryAsTexts)
{
    auto* key = Rooted(new CMessageEventKey());
    // Writing at an index equal to the current count appends: 0 on the empty list, then 1. An
    // index below the count replaces that entry, as the later write to 0 does.
    PropertyScript_Write(key, "events", RowArg_Text("first"), 0);
    PropertyScript_Write(key, "events", RowArg_Text("second"), 1);
    EXPECT_EQ(ReadTexts(PropertyScript_Read(key, "events")), (std::vector<std::string>{"first", "second"}));
    PropertyScript_Write(key, "events", RowArg_Text("again"), 0);
    RValue entry = PropertyScript_Read(key, "events", 0);
    EXPECT_STREQ(RValue_StringText(&entry), "again");
    RValue_Free(&entry);

    ScriptErrorCapture errors;
    struct Refusal {
        RValue value;
        int32_t index;
        std::string error;
    };
    // With two events, index 5 would leave a gap and is refused. Entries must already be texts, as
    // numbers are not converted here. One wrong entry rejects the array as a whole, and the
    // message gives its position, counted from 0.
    Refusal refusals[] = {
        {RowArg_Text("x"), 5, std::string("Array index 5 passed to events property") + kIndexError},
        {RValue_MakeReal(1), 0, "Parameter passed to events property is not a string"},
        {ArrayOf({RowArg_Text("s"), RValue_MakeReal(1)}), ARRAY_NO_INDEX,
         "Entry 1 in array passed to events property is not a string"},
    };
    for (Refusal& r : refusals) {
        errors.Clear();
        PropertyScript_Write(key, "events", r.value, r.index);
        EXPECT_EQ(errors.LastError(), r.error);
        // The count proves that no refused write appended or cleared anything, including the array
        // whose first entry was valid.
        EXPECT_EQ(key->eventCount, 2);
    }
    errors.Clear();
    RValue past = PropertyScript_Read(key, "events", 2);
    RValue_Free(&past);
    EXPECT_EQ(FirstError(errors), "Trying to access entry 2 in an array with 2 elements");
    PropertyScript_Write(key, "events", RValue_MakeReal(4));
    EXPECT_EQ(key->eventCount, 2) << "a value that is no array is ignored";
    // An array replaces the list instead of adding to it, so two events become one.
    RValue whole = ArrayOf({RowArg_Text("only")});
    PropertyScript_Write(key, "events", whole);
    EXPECT_EQ(ReadTexts(PropertyScript_Read(key, "events")), std::vector<std::string>{"only"});
}

TEST_F(SequenceKeyPropertiesTest, ASequenceKeyNamesOnlySequencesOfTheTable)
{
    CSequence* nested = SequenceTable_Create();
    ASSERT_NE(nested, nullptr);
    auto* key = Rooted(new CSequenceTrackKey());
    EXPECT_EQ(PropertyScript_Number(key, "sequence"), -1.0);
    // The key stores the table index and not the object; reading looks the sequence up again and
    // returns the object.
    PropertyScript_Write(key, "sequence", RowArg_Object(nested));
    EXPECT_EQ(PropertyScript_Object(key, "sequence"), nested);
    // The index is reset first so that the next check cannot pass on the value left by the write
    // of the object.
    key->sequence = -1;
    PropertyScript_Write(key, "sequence", RValue_MakeReal(nested->index));
    EXPECT_EQ(key->sequence, nested->index);
    ScriptErrorCapture errors;
    // No sequence sits at 99, so the write raises an error and the earlier index remains.
    PropertyScript_Write(key, "sequence", RValue_MakeReal(99));
    EXPECT_EQ(errors.LastError(), "Invalid sequence passed to sequence property of keyframe channel");
    EXPECT_EQ(key->sequence, nested->index);
}

TEST_F(SequenceKeyPropertiesTest, TransformWritesRebuildTheMatrixAndSetTheirBits)
{
    TrackEvalNode* node = NodeOf(SEQUENCE_TRACK_GRAPHIC);
    struct Case {
        const char* property;
        double value;
        // The mask needs 64 bits because text properties use bits 32 and 33, and that is why the
        // shifts start from 1ull.
        uint64_t bits;
        uint8_t flags;
    };
    // Some properties share a bit: posx and posy set 14, scalex and scaley 15, the three falloff
    // values 7. The origins set no value bit, only their override flags, while imageindex and
    // imagespeed set one of each.
    const Case cases[] = {
        {"posx", 10, 1ull << 14, 0},     {"posy", 20, 1ull << 14, 0},      {"rotation", 90, 1ull << 8, 0},
        {"scalex", 2, 1ull << 15, 0},    {"scaley", 3, 1ull << 15, 0},     {"xorigin", 4, 0, 1},
        {"yorigin", 5, 0, 2},            {"gain", 0.5, 1ull << 5, 0},      {"pitch", 2, 1ull << 6, 0},
        {"falloffRef", 1, 1ull << 7, 0}, {"falloffMax", 2, 1ull << 7, 0},  {"falloffFactor", 3, 1ull << 7, 0},
        {"imageindex", 2, 1ull << 18, 8}, {"imagespeed", 0.5, 1ull << 17, 4},
    };
    for (const Case& c : cases) {
        // Both masks are cleared for each row, so a row shows exactly the bits of its own write.
        // The values themselves stay and build up the transform compared below.
        node->valueMask = 0;
        node->overrideFlags = 0;
        PropertyScript_Write(node, c.property, RValue_MakeReal(c.value));
        EXPECT_EQ(PropertyScript_Number(node, c.property), c.value) << c.property;
        EXPECT_EQ(node->valueMask, c.bits) << c.property;
        EXPECT_EQ(node->overrideFlags, c.flags) << c.property;
    }
    Matrix4 expected = Matrix_Identity();
    // The arguments are x, y, both scales, the rotation and the origin, with the numbers written
    // by the loop. A match shows that the node's matrix was kept up to date by single property
    // writes, with no separate rebuild call.
    SequenceMatrix_Compose(&expected, 10, 20, 2, 3, 90, 4, 5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(node->matrix.m[i], expected.m[i]) << i;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(PropertyScript_Number(node, "matrix", 12)), expected.m[12]);

    node->valueMask = 0;
    std::vector<double> elements(16, 0.0);
    // An identity matrix with 7 in element 12, which differs from the composed matrix and so shows
    // that the write replaced it.
    elements[0] = elements[5] = elements[10] = elements[15] = 1;
    elements[12] = 7;
    PropertyScript_Write(node, "matrix", Numbers(elements));
    EXPECT_EQ(ReadNumbers(PropertyScript_Read(node, "matrix")), elements);
    // Writing the whole matrix counts as replacing rotation, position and scale, so it sets all
    // three bits. The numbers are not taken apart again: posx still holds 10 although element 12
    // is now 7.
    EXPECT_EQ(node->valueMask, (1ull << 8) | (1ull << 14) | (1ull << 15));
    EXPECT_EQ(node->posx, 10.0f) << "the matrix leaves the position";
    PropertyScript_Write(node, "matrix", RValue_MakeReal(9), 13);
    EXPECT_EQ(node->matrix.m[13], 9.0f);

    ScriptErrorCapture errors;
    // The valid indices are 0 to 15. Both ends are checked, with 16 on writing and -1 on reading,
    // and the two paths word their messages with a different first letter.
    PropertyScript_Write(node, "matrix", RValue_MakeReal(0), 16);
    EXPECT_EQ(errors.LastError(), "Trying to access index 16 from an array with 16 elements");
    PropertyScript_Write(node, "matrix", Numbers({1, 2}));
    EXPECT_EQ(errors.LastError(), "Invalid array passed to matrix property");
    errors.Clear();
    RValue past = PropertyScript_Read(node, "matrix", -1);
    RValue_Free(&past);
    EXPECT_EQ(FirstError(errors), "trying to access index -1 from an array with 16 elements");
    PropertyScript_Write(node, "posx", RValue_MakeReal(1), 0);
    EXPECT_EQ(errors.LastError(), "trying to index a property which is not an array");
    EXPECT_EQ(node->posx, 10.0f);
}

TEST_F(SequenceKeyPropertiesTest, NodeColoursAreQuadruplesAlphaFirstWrittenByComponentArrayOrWord)
{
    TrackEvalNode* node = NodeOf(SEQUENCE_TRACK_GRAPHIC);
    // On a node the word is read as alpha, red, green, blue from the top, so 0x80FF0000 is red
    // here, while the same word written to a colour key is blue. Writing under one spelling and
    // reading under the other shows that both names reach the same field.
    PropertyScript_Write(node, "coloradd", Word(0x80FF0000u));
    EXPECT_EQ(ReadNumbers(PropertyScript_Read(node, "colouradd")), (std::vector<double>{k128, 1, 0, 0}));
    EXPECT_EQ(node->valueMask, 1ull << 9);
    node->valueMask = 0;
    PropertyScript_Write(node, "colormultiply", RValue_MakeReal(0.5), 2);
    // Scripts count alpha, red, green, blue, but the field stores red, green, blue, alpha. Script
    // index 2 is therefore element 1, and script index 0 is element 3.
    EXPECT_EQ(node->colorMultiply[1], 0.5f) << "index 2 is green";
    EXPECT_EQ(node->valueMask, 0u) << "a component sets no bit";
    // Node colours are floats and are not limited to 1, so 2, 3 and 4 come back unchanged.
    PropertyScript_Write(node, "colourmultiply", Numbers({0.25, 2, 3, 4}));
    EXPECT_EQ(ReadNumbers(PropertyScript_Read(node, "colormultiply")), (std::vector<double>{0.25, 2, 3, 4}));
    EXPECT_EQ(node->colorMultiply[3], 0.25f) << "entry 0 is alpha";
    EXPECT_EQ(node->valueMask, 1ull << 10);

    ScriptErrorCapture errors;
    // An array must have exactly four entries: one is refused here and five below. The message
    // names the property in its own capitals, whatever spelling the script used.
    PropertyScript_Write(node, "colormultiply", Numbers({1}));
    EXPECT_EQ(errors.LastError(), "Invalid array passed to colorMultiply property");
    PropertyScript_Write(node, "coloradd", Numbers({1, 2, 3, 4, 5}));
    EXPECT_EQ(errors.LastError(), "Invalid array passed to colorAdd property");
    PropertyScript_Write(node, "coloradd", RValue_MakeReal(1), 4);
    EXPECT_EQ(errors.LastError(), "Trying to access index 4 from an array with 4 elements");
    errors.Clear();
    RValue past = PropertyScript_Read(node, "colormultiply", 4);
    RValue_Free(&past);
    EXPECT_EQ(FirstError(errors), "trying to access index 4 from an array with 4 elements");
    // The alpha written by the last accepted array is still there after the refusals.
    EXPECT_EQ(node->colorMultiply[3], 0.25f);
}

TEST_F(SequenceKeyPropertiesTest, KindValuesReadWhatTheTrackMadeAndDefaultsOnOtherKinds)
{
    CSequence* nested = SequenceTable_Create();
    struct Case {
        int32_t trackType;
        const char* property;
        double own;
    };
    const Case cases[] = {
        {SEQUENCE_TRACK_GRAPHIC, "spriteIndex", 3}, {SEQUENCE_TRACK_AUDIO, "emitterIndex", 4},
        {SEQUENCE_TRACK_AUDIO, "soundIndex", 5},    {SEQUENCE_TRACK_PARTICLE, "particleSystemID", 6},
        {SEQUENCE_TRACK_SEQUENCE, "sequenceID", 0},
    };
    for (const Case& c : cases) {
        // Each property is read on its own kind of track and on a group track. Both nodes hold the
        // same numbers, so the -1 on the group comes from the track type and not from an unset
        // field.
        for (int32_t type : {c.trackType, SEQUENCE_TRACK_GROUP}) {
            TrackEvalNode* node = NodeOf(type);
            node->spriteIndex = 3;
            node->emitterIndex = 4;
            node->soundIndex = 5;
            node->particleSystemID = 6;
            // The sequence is the first one made in the table, so its index is the 0 expected by
            // the sequenceID row.
            node->sequenceID = nested->index;
            EXPECT_EQ(PropertyScript_Number(node, c.property), type == c.trackType ? c.own : -1.0) << c.property;
        }
    }
    TrackEvalNode* sequenceNode = NodeOf(SEQUENCE_TRACK_SEQUENCE);
    sequenceNode->sequence = nested;
    // This property gives the sequence object itself, while sequenceID gives its index. On a track
    // of another kind it reads as -1.
    EXPECT_EQ(PropertyScript_Object(sequenceNode, "sequence"), nested);
    EXPECT_EQ(PropertyScript_Object(sequenceNode, "track"), sequenceNode->track);
    EXPECT_EQ(PropertyScript_Number(NodeOf(SEQUENCE_TRACK_GROUP), "sequence"), -1.0);

    for (int32_t type : {SEQUENCE_TRACK_INSTANCE, SEQUENCE_TRACK_GRAPHIC}) {
        TrackEvalNode* node = NodeOf(type);
        node->instanceID = 100042;
        RValue id = PropertyScript_Read(node, "instanceID");
        EXPECT_EQ(id.Kind(), KIND_REF) << "an instance reference";
        // On a track that is no instance track the read still gives a reference, but to -4, so
        // scripts see the same kind of value in both cases.
        EXPECT_EQ(RValue_ToInt32(&id), type == SEQUENCE_TRACK_INSTANCE ? 100042 : -4);
        RValue_Free(&id);
    }

    TrackEvalNode* parent = NodeOf(SEQUENCE_TRACK_GROUP);
    TrackEvalNode* first = NodeOf(SEQUENCE_TRACK_GRAPHIC);
    TrackEvalNode* second = NodeOf(SEQUENCE_TRACK_GRAPHIC);
    // The active tracks form a list linked through next, which scripts see as an array. Entry 1 is
    // therefore found by following one link from the first node.
    parent->activeTracks = first;
    first->next = second;
    first->parent = second->parent = parent;
    EXPECT_EQ(PropertyScript_Object(first, "parent"), parent);
    EXPECT_EQ(PropertyScript_Number(parent, "parent"), -1.0);
    EXPECT_EQ(PropertyScript_Object(parent, "activeTracks", 1), second);

    ScriptErrorCapture errors;
    for (const char* readOnly : {"spriteIndex", "instanceID", "sequence", "track", "parent", "activeTracks"}) {
        // The message is the same for every property, so it is cleared each time to keep an
        // earlier error from satisfying the check.
        errors.Clear();
        PropertyScript_Write(first, readOnly, RValue_MakeReal(1));
        EXPECT_EQ(errors.LastError(), "Unable to set property") << readOnly;
    }
}

TEST_F(SequenceKeyPropertiesTest, TextValuesAndEffectsAreWrittenOnlyOnTextNodes)
{
    TrackEvalNode* text = NodeOf(SEQUENCE_TRACK_TEXT);
    TrackEvalNode* graphic = NodeOf(SEQUENCE_TRACK_GRAPHIC);
    struct Case {
        const char* property;
        double value;
        uint64_t bit;
        // Reading a text property on another kind of node gives a fixed answer: -1 for the frame
        // and spacing values, 0 for the effects.
        double graphicRead;
    };
    // Both frame sizes share bit 20 and both shadow offsets bit 32. The two enable switches are
    // stored without setting a bit.
    const Case cases[] = {
        {"frameSizeX", 40, 1ull << 20, -1},       {"frameSizeY", 30, 1ull << 20, -1},
        {"characterSpacing", 2, 1ull << 21, -1},  {"lineSpacing", 3, 1ull << 22, -1},
        {"paragraphSpacing", 4, 1ull << 23, -1},  {"thickness", 1.5, 1ull << 24, 0},
        {"glowStart", 2, 1ull << 26, 0},          {"glowEnd", 40, 1ull << 27, 0},
        {"outlineDist", 3, 1ull << 29, 0},        {"shadowSoftness", 4, 1ull << 31, 0},
        {"shadowOffsetX", 5, 1ull << 32, 0},      {"shadowOffsetY", 6, 1ull << 32, 0},
        {"effectsEnabled", 1, 0, 0},              {"dropShadowEnabled", 1, 0, 0},
    };
    for (const Case& c : cases) {
        text->valueMask = 0;
        graphic->valueMask = 0;
        PropertyScript_Write(text, c.property, RValue_MakeReal(c.value));
        // The same write goes to the graphic node, where it must raise no bit and leave the answer
        // at its default.
        PropertyScript_Write(graphic, c.property, RValue_MakeReal(c.value));
        EXPECT_EQ(PropertyScript_Number(text, c.property), c.value) << c.property;
        EXPECT_EQ(text->valueMask, c.bit) << c.property;
        EXPECT_EQ(PropertyScript_Number(graphic, c.property), c.graphicRead) << c.property << " on a graphic node";
        EXPECT_EQ(graphic->valueMask, 0u) << c.property << " is ignored on a graphic node";
    }
    EXPECT_EQ(text->textEffects->glowStart, 2.0f) << "glowEnd left glowStart";
    // The field holds 32 although a script reads 0 on this node, so the 0 is the answer for the
    // track kind and not the stored number.
    EXPECT_EQ(graphic->textEffects->glowEnd, 32.0f);

    // Effect colours: alpha apart, the others bytes of the colour word.
    text->valueMask = 0;
    // The word is alpha 0x80, red 0xFF, green 0x80, blue 0. Storage turns the order round, giving
    // 0x0080FF in the low 24 bits, and keeps alpha as a separate float. The top byte is masked off
    // in the checks because alpha is not read from it.
    PropertyScript_Write(text, "glowColour", Word(0x80FF8000u));
    EXPECT_EQ(text->textEffects->glowColour & 0xFFFFFFu, 0x0080FFu) << "red in the low byte";
    EXPECT_FLOAT_EQ(text->textEffects->glowAlpha, k128);
    EXPECT_EQ(text->valueMask, 1ull << 28);
    // Blue passes through a byte: 0.5 * 255 = 127.5 is cut to 127, so it reads back as 127 / 255.
    // Alpha has its own float and returns as exactly 0.5.
    PropertyScript_Write(text, "coreColor", Numbers({0.5, 1, 0, 0.5}));
    EXPECT_EQ(text->textEffects->coreColour & 0xFFFFFFu, 0x7F00FFu);
    EXPECT_EQ(ReadNumbers(PropertyScript_Read(text, "coreColour")),
              (std::vector<double>{0.5, 1, 0, static_cast<float>(127.0f / 255.0f)}));
    // Component writes use the script order: index 0 goes to the separate alpha and index 2 to the
    // green byte. Unlike coloradd and colormultiply, a component write here does set the value
    // bit.
    PropertyScript_Write(text, "shadowColour", RValue_MakeReal(0.25), 0);
    PropertyScript_Write(text, "shadowColour", RValue_MakeReal(1), 2);
    EXPECT_EQ(text->textEffects->shadowAlpha, 0.25f);
    EXPECT_EQ(text->textEffects->shadowColour & 0xFFFFFFu, 0x00FF00u);
    // The glow and core writes above left their own bits in the mask, so only bit 33 is picked
    // out.
    EXPECT_EQ(text->valueMask & (1ull << 33), 1ull << 33);
    EXPECT_EQ(ReadNumbers(PropertyScript_Read(graphic, "outlineColour")), (std::vector<double>{0, 0, 0, 0}));
    // On a graphic node the answer is 0 before the index is looked at, so 9 raises no error.
    EXPECT_EQ(PropertyScript_Number(graphic, "outlineColour", 9), 0.0);
    PropertyScript_Write(graphic, "outlineColour", Numbers({1, 1, 1, 1}));
    EXPECT_EQ(graphic->textEffects->outlineColour, 0xFF000000u) << "ignored on a graphic node";

    ScriptErrorCapture errors;
    // The colour is remembered first, since both writes below must fail without changing it.
    const uint32_t before = text->textEffects->outlineColour;
    PropertyScript_Write(text, "outlineColor", Numbers({1, 1}));
    EXPECT_EQ(errors.LastError(), "Invalid array passed to outlineColor property");
    PropertyScript_Write(text, "outlineColor", RValue_MakeReal(1), 4);
    EXPECT_EQ(errors.LastError(), "Trying to access index 4 from an array with 4 elements");
    EXPECT_EQ(text->textEffects->outlineColour, before);
}

}  // namespace
