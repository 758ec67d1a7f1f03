// The rollback state diff: header fields, then both instance sections read into detached instances and compared pair by pair.
#include "multiplayer/RollbackDiff.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Object/CObject.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Platform/Console.h"
#include "multiplayer/RollbackDeserializer.h"
#include "multiplayer/RollbackStateFormat.h"

#include <cinttypes>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// What stands for an item that is there in a presence line: the low 32 bits of its address.
uint32_t Presence(const void* item)
{
    // Null gives 0, so a 0 in a printed line means the item is missing. On a 64-bit platform an
    // address such as 0x00007ff612345678 gives 0x12345678; the lines that cast the result to
    // int32_t show a negative number once bit 31 is set.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item));
}

// Whether the slot was compared before; it counts as compared from now on.
bool Seen(RollbackDiffContext* context, const RValue* slot)
{
    // The key is the address of the slot, not of the array or object it holds. Two variables
    // holding one struct are therefore two entries, while the variables inside that struct are
    // found again on the second way in. That is what ends the walk through structures that refer
    // back to themselves.
    if (context->visited.Contains(slot)) {
        return true;
    }
    context->visited.Insert(slot, true);
    return false;
}

// The member text brings the dot and the opening bracket, and only the closing one is added here:
// path "varMap.c" with ".points[" and 2 gives "varMap.c.points[2]".
std::string Indexed(const std::string& path, const char* member, size_t index)
{
    return path + member + std::to_string(index) + "]";
}

// The instances read from one state, deleted with it.
struct DetachedSection {
    std::vector<CInstance*> instances;
    // Freeing in the destructor ties the instances to the scope in Rollback_DiffStates, including
    // those read before a record failed.
    ~DetachedSection() { Rollback_FreeDetachedInstances(&instances); }
};

// Leaves the section empty when the state is too short to reach its instance section. The result
// of the read is not passed on: after a record that cannot be read, the section holds the
// instances before it, and the caller compares what is there.
void ReadSection(const uint8_t* state, uint32_t length, DetachedSection* section)
{
    if (length < ROLLBACK_STATE_SECTION_OFFSET) {
        return;
    }
    // Read in place: a fixed buffer over the state's bytes.
    IBuffer buffer(const_cast<uint8_t*>(state), static_cast<int>(length), buffer_fixed, 1, false);
    // The reader starts wherever the buffer stands, so the header has to be skipped by hand before
    // the call.
    buffer.position = ROLLBACK_STATE_SECTION_OFFSET;
    Rollback_ReadDetachedInstances(&buffer, &section->instances);
}

// Copies a field out of the header by memcpy, since the state's bytes need not be aligned for T. A
// state that ends before the field does gives zero instead of reading past its end, so two states
// that are both too short compare as equal here.
template <typename T>
T HeaderField(const uint8_t* state, uint32_t length, uint32_t offset)
{
    T value{};
    if (offset + sizeof value <= length) {
        std::memcpy(&value, state + offset, sizeof value);
    }
    return value;
}

// Gives the index of the first unequal byte, or the shorter length when one state begins with the
// whole of the other. {1,2,3} against {1,2,4,5} gives 2, and so does {1,2} against {1,2,3}.
// Identical states give their common length, so the result alone does not say that there is a
// difference.
uint32_t FirstDifference(const uint8_t* a, uint32_t lengthA, const uint8_t* b, uint32_t lengthB)
{
    const uint32_t shorter = lengthA < lengthB ? lengthA : lengthB;
    for (uint32_t i = 0; i < shorter; ++i) {
        if (a[i] != b[i]) {
            return i;
        }
    }
    return shorter;
}

