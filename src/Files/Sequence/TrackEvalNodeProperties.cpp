// TrackEvalNodeProperties: getters and setters of an evaluated node's fields, the value bits and override flags their writes set, and the rebuilt matrix.
#include "Files/Sequence/TrackEvalNodeProperties.h"

#include <iterator>
#include <vector>

#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/CurveArrayProperty.h"
#include "Files/Sequence/SequenceMatrix.h"
#include "Files/Sequence/SequenceParameters.h"
#include "Files/Sequence/TrackEvalNode.h"

namespace {

// The reference type "instance" that instanceID is read as.
constexpr uint32_t kInstanceRefTag = 0x04000001;
// Colours reach scripts as four components, alpha first; the matrix as its sixteen elements.
constexpr int32_t kComponents = 4;
constexpr int32_t kMatrixElements = 16;
// Serves both as the scale between a fraction and a byte and as the mask that cuts one byte out of
// a word.
constexpr uint32_t kByteMax = 255;
// Where the red, green and blue components sit in a text-effect colour word.
constexpr uint32_t kEffectShift[kComponents] = {0, 0, 8, 16};

using Effects = TrackEvalTextEffects;

// The node the accessor runs on; null on the prototype (every object of the kind is a node).
TrackEvalNode* Node(KVObjectBase* self)
{
    // The kind is compared before the cast, because static_cast does no check of its own.
    return self != nullptr && self->kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(self) : nullptr;
}

// The same for a scalar getter or setter: null too when an index was given (after its error).
TrackEvalNode* ScalarNode(KVObjectBase* self, const RValue* index)
{
    TrackEvalNode* node = Node(self);
    // The node test comes first, so an access on the prototype ends quietly and an index is
    // refused just on a real node.
    return node != nullptr && !Property_RefuseIndex(index) ? node : nullptr;
}

int32_t TrackType(const TrackEvalNode& node)
{
    // A node with no track answers -1 here, so the kind checks below need no null test of their
    // own.
    return node.track != nullptr ? node.track->type : -1;
}

bool IsTextNode(const TrackEvalNode& node)
{
    return TrackType(node) == SEQUENCE_TRACK_TEXT;
}

// The text effects of a text node, made with their defaults when it has none.
Effects& EffectsOf(TrackEvalNode* node)
{
    // InitValues already makes the effects during construction, so this covers a pointer cleared
    // since. The node owns the new object and its destructor deletes it.
    if (node->textEffects == nullptr) {
        node->textEffects = new Effects();
    }
    return *node->textEffects;
}

// The matrix again from the position, scale, rotation and origin.
void RebuildMatrix(TrackEvalNode* node)
{
    // Starting from identity discards what the matrix held, including elements written through the
    // matrix property.
    node->matrix = Matrix_Identity();
    SequenceMatrix_Compose(&node->matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation,
                           node->xorigin, node->yorigin);
}

float Number(const RValue* value)
{
    // Fields are floats while script numbers are doubles, so a value can read back slightly
    // changed: 0.1 returns as about 0.1000000015.
    return static_cast<float>(RValue_ToReal(value));
}

// A fraction as the low 8 bits of its whole number of 255ths.
uint32_t FractionByte(const RValue* value)
{
    // The product is cut, not rounded: 0.5 gives 127.5, stored as 127, which reads back as about
    // 0.498. Values outside 0 to 1 wrap instead of being clamped: 2.0 gives 510, of which the low
    // 8 bits are 254.
    return static_cast<uint32_t>(Real_ToInt32Truncated(RValue_ToReal(value) * kByteMax)) & kByteMax;
}

float ByteFraction(uint32_t word, uint32_t shift)
{
    // For the word 0x00FF8000 and shift 8 the byte is 0x80, so the result is 128 / 255, about
    // 0.502.
    return static_cast<float>((word >> shift) & kByteMax) / 255.0f;
}

// The field is a template argument, so each property gets a plain function pointer of the table's
// getter type. A getter finds its index in args[0]; a setter has the value there and its index in
// args[1].
template <float TrackEvalNode::*Field>
void GetFloat(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        RValue_SetReal(result, static_cast<double>(node->*Field));
    }
}

