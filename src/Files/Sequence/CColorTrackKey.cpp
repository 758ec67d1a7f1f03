// CColorTrackKey: construction under its script class and properties (the colour by component or whole), marking its own curve.
#include "Files/Sequence/CColorTrackKey.h"

#include <iterator>

#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/TrackKeyProperties.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

// Script components, in order: alpha, red, green, blue; where each sits in the colour word.
constexpr int32_t kComponents = 4;
constexpr uint32_t kComponentShift[kComponents] = {24, 0, 8, 16};
constexpr uint32_t kByteMax = 255;

uint32_t ComponentByte(uint32_t colour, int32_t component)
{
    return (colour >> kComponentShift[component]) & kByteMax;
}

// A component's fraction as a whole number of 255ths: truncated (past the integers: the lowest one).
int32_t Scaled(double fraction)
{
    return Real_ToInt32Truncated(fraction * kByteMax);
}

void GetColour(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    const CColorTrackKey* key = TrackKey_Self<CColorTrackKey>(self);
    if (key == nullptr) {
        return;
    }
    const int32_t index = Property_Index(args[0]);
    if (index == ARRAY_NO_INDEX) {
        double components[kComponents];
        for (int32_t c = 0; c < kComponents; ++c) {
            components[c] = static_cast<float>(ComponentByte(key->colour, c)) / 255.0f;
        }
        Script_ReturnRealArray(*result, components, kComponents);
        return;
    }
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kComponents)) {
        VM_Error("trying to access index %d from an array with 4 elements", index);
        return;
    }
    RValue_SetReal(result, static_cast<float>(ComponentByte(key->colour, index)) / 255.0f);
}

// One component: a number is a fraction, anything else a whole number of 255ths; limited to 255 by an
// unsigned comparison, so that a negative result also gives 255. The curve stays.
void SetComponent(CColorTrackKey* key, int32_t index, RValue* value)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kComponents)) {
        VM_Error("Specified array index %d out of range trying to set colour track key value", index);
        return;
    }
    const int32_t whole = value->Kind() == KIND_NUMBER ? Scaled(value->real) : KVGetInt32(value, 0);
    const uint32_t byte = static_cast<uint32_t>(whole) > kByteMax ? kByteMax : static_cast<uint32_t>(whole);
    const uint32_t shift = kComponentShift[index];
    key->colour = (key->colour & ~(kByteMax << shift)) | byte << shift;
}

// All four components from an array of fractions (alpha first), each kept to its low 8 bits.
void SetComponents(CColorTrackKey* key, RefArray* entries)
{
    if (entries == nullptr || RefArray_Length(entries) != kComponents) {
        VM_Error("Invalid array passed to color property");
        return;
    }
    uint32_t colour = 0;
    for (int32_t c = 0; c < kComponents; ++c) {
        const uint32_t byte = static_cast<uint32_t>(Scaled(RValue_ToReal(RefArray_ElementAt(entries, c)))) & kByteMax;
        colour |= byte << kComponentShift[c];
    }
    key->colour = colour;
    TrackKey_DropCurve(&key->curve);
}

void SetColour(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    CColorTrackKey* key = TrackKey_Self<CColorTrackKey>(self);
    if (key == nullptr) {
        return;
    }
    const int32_t index = Property_Index(args[1]);
    if (index != ARRAY_NO_INDEX) {
        SetComponent(key, index, args[0]);
    } else if (args[0]->Kind() == KIND_ARRAY) {
        SetComponents(key, args[0]->arr);
    } else {
        key->colour = static_cast<uint32_t>(RValue_ToInt32(args[0]));
        TrackKey_DropCurve(&key->curve);
    }
}

// color and colour are one accessor pair under two names.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    TRACK_KEY_CHANNEL_ROW,
    {"color", &GetColour, &SetColour},
    {"colour", &GetColour, &SetColour},
    {"curve", &TrackKey_GetCurveOf<CColorTrackKey>, &TrackKey_SetCurveOf<CColorTrackKey>},
};

}  // namespace

CColorTrackKey::CColorTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", kProperties,
                    static_cast<int32_t>(std::size(kProperties)))
{
}

bool CColorTrackKey::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CTrackKeyBase::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(curve.curve);
    return true;
}