// Paths are compared field by field only when both instances have one. With a path on one side the
// presence line is all that is printed, and the return keeps the null side from being read below.
void DiffPaths(int32_t index, const char* name, const CInstance* a, const CInstance* b)
{
    const PathState* pa = a->pathState;
    const PathState* pb = b->pathState;
    if (pa == nullptr && pb == nullptr) {
        return;
    }
    if (pa == nullptr || pb == nullptr) {
        ErrorConsole->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", index,
                             pa != nullptr ? 1 : 0, pb != nullptr ? 1 : 0);
        return;
    }
    Rollback_DiffPrintInts(index, name, "pPath->i_pathindex", pa->pathIndex, pb->pathIndex);
    // Each row pairs a printed label with a pointer to the member, so one loop reads the same
    // field from both sides. A new float field of the path needs only a row here.
    const struct {
        const char* label;
        float PathState::*field;
    } floats[] = {
        {"pPath->i_pathposition", &PathState::position},
        {"pPath->i_pathpositionprevious", &PathState::positionPrevious},
        {"pPath->i_pathspeed", &PathState::speed},
        {"pPath->i_pathscale", &PathState::scale},
        {"pPath->i_pathorientation", &PathState::orientation},
    };
    for (const auto& f : floats) {
        Rollback_DiffPrintFloats(index, name, f.label, pa->*f.field, pb->*f.field);
    }
    Rollback_DiffPrintInts(index, name, "pPath->i_pathend", pa->endAction, pb->endAction);
    Rollback_DiffPrintFloats(index, name, "pPath->i_pathxstart", pa->originX, pb->originX);
    Rollback_DiffPrintFloats(index, name, "pPath->i_pathystart", pa->originY, pb->originY);
    Rollback_DiffPrintInts(index, name, "pPath->i_timelineindex", pa->timelineIndex, pb->timelineIndex);
    Rollback_DiffPrintFloats(index, name, "pPath->i_timelineprevposition", pa->timelinePrevious, pb->timelinePrevious);
    Rollback_DiffPrintFloats(index, name, "pPath->i_timelineposition", pa->timelinePosition, pb->timelinePosition);
    Rollback_DiffPrintFloats(index, name, "pPath->i_timelinespeed", pa->timelineSpeed, pb->timelineSpeed);
}

// Compares the built-in fields of one pair, then the path, then the variables. The index printed
// is the pair's position in the section, not an instance id, and the name comes from the base
// instance's object even when the rollback side has another object index.
void DiffInstances(RollbackDiffContext* context, int32_t index, CInstance* a, CInstance* b)
{
    const char* name = Object_GetName(a->objectIndex);
    Rollback_DiffPrintUInts(index, name, "m_Instflags", a->instanceFlags, b->instanceFlags);
    Rollback_DiffPrintInts(index, name, "i_objectindex", a->objectIndex, b->objectIndex);
    Rollback_DiffPrintInts(index, name, "i_spriteindex", a->spriteIndex, b->spriteIndex);
    const char* const sequenceLabels[] = {"i_sequencePos", "i_lastSequencePos", "i_sequenceDir"};
    for (int k = 0; k < 3; ++k) {
        Rollback_DiffPrintFloats(index, name, sequenceLabels[k], a->sequenceValues[k], b->sequenceValues[k]);
    }
    const struct {
        const char* label;
        float CInstance::*field;
    } image[] = {
        {"i_imageindex", &CInstance::imageIndex}, {"i_imagespeed", &CInstance::imageSpeed},
        {"i_imagescalex", &CInstance::imageXScale}, {"i_imagescaley", &CInstance::imageYScale},
        {"i_imageangle", &CInstance::imageAngle}, {"i_imagealpha", &CInstance::imageAlpha},
    };
    for (const auto& f : image) {
        Rollback_DiffPrintFloats(index, name, f.label, a->*f.field, b->*f.field);
    }
    Rollback_DiffPrintUInts(index, name, "i_imageblend", a->imageBlend, b->imageBlend);
    Rollback_DiffPrintInts(index, name, "i_maskindex", a->maskIndex, b->maskIndex);
    Rollback_DiffPrintFloats(index, name, "i_depth", a->depth, b->depth);
    const struct {
        const char* label;
        float CInstance::*field;
    } motion[] = {
        {"i_x", &CInstance::x},
        {"i_y", &CInstance::y},
        {"i_xstart", &CInstance::xstart},
        {"i_ystart", &CInstance::ystart},
        {"i_xprevious", &CInstance::xprevious},
        {"i_yprevious", &CInstance::yprevious},
        {"i_direction", &CInstance::direction},
        {"i_speed", &CInstance::speed},
        {"i_friction", &CInstance::friction},
        {"i_gravitydir", &CInstance::gravityDirection},
        {"i_gravity", &CInstance::gravity},
        {"i_hspeed", &CInstance::hspeed},
        {"i_vspeed", &CInstance::vspeed},
    };
    for (const auto& f : motion) {
        Rollback_DiffPrintFloats(index, name, f.label, a->*f.field, b->*f.field);
    }
    const struct {
        const char* label;
        // The side is an index into bbox, so the order of the rows sets only the order of the
        // lines printed.
        int side;
    } box[] = {{"i_bbox.left", BOX_LEFT}, {"i_bbox.right", BOX_RIGHT}, {"i_bbox.top", BOX_TOP},
               {"i_bbox.bottom", BOX_BOTTOM}};
    for (const auto& side : box) {
        Rollback_DiffPrintFloats(index, name, side.label, a->bbox[side.side], b->bbox[side.side]);
    }
    Rollback_DiffPrintInts(index, name, "persistent", a->HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0,
                           b->HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k) {
        // The label carries no alarm number: alarms that differ print one line each, in ascending
        // order, all under the same label.
        Rollback_DiffPrintInts(index, name, "timer[]", a->alarm[k], b->alarm[k]);
    }
    DiffPaths(index, name, a, b);
    Rollback_DiffPrintInts(index, name, "m_nMouseOver", a->mouseOverState, b->mouseOverState);
    Rollback_DiffPrintFloats(index, name, "i_lastImageNumber", a->lastFrameCount, b->lastFrameCount);
    // The maps are walked only when both exist. The path starts as "varMap", and each level below
    // appends to it.
    if (a->variables != nullptr && b->variables != nullptr) {
        Rollback_DiffVariableMaps(context, index, name, "varMap", a->variables, b->variables);
    } else if (a->variables != nullptr || b->variables != nullptr) {
        ErrorConsole->Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", index,
                             a->variables != nullptr ? 1u : 0u, b->variables != nullptr ? 1u : 0u);
    }
}

}  // namespace