// Position, rotation and scale: the value, its parameter's bit and the matrix rebuilt.
template <float TrackEvalNode::*Field, int32_t Parameter>
void SetTransform(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[1])) {
        node->*Field = Number(args[0]);
        // posx and posy share the position bit, as scalex and scaley share the scale bit, so
        // writing one axis flags the pair.
        node->valueMask |= SequenceParameter_Bit(Parameter);
        // The rebuild has to follow the store, since it reads all the transform fields back from
        // the node.
        RebuildMatrix(node);
    }
}

// The origin: the value, the override flag that keeps the sprite's or text's anchor off it, and the
// matrix rebuilt.
template <float TrackEvalNode::*Field, uint8_t Flag>
void SetOrigin(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[1])) {
        node->*Field = Number(args[0]);
        // The origin touches no bit of valueMask; this flag is its sole record that a script set
        // it.
        node->overrideFlags |= Flag;
        RebuildMatrix(node);
    }
}

// Audio and image values: the value, an override flag when the drawing reads one, and the bit.
template <float TrackEvalNode::*Field, int32_t Parameter, uint8_t Flag = 0>
void SetValue(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[1])) {
        node->*Field = Number(args[0]);
        // With the default Flag of 0 this changes nothing, which is the case for gain, pitch and
        // the falloff values. The three falloff fields also share one parameter bit.
        node->overrideFlags |= Flag;
        node->valueMask |= SequenceParameter_Bit(Parameter);
    }
}

void GetMatrix(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // Node is used instead of ScalarNode because an index is legal here and picks one element.
    const TrackEvalNode* node = Node(self);
    if (node == nullptr) {
        return;
    }
    const int32_t index = Property_Index(args[0]);
    // The missing index has to be handled before the range test, which would otherwise take it for
    // a number.
    if (index == ARRAY_NO_INDEX) {
        double elements[kMatrixElements];
        for (int32_t i = 0; i < kMatrixElements; ++i) {
            elements[i] = node->matrix.m[i];
        }
        Script_ReturnRealArray(*result, elements, kMatrixElements);
        return;
    }
    // The unsigned cast turns a negative index into a huge number, so one comparison rejects both
    // ends: -5 becomes 4294967291, which is not below 16.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kMatrixElements)) {
        VM_Error("trying to access index %d from an array with 16 elements", index);
        return;
    }
    RValue_SetReal(result, node->matrix.m[index]);
}

// The elements as given (position, rotation, scale and origin stay): the three transform bits.
void SetMatrix(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    TrackEvalNode* node = Node(self);
    if (node == nullptr) {
        return;
    }
    const int32_t index = Property_Index(args[1]);
    if (index != ARRAY_NO_INDEX) {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kMatrixElements)) {
            VM_Error("Trying to access index %d from an array with 16 elements", index);
            return;
        }
        // Just this element changes. A later write to position, scale, rotation or origin rebuilds
        // the whole matrix and loses it.
        node->matrix.m[index] = Number(args[0]);
    } else {
        const RValue* value = args[0];
        // The tests run in this order because arr means something just for an array, and its
        // length can be asked just when it is not null. They also come before the first store, so
        // a rejected value leaves the matrix as it was.
        if (value->Kind() != KIND_ARRAY || value->arr == nullptr || RefArray_Length(value->arr) != kMatrixElements) {
            VM_Error("Invalid array passed to matrix property");
            return;
        }
        for (int32_t i = 0; i < kMatrixElements; ++i) {
            node->matrix.m[i] = Number(RefArray_ElementAt(value->arr, i));
        }
    }
    // Even a single element sets all three bits, because the matrix combines rotation, position
    // and scale and one element can't be put down to one of them. The error paths return earlier
    // and set none.
    node->valueMask |= SequenceParameter_Bit(SEQUENCE_PARAM_ROTATION) | SequenceParameter_Bit(SEQUENCE_PARAM_POSITION) |
                       SequenceParameter_Bit(SEQUENCE_PARAM_SCALE);
}

// A node colour (red, green, blue, alpha) as scripts see it: alpha first.
int32_t QuadSlot(int32_t component)
{
    // Script components 0, 1, 2, 3 map to slots 3, 0, 1, 2. Adding kComponents before subtracting
    // keeps the left side from going negative: component 0 gives (0 + 4 - 1) % 4 = 3, the alpha
    // slot.
    return (component + kComponents - 1) % kComponents;
}

