// The vertex-buffer family of built-ins: creating, writing (checked and unchecked writer sets), freezing, submitting and updating user vertex buffers.
#include "Files/Buffer/Builtins/VertexBufferBuiltins.h"

#include <algorithm>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/VertexBuffer.h"
#include "Platform/Console.h"

namespace {

// Capacities of vertex_create_buffer and the smallest of the _ext and from-buffer forms.
constexpr uint32_t kDefaultBytes = 32768;
constexpr uint32_t kMinimumBytes = 256;
// Element types of formats.
constexpr uint32_t kTypeFloat1 = 1;
constexpr uint32_t kTypeFloat2 = 2;
constexpr uint32_t kTypeFloat3 = 3;
constexpr uint32_t kTypeFloat4 = 4;
constexpr uint32_t kTypeColour = 5;
constexpr uint32_t kTypeUbyte4 = 6;
// Writers of values of any usage (found by type alone).
constexpr uint32_t kAnyUsage = 0;
constexpr double kAlphaScale = 255.0;
// Also the top of the accepted primitive range, since CheckSubmit tests 1..kPrimFan.
constexpr int32_t kPrimFan = 6;

// The index goes to slot before the lookup, so a caller gets it even when the returned record is
// null. vertex_delete_buffer relies on this: it ignores the pointer and passes on the slot.
VertexBuffer* VertexArg(RValue* args, int index, int32_t* slot = nullptr)
{
    const int32_t i = KVGetRefIndex(args, index, kRefVertexBuffer, true);
    if (slot != nullptr) {
        *slot = i;
    }
    return VertexBuffer_Get(i);
}

// Makes room for bytes more at the write position: growth by half the capacity plus at least a vertex.
bool Grow(VertexBuffer* vb, uint64_t bytes, uint32_t stride)
{
    // The sum is done in 64 bits so that size plus bytes cannot wrap and pass the test by mistake.
    if (static_cast<uint64_t>(vb->size) + bytes <= vb->capacity) {
        return true;
    }
    // With a capacity of 32768 and a stride of 24 the first candidate is 32768 + 16384 + 24 =
    // 49176. The second candidate wins when a single request is larger than that step, so one
    // resize is always enough for the bytes asked for. Growing by half keeps resizes rare while
    // many vertices are appended.
    const uint64_t target = std::max<uint64_t>(static_cast<uint64_t>(vb->capacity) + vb->capacity / 2 + stride,
                                               static_cast<uint64_t>(vb->size) + bytes);
    if (!VertexBuffer_Resize(vb, target)) {
        VM_Error("VERTEX BUILDER: out of memory growing the vertex buffer");
        return false;
    }
    return true;
}

// One writer of element values: its name, argument count, the usage it writes (kAnyUsage: by type)
// and the element type.
struct WriterSpec {
    const char* name;
    // Counts the buffer argument too, so a writer of two floats has 3 here.
    int32_t argumentCount;
    uint32_t usage;
    uint32_t type;
};

// The checked path's lookups: the buffer being written, its format (by id, so a deleted format is
// noticed) and room for a whole vertex. Null after the error.
VertexBuffer* CheckWrite(const WriterSpec& spec, int argc, RValue* args, VertexFormat** format)
{
    // The count must match exactly; a spec's number has to agree with the argument column of the
    // same name in kVertexBufferBuiltins.
    if (argc != spec.argumentCount) {
        VM_Error("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr || vb->frozen != 0) {
        VM_Error("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    // writeFormat is zero or more only between vertex_begin and vertex_end; both vertex_end and
    // the update built-ins set it back to -1.
    if (vb->writeFormat < 0) {
        VM_Error("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    *format = VertexFormat_Find(static_cast<uint32_t>(vb->writeFormat));
    if (*format == nullptr) {
        VM_Error("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    if ((*format)->stride == 0) {
        VM_Error("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return nullptr;
    }
    // Room is reserved once, at the first element of a vertex, and for the full stride. Later
    // elements of that vertex need no check, because size stays at the vertex start until the
    // vertex is complete.
    if (vb->writtenBits == 0 && !Grow(vb, (*format)->stride, (*format)->stride)) {
        return nullptr;
    }
    return vb;
}

// Picks the first element of the right type, and usage if the spec names one, that the current
// vertex does not have yet. With a position and two float2 texcoords, the first vertex_texcoord
// call fills the first texcoord and the second call fills the other.
const VertexElement* FindElement(const WriterSpec& spec, const VertexFormat* vf, uint32_t written)
{
    // Separates the two failures: a match that is already written, or no match in the format.
    bool any = false;
    for (int32_t i = 0; i < vf->elementCount; ++i) {
        const VertexElement& e = vf->elements[i];
        if (e.type != spec.type || (spec.usage != kAnyUsage && e.usage != spec.usage)) {
            continue;
        }
        any = true;
        if ((written & e.bit) == 0) {
            return &e;
        }
    }
    VM_Error(any ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                 : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

// The checked writers: the value bytes go to their element's place in the current vertex.
void CheckedWrite(const WriterSpec& spec, int argc, RValue* args, const void* value, uint32_t bytes)
{
    VertexFormat* vf = nullptr;
    VertexBuffer* vb = CheckWrite(spec, argc, args, &vf);
    // FindElement is skipped when CheckWrite failed, so only one error is raised and vf is not
    // read while null.
    const VertexElement* e = vb != nullptr ? FindElement(spec, vf, vb->writtenBits) : nullptr;
    if (e == nullptr) {
        return;
    }
    if (spec.usage != kAnyUsage) {
        // Walks the bits below this element's own and warns for each one that the format has and
        // the vertex still lacks. If position is bit 1 and colour bit 2, writing colour first
        // gives one warning. It is only a warning because the value is placed by offset, so order
        // does not change the result. Writers that go by type alone are not checked.
        for (uint32_t lower = 1; lower < e->bit; lower <<= 1) {
            if ((vf->elementBits & lower) != 0 && (vb->writtenBits & lower) == 0) {
                ReleaseConsole->Output("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                       "same order as format declaration\n",
                                       spec.name);
            }
        }
    }
    vb->writtenBits |= e->bit;
    // size is the start of the current vertex and e->offset the place inside it. data is read
    // here, after CheckWrite, because growing may have moved the storage. The length is capped at
    // the element's own size so that a value cannot run into its neighbour.
    std::memcpy(vb->data + vb->size + e->offset, value, std::min(bytes, VertexFormat_GetTypeSize(e->type)));
    // The vertex is complete when each bit of the format is set. With elementBits 3, writing bit 1
    // leaves it open and writing bit 2 closes it: the bits reset, the count goes up and size moves
    // on by one stride.
    if (vb->writtenBits == vf->elementBits) {
        vb->writtenBits = 0;
        ++vb->vertexCount;
        vb->size += vf->stride;
    }
}

// The unchecked writers append in call order. They still refuse a missing buffer, a frozen one and
// one not being written (a bad index would write anywhere), and grow by the bytes they write.
void UncheckedWrite(RValue* args, const void* value, uint32_t bytes)
{
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr || vb->frozen != 0 || vb->writeFormat < 0) {
        VM_Error("VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    // Looked up by id on each call, as in the checked path. A format that is gone or empty ends
    // the call without an error; a failed Grow has already raised its own.
    const VertexFormat* vf = VertexFormat_Find(static_cast<uint32_t>(vb->writeFormat));
    if (vf == nullptr || vf->stride == 0 || !Grow(vb, bytes, vf->stride)) {
        return;
    }
    // There is no lookup by type or usage here, so the bytes land wherever the previous call
    // stopped. The calls must follow the order of the format's elements and use their types, or
    // the values end up in the wrong fields.
    std::memcpy(vb->data + vb->size, value, bytes);
    vb->size += bytes;
    // Progress is counted in calls, not bits: with three elements in the format, the third call
    // sets elementIndex back to 0 and adds a vertex. size has already moved by the value's bytes,
    // so nothing is added here.
    if (++vb->elementIndex >= vb->formatElementCount) {
        vb->elementIndex = 0;
        ++vb->vertexCount;
    }
}

// The value of each writer built from its arguments.
struct WriterValue {
    // Sixteen bytes hold the largest value, the four floats of vertex_float4. Floats must not be
    // given a count above 4.
    uint8_t bytes[16];
    uint32_t length;
};

// Argument 0 is the buffer, so value i is read from argument i + 1. Two floats give a length of 8.
WriterValue Floats(RValue* args, int count)
{
    WriterValue v{};
    for (int i = 0; i < count; ++i) {
        const float f = KVGetFloat(args, i + 1);
        std::memcpy(v.bytes + i * 4, &f, 4);
    }
    v.length = static_cast<uint32_t>(count) * 4;
    return v;
}

WriterValue Word(uint32_t word)
{
    WriterValue v{};
    std::memcpy(v.bytes, &word, 4);
    v.length = 4;
    return v;
}

// Combines the low 24 bits of the colour with an alpha in the top byte. Colour 0x0000FF with alpha
// 0.5 gives 127.5, cut to 127 (0x7F), and so the word 0x7F0000FF.
WriterValue Colour(RValue* args)
{
    const uint32_t colour = static_cast<uint32_t>(KVGetInt64(args, 1));
    const double alpha = KVGetReal(args, 2) * kAlphaScale;
    // The alpha is clamped before the cast, because converting a double outside the target's range
    // is undefined. A value of 2.0 becomes 255 and a negative one 0; NaN fails both comparisons
    // and also becomes 0.
    const uint32_t a = alpha > kAlphaScale ? 255u : alpha > 0.0 ? static_cast<uint32_t>(alpha) : 0u;
    return Word((colour & 0xFFFFFF) | (a << 24));
}

// The first value goes to the lowest byte: 1, 2, 3, 4 become 0x04030201. Only the low eight bits
// of each value are kept, so 256 is written as 0.
WriterValue Ubyte4(RValue* args)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= (static_cast<uint32_t>(KVGetInt64(args, i + 1)) & 0xFF) << (8 * i);
    }
    return Word(word);
}

constexpr WriterSpec kPosition{"vertex_position", 3, kUsagePosition, kTypeFloat2};
constexpr WriterSpec kPosition3d{"vertex_position_3d", 4, kUsagePosition, kTypeFloat3};
// vertex_colour and vertex_argb match the same usage and type, so either one can fill a colour
// element, and using both on a format with a single colour does not fill two fields.
constexpr WriterSpec kColour{"vertex_colour", 3, kUsageColour, kTypeColour};
constexpr WriterSpec kArgb{"vertex_argb", 2, kUsageColour, kTypeColour};
constexpr WriterSpec kTexcoord{"vertex_texcoord", 3, kUsageTexcoord, kTypeFloat2};
constexpr WriterSpec kNormal{"vertex_normal", 4, kUsageNormal, kTypeFloat3};
// Indexed by component count minus one. With kAnyUsage, vertex_float2 takes the next unwritten
// float2 element, whether that is a position or a texcoord.
constexpr WriterSpec kFloat[4] = {{"vertex_float1", 2, kAnyUsage, kTypeFloat1},
                                  {"vertex_float2", 3, kAnyUsage, kTypeFloat2},
                                  {"vertex_float3", 4, kAnyUsage, kTypeFloat3},
                                  {"vertex_float4", 5, kAnyUsage, kTypeFloat4}};
constexpr WriterSpec kUbyte4{"vertex_ubyte4", 5, kAnyUsage, kTypeUbyte4};

// Defines both forms of a writer from one value expression, so the checked and unchecked versions
// cannot differ in how they convert arguments. The expression is pasted into each function body
// and uses that function's args.
#define TANDREL_WRITER_PAIR(Name, spec, make)              \
    BUILTIN_FUNCTION(F_##Name)                             \
    {                                                      \
        const WriterValue v = make;                        \
        CheckedWrite(spec, argc, args, v.bytes, v.length); \
    }                                                      \
    BUILTIN_FUNCTION(F_##Name##Unchecked)                  \
    {                                                      \
        const WriterValue v = make;                        \
        UncheckedWrite(args, v.bytes, v.length);           \
    }

// Each line defines F_Name and F_NameUnchecked. A new pair also needs a row in
// kVertexBufferBuiltins and one in kSwitched.
TANDREL_WRITER_PAIR(VertexPosition, kPosition, Floats(args, 2))
TANDREL_WRITER_PAIR(VertexPosition3d, kPosition3d, Floats(args, 3))
TANDREL_WRITER_PAIR(VertexColour, kColour, Colour(args))
TANDREL_WRITER_PAIR(VertexArgb, kArgb, Word(static_cast<uint32_t>(KVGetInt64(args, 1))))
TANDREL_WRITER_PAIR(VertexTexcoord, kTexcoord, Floats(args, 2))
TANDREL_WRITER_PAIR(VertexNormal, kNormal, Floats(args, 3))
TANDREL_WRITER_PAIR(VertexFloat1, kFloat[0], Floats(args, 1))
TANDREL_WRITER_PAIR(VertexFloat2, kFloat[1], Floats(args, 2))
TANDREL_WRITER_PAIR(VertexFloat3, kFloat[2], Floats(args, 3))
TANDREL_WRITER_PAIR(VertexFloat4, kFloat[3], Floats(args, 4))
TANDREL_WRITER_PAIR(VertexUbyte4, kUbyte4, Ubyte4(args))

#undef TANDREL_WRITER_PAIR

BUILTIN_FUNCTION(F_VertexCreateBuffer)
{
    if (argc != 0) {
        VM_Error("vertex_create_buffer: Illegal argument count");
        return;
    }
    result = RValue_MakeRef(kRefVertexBuffer, VertexBuffer_Create(kDefaultBytes));
}

BUILTIN_FUNCTION(F_VertexCreateBufferExt)
{
    // Clamped as a 64-bit value before it is narrowed, so a huge or negative request cannot wrap:
    // 100 becomes 256, and anything above BUFFER_MAX_SIZE becomes that limit.
    const int64_t bytes = std::clamp<int64_t>(KVGetInt64(args, 0), kMinimumBytes, BUFFER_MAX_SIZE);
    result = RValue_MakeRef(kRefVertexBuffer, VertexBuffer_Create(static_cast<uint32_t>(bytes)));
}

BUILTIN_FUNCTION(F_VertexDeleteBuffer)
{
    RValue_SetReal(&result, -1.0);
    if (argc != 1) {
        VM_Error("vertex_delete_buffer: Illegal argument count");
        return;
    }
    // Stays -1 only until VertexArg stores the index; whether the buffer exists is decided by
    // VertexBuffer_Delete's return value.
    int32_t slot = -1;
    VertexArg(args, 0, &slot);
    if (!VertexBuffer_Delete(slot)) {
        VM_Error("vertex_delete_buffer: Invalid vertex buffer specified");
    }
}

// Opens a write session. Capacity is left as it is, so a buffer that is refilled again and again
// keeps the storage it has already grown to.
BUILTIN_FUNCTION(F_VertexBegin)
{
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr || vb->frozen != 0) {
        VM_Error("Illegal vertex buffer specified");
        return;
    }
    const int32_t id = KVGetRefIndex(args, 1, kRefVertexFormat, true);
    VertexFormat* vf = VertexFormat_Find(static_cast<uint32_t>(id));
    if (vf == nullptr) {
        VM_Error("Illegal vertex format specified");
        return;
    }
    // Both progress trackers are cleared, writtenBits for the checked writers and elementIndex for
    // the unchecked ones, so a vertex left half written by an earlier session does not carry over.
    // Setting size to 0 makes writing start again at the front.
    vb->writtenBits = 0;
    vb->writeFormat = id;
    vb->size = 0;
    vb->vertexCount = 0;
    vb->elementIndex = 0;
    // Used by the unchecked writers to tell when a vertex is complete.
    vb->formatElementCount = static_cast<uint32_t>(vf->elementCount);
    vb->writeFormatRecord = nullptr;  // looked up by id on every write
}

BUILTIN_FUNCTION(F_VertexEnd)
{
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr || vb->frozen != 0) {
        VM_Error("Illegal vertex buffer specified.");
        return;
    }
    // Bits still set mean that the checked writers left a vertex incomplete. The session then
    // stays open, so the script can write the missing elements and call vertex_end again.
    if (vb->writtenBits != 0) {
        VM_Error("Must finish writing vertex before end.");
        return;
    }
    vb->writeFormatRecord = nullptr;
    // Closing a session hands the format over from writeFormat to format. Submitting and updating
    // look at format, the writers at writeFormat.
    vb->format = vb->writeFormat;
    vb->writeFormat = -1;
}

// The checks of the checked submit forms; false after the error.
bool CheckSubmit(const char* name, int argc, int expected, RValue* args, int32_t* slot, int32_t* primitive)
{
    if (argc != expected) {
        VM_Error("%s: Illegal argument count", name);
        return false;
    }
    VertexBuffer* vb = VertexArg(args, 0, slot);
    if (vb == nullptr) {
        VM_Error("%s: Illegal vertex buffer specified.", name);
        return false;
    }
    // format is set by vertex_end, so a buffer that has never been ended is refused here.
    if (vb->format < 0) {
        VM_Error("%s: Must finish with vertex_end() before submitting.", name);
        return false;
    }
    *primitive = KVGetInt32(args, 1);
    // Accepts 1 to 6, but a frozen buffer only 1 to 5, since a fan cannot be submitted from one.
    if (*primitive < 1 || *primitive > kPrimFan || (vb->frozen != 0 && *primitive == kPrimFan)) {
        VM_Error("%s: Primitive type error.", name);
        return false;
    }
    return true;
}

BUILTIN_FUNCTION(F_VertexSubmit)
{
    RValue_SetReal(&result, -1.0);
    int32_t slot = -1;
    int32_t primitive = 0;
    if (CheckSubmit("vertex_submit", argc, 3, args, &slot, &primitive)) {
        // The 0 and -1 stand in the places where vertex_submit_ext passes its two extra arguments.
        VertexBuffer_Submit(slot, primitive, args[2], 0, -1);
    }
}

BUILTIN_FUNCTION(F_VertexSubmitExt)
{
    RValue_SetReal(&result, -1.0);
    int32_t slot = -1;
    int32_t primitive = 0;
    if (!CheckSubmit("vertex_submit_ext", argc, 5, args, &slot, &primitive)) {
        return;
    }
    const int32_t first = KVGetInt32(args, 3);
    if (first < 0) {
        VM_Error("vertex_submit_ext: offset cannot be a negative number!");
        return;
    }
    // args[2] is handed on as it is; only the offset has been tested here, not the last argument.
    VertexBuffer_Submit(slot, primitive, args[2], first, KVGetInt32(args, 4));
}

// The unchecked submit still refuses what would read outside a buffer: no record, no contents
// format, a primitive outside 1..6.
BUILTIN_FUNCTION(F_VertexSubmitUnchecked)
{
    RValue_SetReal(&result, -1.0);
    int32_t slot = -1;
    VertexBuffer* vb = VertexArg(args, 0, &slot);
    // A refused call raises no error and leaves -1 as the result.
    if (vb != nullptr && vb->format >= 0) {
        VertexBuffer_Submit(slot, KVGetInt32(args, 1), args[2], 0, -1);
    }
}

BUILTIN_FUNCTION(F_VertexSubmitExtUnchecked)
{
    RValue_SetReal(&result, -1.0);
    int32_t slot = -1;
    VertexBuffer* vb = VertexArg(args, 0, &slot);
    if (vb != nullptr && vb->format >= 0) {
        VertexBuffer_Submit(slot, KVGetInt32(args, 1), args[2], KVGetInt32(args, 3), KVGetInt32(args, 4));
    }
}

BUILTIN_FUNCTION(F_VertexFreeze)
{
    RValue_SetReal(&result, -1.0);
    if (argc != 1) {
        VM_Error("vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr || vb->frozen != 0) {
        VM_Error("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // An open session would leave later writes aimed at a frozen buffer, and each of the writers
    // refuses those, so vertex_end has to come first.
    if (vb->writeFormat >= 0) {
        VM_Error("vertex_freeze: must end the vertex builder first");
        return;
    }
    // Replaces the -1 set at the top with whatever VertexBuffer_Freeze reports.
    RValue_SetReal(&result, VertexBuffer_Freeze(vb));
}

BUILTIN_FUNCTION(F_VertexFreezeUnchecked)
{
    RValue_SetReal(&result, -1.0);
    VertexBuffer* vb = VertexArg(args, 0);
    // The same conditions as in vertex_freeze, but a failure is silent and only shows as the
    // result -1.
    if (vb != nullptr && vb->frozen == 0 && vb->writeFormat < 0) {
        RValue_SetReal(&result, VertexBuffer_Freeze(vb));
    }
}

BUILTIN_FUNCTION(F_VertexGetNumber)
{
    if (argc != 1) {
        VM_Error("vertex_get_number: Illegal argument count");
        return;
    }
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr) {
        VM_Error("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    // Counts finished vertices only; elements of a vertex still being written are not included.
    RValue_SetReal(&result, vb->vertexCount);
}

BUILTIN_FUNCTION(F_VertexGetBufferSize)
{
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr) {
        VM_Error("Vertex Buffer index is out of range");
        RValue_SetReal(&result, -1.0);
        return;
    }
    // Reports the space allocated, not the bytes written, so vertex_begin does not change it while
    // writes that grow the buffer do.
    RValue_SetReal(&result, vb->capacity);
}

BUILTIN_FUNCTION(F_VertexBufferExists)
{
    RValue_SetBool(&result, VertexArg(args, 0) != nullptr);
}

// Shared by both from-buffer forms. Without ext the offset is 0 and the count -1, and the capacity
// comes from the source's used size. On failure result is left untouched.
void CreateFromBuffer(RValue& result, RValue* args, const char* name, bool ext)
{
    IBuffer* buffer = Buffer_Get(KVGetRefIndex(args, 0, kRefBuffer, true));
    if (buffer == nullptr) {
        VM_Error("%s: specified buffer doesn't exists", name);
        return;
    }
    const int32_t format = KVGetRefIndex(args, 1, kRefVertexFormat, true);
    VertexFormat* vf = VertexFormat_Find(static_cast<uint32_t>(format));
    if (vf == nullptr || vf->stride == 0) {
        VM_Error("%s: specified vertex format doesn't exist", name);
        return;
    }
    const int32_t offset = ext ? KVGetInt32(args, 2) : 0;
    const int32_t count = ext ? KVGetInt32(args, 3) : -1;
    // With ext, 10 vertices of stride 24 need 240 bytes, and the 256-byte minimum does not apply.
    // Without it, a source using 100 bytes gives a capacity of 256. The product is 64 bits wide,
    // and a negative count is raised to 0 first so that the cast cannot turn it into a huge
    // number; the next test then rejects it.
    const uint64_t bytes = ext ? static_cast<uint64_t>(std::max(count, 0)) * vf->stride : std::max(buffer->usedSize, kMinimumBytes);
    if (bytes > BUFFER_MAX_SIZE || offset < 0 || (ext && count < 0)) {
        VM_Error("%s: could not create vertex buffer", name);
        return;
    }
    const int32_t slot = VertexBuffer_Create(static_cast<uint32_t>(bytes));
    VertexBuffer* vb = VertexBuffer_Get(slot);
    if (vb == nullptr || !VertexBuffer_FillFromBuffer(vb, buffer, static_cast<uint32_t>(format), offset, count)) {
        // The slot was already taken, so it is given back before the error; otherwise each failed
        // call would leave an unused buffer behind.
        VertexBuffer_Delete(slot);
        VM_Error("%s: could not create vertex buffer", name);
        return;
    }
    result = RValue_MakeRef(kRefVertexBuffer, slot);
}

BUILTIN_FUNCTION(F_VertexCreateBufferFromBuffer)
{
    if (argc != 2) {
        VM_Error("vertex_create_buffer_from_buffer: Illegal argument count");
        return;
    }
    CreateFromBuffer(result, args, "vertex_create_buffer_from_buffer", false);
}

BUILTIN_FUNCTION(F_VertexCreateBufferFromBufferExt)
{
    if (argc != 4) {
        VM_Error("vertex_create_buffer_from_buffer_ext: Illegal argument count");
        return;
    }
    CreateFromBuffer(result, args, "vertex_create_buffer_from_buffer_ext", true);
}

// Whether an offset within a vertex falls on a component of an element (or at the vertex start).
bool OnComponent(const VertexFormat* vf, uint64_t offset)
{
    // The caller must have ruled out a zero stride, as the modulo would divide by zero.
    const uint64_t at = offset % vf->stride;
    if (at == 0) {
        return true;
    }
    for (int32_t i = 0; i < vf->elementCount; ++i) {
        const VertexElement& e = vf->elements[i];
        // With stride 24 and a float3 at offset 0, byte offset 28 gives 4 and is accepted as the
        // second float; 30 gives 6, which is not a multiple of 4, and is refused. Four-byte
        // elements match only at their start.
        if (at >= e.offset && at < e.offset + VertexFormat_GetTypeSize(e.type) && (at - e.offset) % 4 == 0) {
            return true;
        }
    }
    return false;
}

// After an update: the bookkeeping of a buffer whose contents now reach end bytes.
void NoteUpdate(VertexBuffer* vb, const VertexFormat* vf, uint64_t end)
{
    // Any open write session is ended: with writeFormat at -1 the writers refuse until the next
    // vertex_begin.
    vb->writtenBits = 0;
    // Size and vertex count only ever rise here, so updating the front does not cut off what
    // follows. With stride 24 and 10 vertices, an update ending at byte 288 gives 12 vertices,
    // while one ending at 48 leaves 10.
    vb->size = std::max<uint32_t>(vb->size, static_cast<uint32_t>(end));
    vb->writeFormat = -1;
    vb->elementIndex = 0;
    vb->vertexCount = std::max<int32_t>(vb->vertexCount, static_cast<int32_t>(end / vf->stride));
    vb->formatElementCount = static_cast<uint32_t>(vf->elementCount);
    vb->writeFormatRecord = nullptr;
}

BUILTIN_FUNCTION(F_VertexUpdateBufferFromBuffer)
{
    constexpr const char* kName = "vertex_update_buffer_from_buffer";
    if (argc < 3 || argc > 5) {
        VM_Error("%s: Illegal argument count", kName);
        return;
    }
    VertexBuffer* vb = VertexArg(args, 0);
    if (vb == nullptr) {
        VM_Error("%s: Vertex Buffer index is out of range", kName);
        return;
    }
    const int32_t destination = KVGetInt32(args, 1);
    if (destination < 0) {
        VM_Error("%s: destination offset must be a positive number", kName);
        return;
    }
    IBuffer* buffer = Buffer_Get(KVGetRefIndex(args, 2, kRefBuffer, true));
    if (buffer == nullptr) {
        VM_Error("%s: specified buffer doesn't exists", kName);
        return;
    }
    const int32_t source = argc > 3 ? KVGetInt32(args, 3) : 0;
    if (source < 0) {
        VM_Error("%s: source offset must be a positive number", kName);
        return;
    }
    if (vb->frozen != 0) {
        VM_Error("%s: cannot update a frozen vertex buffer", kName);
        return;
    }
    const VertexFormat* vf = VertexFormat_Find(static_cast<uint32_t>(vb->format));
    // The format set by vertex_end is required because alignment and vertex count are worked out
    // from its stride.
    if (vb->format < 0 || vf == nullptr || vf->stride == 0) {
        VM_Error("%s: unknown vertex buffer format", kName);
        return;
    }
    // A missing or negative size means the whole used part of the source.
    const int64_t given = argc > 4 ? KVGetInt64(args, 4) : -1;
    int64_t size = given >= 0 ? given : static_cast<int64_t>(buffer->usedSize);
    // Limits the copy to what lies behind the source offset: with 100 bytes used, offset 40 and
    // size 80, 60 are copied. An offset at or past the end gives zero or less, and the call ends
    // without an error.
    size = std::min<int64_t>(size, static_cast<int64_t>(buffer->usedSize) - source);
    if (size <= 0) {
        return;
    }
    if (!OnComponent(vf, static_cast<uint64_t>(destination))) {
        VM_Error("%s: destination offset must be aligned to a vertex element", kName);
        return;
    }
    const uint64_t end = static_cast<uint64_t>(destination) + static_cast<uint64_t>(size);
    // The end is tested as well as the start, so that an update cannot stop in the middle of a
    // component. It uses the size after limiting, so a short source can fail here even if the
    // requested size was aligned.
    if (!OnComponent(vf, end)) {
        VM_Error("%s: destination size must be aligned to a vertex element", kName);
        return;
    }
    // Must come before the copy, which reads vb->data afresh because a resize may move it.
    if (end > vb->capacity && !VertexBuffer_Resize(vb, end)) {
        VM_Error("%s: could not grow the vertex buffer", kName);
        return;
    }
    std::memcpy(vb->data + destination, buffer->data + source, static_cast<size_t>(size));
    NoteUpdate(vb, vf, end);
}

BUILTIN_FUNCTION(F_VertexUpdateBufferFromVertex)
{
    constexpr const char* kName = "vertex_update_buffer_from_vertex";
    if (argc < 3 || argc > 5) {
        VM_Error("%s: Illegal argument count", kName);
        return;
    }
    VertexBuffer* destination = VertexArg(args, 0);
    if (destination == nullptr) {
        VM_Error("%s: destination vertex buffer index is out of range", kName);
        return;
    }
    const int32_t destinationVertex = KVGetInt32(args, 1);
    VertexBuffer* source = VertexArg(args, 2);
    if (source == nullptr) {
        VM_Error("%s: source vertex buffer index is out of range", kName);
        return;
    }
    // memcpy does not allow overlapping ranges, which a copy within one buffer could produce.
    if (source == destination) {
        VM_Error("%s: source and destination cannot be the same vertex buffer", kName);
        return;
    }
    if (destination->frozen != 0 || source->frozen != 0) {
        VM_Error(destination->frozen != 0 ? "%s: destination vertex buffer cannot be frozen"
                                          : "%s: source vertex buffer cannot be frozen",
                 kName);
        return;
    }
    const VertexFormat* vf = VertexFormat_Find(static_cast<uint32_t>(source->format));
    if (source->format < 0 || vf == nullptr || vf->stride == 0) {
        VM_Error("%s: unknown source vertex buffer format", kName);
        return;
    }
    const VertexFormat* own = VertexFormat_Find(static_cast<uint32_t>(destination->format));
    // The formats are compared by content, not by id. A destination with no format yet, or whose
    // format no longer exists, skips the comparison and takes over the source's.
    if (destination->format >= 0 && own != nullptr && !VertexFormat_Compare(own, vf)) {
        VM_Error("%s: source and destination vertex buffers must use the same vertex format", kName);
        return;
    }
    const int32_t sourceVertex = argc > 3 ? KVGetInt32(args, 3) : 0;
    if (destinationVertex < 0 || sourceVertex < 0) {
        VM_Error("%s: vertex index cannot be a negative number", kName);
        return;
    }
    // Happens before the size is known, so the destination takes the format even if no vertices
    // are copied.
    destination->format = source->format;
    const int64_t given = argc > 4 ? KVGetInt64(args, 4) : -1;
    const int64_t count = given >= 0 ? given : source->vertexCount;
    // Limits the copy to the vertices after sourceVertex: with 10 in the source, start 4, count 20
    // and stride 24, the smaller of 480 and 144 is taken, which is 6 vertices. A start at or past
    // the last vertex gives zero or less and nothing is copied.
    const int64_t bytes = std::min<int64_t>(count * vf->stride, static_cast<int64_t>(source->vertexCount - sourceVertex) * vf->stride);
    if (bytes <= 0) {
        return;
    }
    // Offsets are whole vertices, so no component check is needed. Destination vertex 2 with
    // stride 24 starts at byte 48, and 144 bytes then end at 192.
    const uint64_t at = static_cast<uint64_t>(destinationVertex) * vf->stride;
    const uint64_t end = at + static_cast<uint64_t>(bytes);
    if (end > destination->capacity && !VertexBuffer_Resize(destination, end)) {
        VM_Error("%s: could not grow the vertex buffer", kName);
        return;
    }
    std::memcpy(destination->data + at, source->data + static_cast<uint64_t>(sourceVertex) * vf->stride,
                static_cast<size_t>(bytes));
    NoteUpdate(destination, vf, end);
}

// The number is the argument count including the buffer. The two update built-ins have -1 because
// they take 3 to 5 arguments and test the range themselves. The colour writer is listed under both
// spellings.
constexpr BuiltinEntry kVertexBufferBuiltins[] = {
    {"vertex_create_buffer", &F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", &F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", &F_VertexDeleteBuffer, 1},
    {"vertex_begin", &F_VertexBegin, 2},
    {"vertex_end", &F_VertexEnd, 1},
    {"vertex_position", &F_VertexPosition, 3},
    {"vertex_position_3d", &F_VertexPosition3d, 4},
    {"vertex_colour", &F_VertexColour, 3},
    {"vertex_color", &F_VertexColour, 3},
    {"vertex_argb", &F_VertexArgb, 2},
    {"vertex_texcoord", &F_VertexTexcoord, 3},
    {"vertex_normal", &F_VertexNormal, 4},
    {"vertex_float1", &F_VertexFloat1, 2},
    {"vertex_float2", &F_VertexFloat2, 3},
    {"vertex_float3", &F_VertexFloat3, 4},
    {"vertex_float4", &F_VertexFloat4, 5},
    {"vertex_ubyte4", &F_VertexUbyte4, 5},
    {"vertex_submit", &F_VertexSubmit, 3},
    {"vertex_submit_ext", &F_VertexSubmitExt, 5},
    {"vertex_freeze", &F_VertexFreeze, 1},
    {"vertex_get_number", &F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", &F_VertexGetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", &F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", &F_VertexCreateBufferFromBufferExt, 4},
    {"vertex_update_buffer_from_buffer", &F_VertexUpdateBufferFromBuffer, -1},
    {"vertex_update_buffer_from_vertex", &F_VertexUpdateBufferFromVertex, -1},
    {"vertex_buffer_exists", &F_VertexBufferExists, 1},
};

// The built-ins the release-mode switch rebinds: name, checked and unchecked function.
struct SwitchedBuiltin {
    const char* name;
    BuiltinFunction checked;
    BuiltinFunction unchecked;
};

// The names must match those in kVertexBufferBuiltins, since replacement goes by name. Both
// spellings of the colour writer need a row, or one of them would stay on its old form.
constexpr SwitchedBuiltin kSwitched[] = {
    {"vertex_position", &F_VertexPosition, &F_VertexPositionUnchecked},
    {"vertex_position_3d", &F_VertexPosition3d, &F_VertexPosition3dUnchecked},
    {"vertex_colour", &F_VertexColour, &F_VertexColourUnchecked},
    {"vertex_color", &F_VertexColour, &F_VertexColourUnchecked},
    {"vertex_argb", &F_VertexArgb, &F_VertexArgbUnchecked},
    {"vertex_texcoord", &F_VertexTexcoord, &F_VertexTexcoordUnchecked},
    {"vertex_normal", &F_VertexNormal, &F_VertexNormalUnchecked},
    {"vertex_float1", &F_VertexFloat1, &F_VertexFloat1Unchecked},
    {"vertex_float2", &F_VertexFloat2, &F_VertexFloat2Unchecked},
    {"vertex_float3", &F_VertexFloat3, &F_VertexFloat3Unchecked},
    {"vertex_float4", &F_VertexFloat4, &F_VertexFloat4Unchecked},
    {"vertex_ubyte4", &F_VertexUbyte4, &F_VertexUbyte4Unchecked},
    {"vertex_submit", &F_VertexSubmit, &F_VertexSubmitUnchecked},
    {"vertex_submit_ext", &F_VertexSubmitExt, &F_VertexSubmitExtUnchecked},
    {"vertex_freeze", &F_VertexFreeze, &F_VertexFreezeUnchecked},
};

}  // namespace

// The table holds the checked forms, so these are in use until VertexBuffer_SetChecked(false) is
// called.
void VertexBuffer_RegisterBuiltins()
{
    Function_AddTable(kVertexBufferBuiltins);
}

// Can be called repeatedly in either direction. Switch only between vertices: the checked writers
// track a partial vertex in writtenBits and leave size at its start, while the unchecked ones use
// elementIndex and move size at each call, so neither can continue a vertex begun by the other.
void VertexBuffer_SetChecked(bool checked)
{
    for (const SwitchedBuiltin& b : kSwitched) {
        Function_Replace(b.name, checked ? b.checked : b.unchecked);
    }
}