void Rollback_DiffStates(RollbackDiffContext* context, const uint8_t* base, uint32_t baseLength,
                         const uint8_t* rollback, uint32_t rollbackLength)
{
    ErrorConsole->Output("============= Diff =============\n");
    // Printed for identical states too, where the position equals their length.
    ErrorConsole->Output("Diff at byte position %d\n",
                         static_cast<int32_t>(FirstDifference(base, baseLength, rollback, rollbackLength)));
    const auto baseFrame = HeaderField<uint64_t>(base, baseLength, ROLLBACK_STATE_FRAME_OFFSET);
    const auto rollbackFrame = HeaderField<uint64_t>(rollback, rollbackLength, ROLLBACK_STATE_FRAME_OFFSET);
    if (baseFrame != rollbackFrame) {
        ErrorConsole->Output("Diff in current frame: base: %" PRIu64 " rollback: %" PRIu64 "\n", baseFrame,
                             rollbackFrame);
    }
    if (baseLength != rollbackLength) {
        ErrorConsole->Output("Diff in state len: base: %d rollback: %d\n", static_cast<int32_t>(baseLength),
                             static_cast<int32_t>(rollbackLength));
    }
    {
        // Both sections stay alive until the last pair is compared. The context remembers slots by
        // address, so freeing one section before the other is read could give new slots addresses
        // already marked as seen. The inner scope frees both before the closing line is printed.
        DetachedSection a;
        DetachedSection b;
        ReadSection(base, baseLength, &a);
        ReadSection(rollback, rollbackLength, &b);
        // Pairs are made by position alone. With unequal counts one extra instance would shift all
        // pairs after it, so only the counts are reported and no instance is compared.
        if (a.instances.size() != b.instances.size()) {
            ErrorConsole->Output("Diff in number of instances: %d != %d\n", static_cast<int32_t>(a.instances.size()),
                                 static_cast<int32_t>(b.instances.size()));
        } else {
            for (size_t i = 0; i < a.instances.size(); ++i) {
                DiffInstances(context, static_cast<int32_t>(i), a.instances[i], b.instances[i]);
            }
        }
    }
    ErrorConsole->Output("=========== End Diff ===========\n");
}