template <float (TrackEvalNode::*Quad)[4]>
void GetQuad(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    const TrackEvalNode* node = Node(self);
    if (node == nullptr) {
        return;
    }
    const int32_t index = Property_Index(args[0]);
    if (index == ARRAY_NO_INDEX) {
        double components[kComponents];
        for (int32_t c = 0; c < kComponents; ++c) {
            // The components go out in script order, so a stored red 1, green 0.5, blue 0, alpha
            // 0.25 is returned as 0.25, 1, 0.5, 0.
            components[c] = (node->*Quad)[QuadSlot(c)];
        }
        Script_ReturnRealArray(*result, components, kComponents);
        return;
    }
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kComponents)) {
        VM_Error("trying to access index %d from an array with 4 elements", index);
        return;
    }
    RValue_SetReal(result, (node->*Quad)[QuadSlot(index)]);
}

// A component by index (no bit: only a whole colour counts as the parameter's value), an array of
// four unscaled components, or a colour 0xAARRGGBB.
template <float (TrackEvalNode::*Quad)[4], int32_t Parameter, const char* Property>
void SetQuad(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    TrackEvalNode* node = Node(self);
    if (node == nullptr) {
        return;
    }
    // This points into the node itself, so the writes below take effect at once.
    float* quad = node->*Quad;
    const RValue* value = args[0];
    const int32_t index = Property_Index(args[1]);
    if (index != ARRAY_NO_INDEX) {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kComponents)) {
            VM_Error("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        // The return that follows skips the valueMask update at the end, which whole-colour writes
        // reach.
        quad[QuadSlot(index)] = Number(value);
        return;
    }
    if (value->Kind() == KIND_ARRAY) {
        // The length is checked before the first component is stored, so a bad array can't leave a
        // half-written colour.
        if (value->arr == nullptr || RefArray_Length(value->arr) != kComponents) {
            VM_Error("Invalid array passed to %s property", Property);
            return;
        }
        for (int32_t c = 0; c < kComponents; ++c) {
            // Array components are stored as given, with no division by 255, so full strength is 1
            // and larger values are kept too.
            quad[QuadSlot(c)] = Number(RefArray_ElementAt(value->arr, c));
        }
    } else {
        const auto colour = static_cast<uint32_t>(RValue_ToInt32(value));
        // The bytes are spread to the node's red, green, blue, alpha order. For 0x80FF4000 alpha
        // becomes 128 / 255, about 0.502, red 1, green 64 / 255, about 0.251, and blue 0.
        quad[3] = ByteFraction(colour, 24);
        quad[0] = ByteFraction(colour, 16);
        quad[1] = ByteFraction(colour, 8);
        quad[2] = ByteFraction(colour, 0);
    }
    node->valueMask |= SequenceParameter_Bit(Parameter);
}

// What a node of the track kind made; -1 on nodes of other kinds.
template <int32_t Kind, int32_t TrackEvalNode::*Field>
void GetKindValue(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        // The track's type decides, not the field, so a value left in the field of a node of
        // another kind is not reported.
        RValue_SetReal(result, TrackType(*node) == Kind ? node->*Field : -1);
    }
}

void GetInstanceId(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        const bool instanceNode = TrackType(*node) == SEQUENCE_TRACK_INSTANCE;
        // An instance node with no active instance and a node of another kind read the same here,
        // since both give TRACK_EVAL_NO_INSTANCE.
        RValue_SetRef(result, kInstanceRefTag, instanceNode ? node->instanceID : TRACK_EVAL_NO_INSTANCE);
    }
}

// A collected object as a struct, -1 for none.
void ReturnObject(RValue* result, KVObjectBase* object)
{
    if (object != nullptr) {
        RValue_SetObject(result, object);
    } else {
        RValue_SetReal(result, -1.0);
    }
}

void GetSequence(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        // Passing null for other kinds makes ReturnObject answer -1, the same as for a sequence
        // node that holds no sequence.
        ReturnObject(result, TrackType(*node) == SEQUENCE_TRACK_SEQUENCE ? node->sequence : nullptr);
    }
}

void GetTrack(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        ReturnObject(result, node->track);
    }
}

void GetParent(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        // A node without a parent reads as -1, so a script climbing the tree can stop there.
        ReturnObject(result, node->parent);
    }
}

void GetActiveTracks(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    const TrackEvalNode* node = Node(self);
    if (node == nullptr) {
        return;
    }
    std::vector<KVObjectBase*> children;
    // The children form a linked list: activeTracks is the first and next leads to each sibling.
    // They are collected anew on each read, in list order, and a node without children gives an
    // empty vector.
    for (TrackEvalNode* child = node->activeTracks; child != nullptr; child = child->next) {
        children.push_back(child);
    }
    CurveArray_Get(children, result, Property_Index(args[0]), ArrayIndexWording::SequenceIndex);
}