// Walks both maps in step and compares the elements that come up together; no key is looked up in
// the other map. Equal maps thus have to give their elements in the same order to compare as
// equal. If the base yields ids 1, 2, 3 and the rollback 1, 3, the first pair is compared, 2
// against 3 prints an id line, and the base's 3 then meets the end of the rollback map and prints
// a count line.
void Rollback_DiffVariableMaps(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                               VarMap* base, VarMap* rollback)
{
    VarMap::Iterator a = base->begin();
    VarMap::Iterator b = rollback->begin();
    bool tookRollback = false;
    for (;;) {
        if (a == base->end()) {
            if (tookRollback && b != rollback->end()) {
                ErrorConsole->Output(
                    "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", index,
                    0u, Presence(b->value));
            }
            return;
        }
        const VarMap::Element& slotA = *a;
        ++a;
        // The base element was already taken, so its value stands for the side that still has
        // elements, and 0 for the side that ended.
        if (b == rollback->end()) {
            ErrorConsole->Output(
                "Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", index,
                Presence(slotA.value), 0u);
            return;
        }
        const VarMap::Element& slotB = *b;
        ++b;
        tookRollback = true;
        const char* variable = Code_Variable_GetName(nullptr, slotA.key);
        // The name is looked up from the base's key and also labels the line for unequal ids. An
        // id without a name adds only the dot, as a null pointer must not be appended to a
        // std::string.
        const std::string at = path + "." + (variable != nullptr ? variable : "");
        if (slotA.key == slotB.key) {
            Rollback_DiffValues(context, index, name, at, slotA.value, slotB.value);
        } else {
            ErrorConsole->Output("Instance %d (%s) diff in variable ids %s: %d %d\n", index, name, at.c_str(),
                                 slotA.key, slotB.key);
        }
    }
}

// The recursive centre of the comparison: variables, array elements and the bound self of a method
// all come through here, and arrays and objects lead back to it. Each pair of slots with equal
// kinds is marked before its content is compared, so a cycle stops when it reaches slots already
// marked.
void Rollback_DiffValues(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                         const RValue* base, const RValue* rollback)
{
    // Different kinds end the comparison here, before either slot is marked. Past this point both
    // sides have the same kind, so the switch looks at the base alone and reads the same member
    // from both.
    if (base->kind != rollback->kind) {
        ErrorConsole->Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", index, name, path.c_str(),
                             static_cast<int32_t>(base->kind), static_cast<int32_t>(rollback->kind));
        return;
    }
    // Both calls are made before either result is tested. Inside one && expression the second
    // could be skipped, and its slot would then stay unmarked.
    const bool baseSeen = Seen(context, base);
    const bool rollbackSeen = Seen(context, rollback);
    if (baseSeen && rollbackSeen) {
        return;
    }
    // Sharing differs between the states. Say base variables p and q hold one struct with a
    // variable x, while the rollback holds two equal structs. Under p both x slots are new; under
    // q the base's x is seen and the rollback's is not, which prints 1 and 0 even though the
    // values are equal.
    if (baseSeen || rollbackSeen) {
        ErrorConsole->Output("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: "
                             "%u\n",
                             index, name, baseSeen ? 1u : 0u, rollbackSeen ? 1u : 0u);
        return;
    }
    switch (base->Kind()) {
    case KIND_NUMBER:
        // Numbers are compared after narrowing to float, so doubles that round to the same float
        // print nothing: 16777216 and 16777217 both become 16777216.
        Rollback_DiffPrintFloats(index, name, path, static_cast<float>(base->real), static_cast<float>(rollback->real));
        return;
    case KIND_STRING:
        Rollback_DiffPrintStrings(index, name, path, RValue_StringText(base), RValue_StringText(rollback));
        return;
    case KIND_ARRAY:
        Rollback_DiffArrays(context, index, name, path, base, rollback);
        return;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        // The 64 bits are compared and printed as unsigned, so an int64 of -1 shows as
        // 18446744073709551615.
        Rollback_DiffPrintUInt64(index, name, path, static_cast<uint64_t>(base->i64),
                                 static_cast<uint64_t>(rollback->i64));
        return;
    case KIND_UNDEFINED:
    case KIND_NULL:
        // These kinds have no content to compare; equal kinds are enough.
        return;
    case KIND_OBJECT:
        Rollback_DiffObjects(context, index, name, path, base, rollback);
        return;
    case KIND_INT32:
        Rollback_DiffPrintInts(index, name, path, base->i32, rollback->i32);
        return;
    case KIND_BOOL:
        // A bool is held in the real member and is cut to an integer for the line, so true and
        // false print as 1 and 0.
        Rollback_DiffPrintInts(index, name, path, static_cast<int32_t>(base->real), static_cast<int32_t>(rollback->real));
        return;
    default:
        VM_Error("Type unknown\n");
        return;
    }
}

// Elements are compared only between arrays of equal length; otherwise the two lengths are the
// whole report. Elements go back through Rollback_DiffValues with their index on the path, as in
// "varMap.list[2]".
void Rollback_DiffArrays(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                         const RValue* base, const RValue* rollback)
{
    RefArray* a = base->arr;
    RefArray* b = rollback->arr;
    if (a == nullptr && b == nullptr) {
        return;
    }
    if (a == nullptr || b == nullptr) {
        ErrorConsole->Output("Instance %d (%s) diff in %s arrays: %d %d\n", index, name, path.c_str(),
                             static_cast<int32_t>(Presence(a)), static_cast<int32_t>(Presence(b)));
        return;
    }
    if (RefArray_Length(a) != RefArray_Length(b)) {
        ErrorConsole->Output("Instance %d (%s) diff in %s array lengths: %d %d\n", index, name, path.c_str(),
                             RefArray_Length(a), RefArray_Length(b));
        return;
    }
    for (int32_t i = 0; i < RefArray_Length(a); ++i) {
        Rollback_DiffValues(context, index, name, path + "[" + std::to_string(i) + "]", RefArray_ElementAt(a, i),
                            RefArray_ElementAt(b, i));
    }
}

// Compares what belongs to the kind first, then the variables any object may carry. The cases
// therefore leave the switch by break and not by return, so a method or curve has its variable map
// walked as well.
void Rollback_DiffObjects(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                          const RValue* base, const RValue* rollback)
{
    KVObjectBase* a = base->obj;
    KVObjectBase* b = rollback->obj;
    if (a == nullptr && b == nullptr) {
        return;
    }
    if (a == nullptr || b == nullptr) {
        ErrorConsole->Output("Instance %d (%s) diff in %s ojbs: %d %d\n", index, name, path.c_str(),
                             static_cast<int32_t>(Presence(a)), static_cast<int32_t>(Presence(b)));
        return;
    }
    // The static casts in the switch depend on this test: the kind is read from the base only, and
    // the rollback object is cast to the same class.
    if (a->kind != b->kind) {
        ErrorConsole->Output("Instance %d (%s) diff in %s kind: %u %u\n", index, name, path.c_str(),
                             static_cast<uint32_t>(a->kind), static_cast<uint32_t>(b->kind));
        return;
    }
    switch (a->kind) {
    case OBJECT_KIND_METHOD:
        Rollback_DiffValues(context, index, name, path, &static_cast<CScriptRef*>(a)->boundSelf,
                            &static_cast<CScriptRef*>(b)->boundSelf);
        break;
    case OBJECT_KIND_ANIMCURVE:
        Rollback_DiffCurves(context, index, name, path, static_cast<CAnimCurve*>(a), static_cast<CAnimCurve*>(b));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        Rollback_DiffCurveChannels(context, index, name, path, static_cast<CAnimCurveChannel*>(a),
                                   static_cast<CAnimCurveChannel*>(b));
        break;
    case OBJECT_KIND_CURVE_POINT:
        Rollback_DiffCurvePoints(context, index, name, path, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
        break;
    default:
        break;
    }
    if (a->variables == nullptr && b->variables == nullptr) {
        return;
    }
    if (a->variables == nullptr || b->variables == nullptr) {
        ErrorConsole->Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", index, name, path.c_str(),
                             Presence(a->variables), Presence(b->variables));
        return;
    }
    // Every object level adds its own ".varMap": a variable hp in a struct held by the variable
    // stats is printed as "varMap.stats.varMap.hp".
    Rollback_DiffVariableMaps(context, index, name, path + ".varMap", a->variables, b->variables);
}

// Name, channel count and origin flag share one label, the path itself, so only the order of the
// lines and the printed values tell them apart.
void Rollback_DiffCurves(RollbackDiffContext* context, int32_t index, const char* name, const std::string& path,
                         const CAnimCurve* base, const CAnimCurve* rollback)
{
    Rollback_DiffPrintStrings(index, name, path, base->name, rollback->name);
    const auto channels = static_cast<int32_t>(base->channels.size());
    Rollback_DiffPrintInts(index, name, path, channels, static_cast<int32_t>(rollback->channels.size()));
    Rollback_DiffPrintInts(index, name, path, base->fromGameFile, rollback->fromGameFile);
    // The unequal counts were printed above. Leaving here also keeps the loop, which is bounded by
    // the base's count, from indexing past the rollback's channels.
    if (base->channels.size() != rollback->channels.size()) {
        return;
    }
    for (size_t i = 0; i < base->channels.size(); ++i) {
        Rollback_DiffCurveChannels(context, index, name, Indexed(path, ".channels[", i), base->channels[i],
                                   rollback->channels[i]);
    }
}