// The text values kept on the node itself: read as -1 on other nodes, written only on text nodes.
template <float TrackEvalNode::*Field>
void GetTextValue(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        // Since -1 is also the default of the frame sizes, a reading of -1 there does not tell a
        // text node from another kind.
        RValue_SetReal(result, IsTextNode(*node) ? static_cast<double>(node->*Field) : -1.0);
    }
}

template <float TrackEvalNode::*Field, int32_t Parameter>
void SetTextValue(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    TrackEvalNode* node = ScalarNode(self, args[1]);
    // ScalarNode has already run, so an index is refused on nodes of other kinds too, while a
    // plain write to them is dropped without an error.
    if (node != nullptr && IsTextNode(*node)) {
        node->*Field = Number(args[0]);
        node->valueMask |= SequenceParameter_Bit(Parameter);
    }
}

// The text-effect values: read as 0 on other nodes (and on a text node without effects), written only
// on text nodes, whose effects are made by the first write.
template <float Effects::*Field>
void GetEffectValue(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        // The pointer is tested instead of calling EffectsOf, so that a read never allocates.
        const bool held = IsTextNode(*node) && node->textEffects != nullptr;
        RValue_SetReal(result, held ? static_cast<double>(node->textEffects->*Field) : 0.0);
    }
}

template <float Effects::*Field, int32_t Parameter>
void SetEffectValue(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    TrackEvalNode* node = ScalarNode(self, args[1]);
    if (node != nullptr && IsTextNode(*node)) {
        // EffectsOf comes after the text check, so a write to another kind of node creates
        // nothing.
        EffectsOf(node).*Field = Number(args[0]);
        node->valueMask |= SequenceParameter_Bit(Parameter);
    }
}

// The effect switches: flags, no bit.
template <uint8_t Effects::*Field>
void GetEffectFlag(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (TrackEvalNode* node = ScalarNode(self, args[0])) {
        const bool held = IsTextNode(*node) && node->textEffects != nullptr;
        // A non-zero byte reads as exactly 1, whatever number it holds.
        RValue_SetReal(result, held && node->textEffects->*Field != 0 ? 1.0 : 0.0);
    }
}

template <uint8_t Effects::*Field>
void SetEffectFlag(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    TrackEvalNode* node = ScalarNode(self, args[1]);
    if (node != nullptr && IsTextNode(*node)) {
        // The value is reduced to 1 or 0 by its truth. Since valueMask is left alone, a switch
        // leaves no trace there of having been written.
        EffectsOf(node).*Field = RValue_ToBool(args[0]) ? 1 : 0;
    }
}

// A text-effect colour: its alpha apart, red, green and blue the low three bytes of its word.
template <uint32_t Effects::*Colour, float Effects::*Alpha>
void GetEffectColour(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    const TrackEvalNode* node = Node(self);
    if (node == nullptr) {
        return;
    }
    // These zeros are the answer for a node without usable effects; the branch below replaces them
    // when there are some.
    double components[kComponents] = {0.0, 0.0, 0.0, 0.0};
    if (IsTextNode(*node) && node->textEffects != nullptr) {
        components[0] = node->textEffects->*Alpha;
        // Starting at 1 skips alpha, which has its own float. The first entry of kEffectShift just
        // fills the place so that component numbers index the table directly.
        for (int32_t c = 1; c < kComponents; ++c) {
            // Red sits in the lowest byte: a word of 0xFF004080 reads as red 128 / 255, green 64 /
            // 255 and blue 0, and its top byte is not consulted.
            components[c] = ByteFraction(node->textEffects->*Colour, kEffectShift[c]);
        }
    }
    const int32_t index = Property_Index(args[0]);
    if (index == ARRAY_NO_INDEX) {
        Script_ReturnRealArray(*result, components, kComponents);
        return;
    }
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kComponents)) {
        // Nodes without text effects read 0 at any index.
        if (IsTextNode(*node) && node->textEffects != nullptr) {
            VM_Error("trying to access index %d from an array with 4 elements", index);
        } else {
            RValue_SetReal(result, 0.0);
        }
        return;
    }
    // The index is now 0 to 3. On a node without effects this returns one of the zeros set above.
    RValue_SetReal(result, components[index]);
}