// Reached from a curve for each of its channels, and from Rollback_DiffObjects when a variable
// holds a channel directly. As with curves, the count is printed before unequal point lists end
// the comparison.
void Rollback_DiffCurveChannels(RollbackDiffContext* context, int32_t index, const char* name,
                                const std::string& path, const CAnimCurveChannel* base,
                                const CAnimCurveChannel* rollback)
{
    Rollback_DiffPrintStrings(index, name, path, base->name, rollback->name);
    Rollback_DiffPrintInts(index, name, path, base->type, rollback->type);
    Rollback_DiffPrintInts(index, name, path, base->iterations, rollback->iterations);
    Rollback_DiffPrintInts(index, name, path, static_cast<int32_t>(base->points.size()),
                           static_cast<int32_t>(rollback->points.size()));
    if (base->points.size() != rollback->points.size()) {
        return;
    }
    for (size_t i = 0; i < base->points.size(); ++i) {
        Rollback_DiffCurvePoints(context, index, name, Indexed(path, ".points[", i), base->points[i],
                                 rollback->points[i]);
    }
}

// A point consists of plain floats with no slots to mark, so the context is left unnamed.
void Rollback_DiffCurvePoints(RollbackDiffContext*, int32_t index, const char* name, const std::string& path,
                              const CCurvePoint* base, const CCurvePoint* rollback)
{
    // Both lists must name the members in the same order, since they are compared by index. The
    // lines carry only the point's path, not the member's name.
    const float a[] = {base->posx, base->value, base->inDx, base->inDy, base->outDx, base->outDy};
    const float b[] = {rollback->posx, rollback->value, rollback->inDx, rollback->inDy, rollback->outDx,
                       rollback->outDy};
    for (size_t i = 0; i < sizeof a / sizeof a[0]; ++i) {
        Rollback_DiffPrintFloats(index, name, path, a[i], b[i]);
    }
}

void Rollback_DiffPrintInts(int32_t index, const char* name, const std::string& label, int32_t base, int32_t rollback)
{
    if (base != rollback) {
        ErrorConsole->Output("Instance %d (%s) diff in %s: %d %d\n", index, name, label.c_str(), base, rollback);
    }
}

void Rollback_DiffPrintUInts(int32_t index, const char* name, const std::string& label, uint32_t base,
                             uint32_t rollback)
{
    if (base != rollback) {
        ErrorConsole->Output("Instance %d (%s) diff in %s: %u %u\n", index, name, label.c_str(), base, rollback);
    }
}

void Rollback_DiffPrintFloats(int32_t index, const char* name, const std::string& label, float base, float rollback)
{
    // The comparison is exact, with no tolerance. As %f prints six decimals, a line can show two
    // numbers that look the same, such as 0.100000 twice for neighbouring floats. A NaN is unequal
    // to itself and prints a line even when both sides hold it; 0 and -0 count as equal.
    if (base != rollback) {
        ErrorConsole->Output("Instance %d (%s) diff in %s: %f %f\n", index, name, label.c_str(),
                             static_cast<double>(base), static_cast<double>(rollback));
    }
}

void Rollback_DiffPrintUInt64(int32_t index, const char* name, const std::string& label, uint64_t base,
                              uint64_t rollback)
{
    if (base != rollback) {
        ErrorConsole->Output("Instance %d (%s) diff in %s: %" PRIu64 " %" PRIu64 "\n", index, name, label.c_str(),
                             base, rollback);
    }
}

void Rollback_DiffPrintStrings(int32_t index, const char* name, const std::string& label, const char* base,
                               const char* rollback)
{
    // A null text is taken as an empty one, because strcmp and %s need a real string. Null against
    // "" therefore prints nothing.
    const char* a = base != nullptr ? base : "";
    const char* b = rollback != nullptr ? rollback : "";
    if (std::strcmp(a, b) != 0) {
        ErrorConsole->Output("Instance %d (%s) diff in %s: %s %s\n", index, name, label.c_str(), a, b);
    }
}