void SetEffectByte(uint32_t* word, int32_t component, uint32_t byte)
{
    // The component must be 1, 2 or 3; 0 would share red's shift. The old byte is cleared before
    // the new one goes in, and the other bytes stay: component 2 with 0x80 turns 0xFFFFFFFF into
    // 0xFFFF80FF. The new byte is masked as well, so callers may pass a shifted colour with higher
    // bits still in it.
    const uint32_t shift = kEffectShift[component];
    *word = (*word & ~(kByteMax << shift)) | (byte & kByteMax) << shift;
}

// A component by index (alpha unscaled, the others fractions), an array of four such, or a colour
// 0xAARRGGBB; the colour's bit after every write that took.
template <uint32_t Effects::*Colour, float Effects::*Alpha, int32_t Parameter, const char* Property>
void SetEffectColour(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    TrackEvalNode* node = Node(self);
    // Other kinds of node leave before the index or value is looked at, so a bad write to them
    // raises no error, unlike the scalar setters, which refuse an index first.
    if (node == nullptr || !IsTextNode(*node)) {
        return;
    }
    const RValue* value = args[0];
    const int32_t index = Property_Index(args[1]);
    Effects& effects = EffectsOf(node);
    if (index != ARRAY_NO_INDEX) {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kComponents)) {
            VM_Error("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        // Alpha is a float of its own and keeps the number as given, while the other three are
        // reduced to bytes and lose precision.
        if (index == 0) {
            effects.*Alpha = Number(value);
        } else {
            SetEffectByte(&(effects.*Colour), index, FractionByte(value));
        }
    } else if (value->Kind() == KIND_ARRAY) {
        // The check precedes the alpha store, so a rejected array changes neither the alpha nor
        // the word.
        if (value->arr == nullptr || RefArray_Length(value->arr) != kComponents) {
            VM_Error("Invalid array passed to %s property", Property);
            return;
        }
        effects.*Alpha = Number(RefArray_ElementAt(value->arr, 0));
        for (int32_t c = 1; c < kComponents; ++c) {
            SetEffectByte(&(effects.*Colour), c, FractionByte(RefArray_ElementAt(value->arr, c)));
        }
    } else {
        const auto colour = static_cast<uint32_t>(RValue_ToInt32(value));
        // The incoming colour has red above blue, the stored word has blue above red, so the bytes
        // are moved one at a time. For 0x80FF4000 alpha becomes about 0.502, red 0xFF goes to the
        // lowest byte, green 0x40 to the next and blue 0 to the third, which makes the low 24 bits
        // 0x0040FF. The word's top byte is left as it was.
        effects.*Alpha = ByteFraction(colour, 24);
        SetEffectByte(&(effects.*Colour), 1, colour >> 16);
        SetEffectByte(&(effects.*Colour), 2, colour >> 8);
        SetEffectByte(&(effects.*Colour), 3, colour);
    }
    // A single component reaches this line too, so it counts as a value of the parameter, which
    // differs from SetQuad.
    node->valueMask |= SequenceParameter_Bit(Parameter);
}

// The names are named arrays because a string literal can't be a template argument. They serve the
// invalid-array message.
constexpr char kColorMultiply[] = "colorMultiply";
constexpr char kColorAdd[] = "colorAdd";
constexpr char kCoreColor[] = "coreColor";
constexpr char kGlowColor[] = "glowColor";
constexpr char kOutlineColor[] = "outlineColor";
constexpr char kShadowColor[] = "shadowColor";

// Two names of one colour share one accessor pair.
constexpr auto kGetMultiply = &GetQuad<&TrackEvalNode::colorMultiply>;
// Both spellings use this setter, so an error raised through colourmultiply names the property
// colorMultiply.
constexpr auto kSetMultiply = &SetQuad<&TrackEvalNode::colorMultiply, SEQUENCE_PARAM_BLEND_MULTIPLY, kColorMultiply>;
constexpr auto kGetAdd = &GetQuad<&TrackEvalNode::colorAdd>;
constexpr auto kSetAdd = &SetQuad<&TrackEvalNode::colorAdd, SEQUENCE_PARAM_BLEND_ADD, kColorAdd>;
constexpr auto kGetCore = &GetEffectColour<&Effects::coreColour, &Effects::coreAlpha>;
// The word, the alpha, the parameter and the name must belong to the same effect. The compiler
// can't catch a mix-up, since all four colours use the same types.
constexpr auto kSetCore =
    &SetEffectColour<&Effects::coreColour, &Effects::coreAlpha, SEQUENCE_PARAM_CORE_COLOUR, kCoreColor>;
constexpr auto kGetGlow = &GetEffectColour<&Effects::glowColour, &Effects::glowAlpha>;
constexpr auto kSetGlow =
    &SetEffectColour<&Effects::glowColour, &Effects::glowAlpha, SEQUENCE_PARAM_GLOW_COLOUR, kGlowColor>;
constexpr auto kGetOutline = &GetEffectColour<&Effects::outlineColour, &Effects::outlineAlpha>;
constexpr auto kSetOutline =
    &SetEffectColour<&Effects::outlineColour, &Effects::outlineAlpha, SEQUENCE_PARAM_OUTLINE_COLOUR, kOutlineColor>;
constexpr auto kGetShadow = &GetEffectColour<&Effects::shadowColour, &Effects::shadowAlpha>;
constexpr auto kSetShadow =
    &SetEffectColour<&Effects::shadowColour, &Effects::shadowAlpha, SEQUENCE_PARAM_SHADOW_COLOUR, kShadowColor>;

using N = TrackEvalNode;

// Each entry holds the script name, the getter and the setter, and a null setter marks a property
// that has no write accessor here. Names that differ just in color and colour are entries of their
// own, so each spelling counts towards the total.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"posx", &GetFloat<&N::posx>, &SetTransform<&N::posx, SEQUENCE_PARAM_POSITION>},
    {"posy", &GetFloat<&N::posy>, &SetTransform<&N::posy, SEQUENCE_PARAM_POSITION>},
    {"rotation", &GetFloat<&N::rotation>, &SetTransform<&N::rotation, SEQUENCE_PARAM_ROTATION>},
    {"scalex", &GetFloat<&N::scalex>, &SetTransform<&N::scalex, SEQUENCE_PARAM_SCALE>},
    {"scaley", &GetFloat<&N::scaley>, &SetTransform<&N::scaley, SEQUENCE_PARAM_SCALE>},
    {"xorigin", &GetFloat<&N::xorigin>, &SetOrigin<&N::xorigin, TRACK_EVAL_XORIGIN_SET>},
    {"yorigin", &GetFloat<&N::yorigin>, &SetOrigin<&N::yorigin, TRACK_EVAL_YORIGIN_SET>},
    {"gain", &GetFloat<&N::gain>, &SetValue<&N::gain, SEQUENCE_PARAM_GAIN>},
    {"pitch", &GetFloat<&N::pitch>, &SetValue<&N::pitch, SEQUENCE_PARAM_PITCH>},
    {"falloffRef", &GetFloat<&N::falloffRef>, &SetValue<&N::falloffRef, SEQUENCE_PARAM_FALLOFF>},
    {"falloffMax", &GetFloat<&N::falloffMax>, &SetValue<&N::falloffMax, SEQUENCE_PARAM_FALLOFF>},
    {"falloffFactor", &GetFloat<&N::falloffFactor>, &SetValue<&N::falloffFactor, SEQUENCE_PARAM_FALLOFF>},
    {"imageindex", &GetFloat<&N::imageindex>,
     &SetValue<&N::imageindex, SEQUENCE_PARAM_IMAGE_INDEX, TRACK_EVAL_IMAGE_INDEX>},
    {"imagespeed", &GetFloat<&N::imagespeed>,
     &SetValue<&N::imagespeed, SEQUENCE_PARAM_IMAGE_SPEED, TRACK_EVAL_IMAGE_SPEED>},
    {"matrix", &GetMatrix, &SetMatrix},
    {"colormultiply", kGetMultiply, kSetMultiply},
    {"colourmultiply", kGetMultiply, kSetMultiply},
    {"coloradd", kGetAdd, kSetAdd},
    {"colouradd", kGetAdd, kSetAdd},
    {"spriteIndex", &GetKindValue<SEQUENCE_TRACK_GRAPHIC, &N::spriteIndex>, nullptr},
    {"emitterIndex", &GetKindValue<SEQUENCE_TRACK_AUDIO, &N::emitterIndex>, nullptr},
    {"soundIndex", &GetKindValue<SEQUENCE_TRACK_AUDIO, &N::soundIndex>, nullptr},
    {"instanceID", &GetInstanceId, nullptr},
    {"particleSystemID", &GetKindValue<SEQUENCE_TRACK_PARTICLE, &N::particleSystemID>, nullptr},
    {"sequenceID", &GetKindValue<SEQUENCE_TRACK_SEQUENCE, &N::sequenceID>, nullptr},
    {"sequence", &GetSequence, nullptr},
    {"frameSizeX", &GetTextValue<&N::frameSizeX>, &SetTextValue<&N::frameSizeX, SEQUENCE_PARAM_FRAME_SIZE>},
    {"frameSizeY", &GetTextValue<&N::frameSizeY>, &SetTextValue<&N::frameSizeY, SEQUENCE_PARAM_FRAME_SIZE>},
    {"characterSpacing", &GetTextValue<&N::characterSpacing>,
     &SetTextValue<&N::characterSpacing, SEQUENCE_PARAM_CHARACTER_SPACING>},
    {"lineSpacing", &GetTextValue<&N::lineSpacing>, &SetTextValue<&N::lineSpacing, SEQUENCE_PARAM_LINE_SPACING>},
    {"paragraphSpacing", &GetTextValue<&N::paragraphSpacing>,
     &SetTextValue<&N::paragraphSpacing, SEQUENCE_PARAM_PARAGRAPH_SPACING>},
    {"thickness", &GetEffectValue<&Effects::thickness>, &SetEffectValue<&Effects::thickness, SEQUENCE_PARAM_THICKNESS>},
    {"coreColor", kGetCore, kSetCore},
    {"coreColour", kGetCore, kSetCore},
    {"glowStart", &GetEffectValue<&Effects::glowStart>, &SetEffectValue<&Effects::glowStart, SEQUENCE_PARAM_GLOW_START>},
    {"glowEnd", &GetEffectValue<&Effects::glowEnd>, &SetEffectValue<&Effects::glowEnd, SEQUENCE_PARAM_GLOW_END>},
    {"glowColor", kGetGlow, kSetGlow},
    {"glowColour", kGetGlow, kSetGlow},
    {"outlineDist", &GetEffectValue<&Effects::outlineDist>,
     &SetEffectValue<&Effects::outlineDist, SEQUENCE_PARAM_OUTLINE_DIST>},
    {"outlineColor", kGetOutline, kSetOutline},
    {"outlineColour", kGetOutline, kSetOutline},
    {"shadowSoftness", &GetEffectValue<&Effects::shadowSoftness>,
     &SetEffectValue<&Effects::shadowSoftness, SEQUENCE_PARAM_SHADOW_SOFTNESS>},
    {"shadowOffsetX", &GetEffectValue<&Effects::shadowOffsetX>,
     &SetEffectValue<&Effects::shadowOffsetX, SEQUENCE_PARAM_SHADOW_OFFSET>},
    {"shadowOffsetY", &GetEffectValue<&Effects::shadowOffsetY>,
     &SetEffectValue<&Effects::shadowOffsetY, SEQUENCE_PARAM_SHADOW_OFFSET>},
    {"shadowColor", kGetShadow, kSetShadow},
    {"shadowColour", kGetShadow, kSetShadow},
    {"effectsEnabled", &GetEffectFlag<&Effects::effectsEnabled>, &SetEffectFlag<&Effects::effectsEnabled>},
    {"glowEnabled", &GetEffectFlag<&Effects::glowEnabled>, &SetEffectFlag<&Effects::glowEnabled>},
    {"outlineEnabled", &GetEffectFlag<&Effects::outlineEnabled>, &SetEffectFlag<&Effects::outlineEnabled>},
    {"dropShadowEnabled", &GetEffectFlag<&Effects::dropShadowEnabled>, &SetEffectFlag<&Effects::dropShadowEnabled>},
    {"track", &GetTrack, nullptr},
    {"parent", &GetParent, nullptr},
    {"activeTracks", &GetActiveTracks, nullptr},
};

// Adding or removing an entry stops the build until this number is changed too; the comment on the
// TrackEvalNode constructor gives the same count.
static_assert(std::size(kProperties) == 53, "a node shows 53 properties");

}  // namespace

// The node's constructor calls this to get the table for InitWithPrototype. The array has static
// storage, so the returned pointer stays valid for the whole run and must not be freed; count must
// not be null, as it is written without a test.
const KVObjectBase::PropertyEntry* TrackEvalNodeProperties_Table(int32_t* count)
{
    *count = static_cast<int32_t>(std::size(kProperties));
    return kProperties;
}
