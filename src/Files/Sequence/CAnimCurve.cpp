// CAnimCurve: its channels, their reading from curve records, the script properties, marking and leaving the curve table.
#include "Files/Sequence/CAnimCurve.h"

#include <cstring>
#include <iterator>

#include "Files/Runner/DataReader.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurveChannel.h"
#include "Files/Sequence/CCurvePoint.h"
#include "Files/Sequence/CSequenceParameterTrack.h"
#include "Files/Sequence/CurveArrayProperty.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

// Reads animation curves from binary records, exposes their name and channels to scripts, and ties
// their lifetime to the collector and the curve table. AnimCurve_LoadEmbedded makes a curve and
// LoadChannels fills it, with each channel record starting where the last one ended. Script
// setters go through Changed so that users of the modified stamp notice the edit. A curve does not
// delete its channels; it keeps them alive by queueing them in Mark.
KVObjectBase* g_CurvePrototype = nullptr;

// Channel record: name reference, type, iterations, point count, then the points.
constexpr uint64_t kChannelHeaderBytes = 16;
// An embedded curve: an unread word, then the channel count and channels.
constexpr uint64_t kEmbeddedChannelsOffset = 4;
// Point: posx, value, incoming handle (dx, dy), outgoing handle (dx, dy), all f32.
constexpr uint64_t kPointBytes = 24;

// One channel record at the offset; null when damaged. *end moves behind its last point.
CAnimCurveChannel* LoadChannel(DataReader& reader, uint64_t offset, uint64_t* end)
{
    const uint32_t nameOffset = reader.U32(offset, "the channel name");
    const int32_t type = reader.I32(offset + 4, "the channel type");
    const int32_t iterations = reader.I32(offset + 8, "the channel iterations");
    const int32_t count = reader.I32(offset + 12, "the point count");
    // The four header fields are checked together, before count is used to size anything.
    if (!reader.Ok()) {
        return nullptr;
    }
    if (count < 0) {
        reader.Fail("the point count");
        return nullptr;
    }
    const char* name = reader.Name(nameOffset, "the channel name");
    // The whole run of points is checked before the channel is made, so the loop below needs no
    // checks of its own. For a header at offset 100 with 3 points, the points start at 116 and the
    // record ends at 188.
    const uint8_t* run = reader.Records(offset + kChannelHeaderBytes, static_cast<uint64_t>(count), kPointBytes, "the point run");
    if (!reader.Ok()) {
        return nullptr;
    }
    auto* channel = new CAnimCurveChannel();
    channel->SetName(name);
    channel->type = type;
    channel->iterations = iterations;
    channel->points.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        float words[6];
        // Copying the 24 bytes avoids reading floats through a byte pointer that may not be
        // aligned for them.
        std::memcpy(words, run + kPointBytes * static_cast<uint64_t>(i), sizeof(words));
        auto* point = new CCurvePoint();
        point->posx = words[0];
        point->value = words[1];
        point->inDx = words[2];
        point->inDy = words[3];
        point->outDx = words[4];
        point->outDy = words[5];
        point->MarkModified();
        channel->AddPoint(point);
    }
    channel->MarkModified();
    *end = offset + kChannelHeaderBytes + kPointBytes * static_cast<uint64_t>(count);
    return channel;
}

CAnimCurve* Curve(KVObjectBase* self)
{
    return static_cast<CAnimCurve*>(self);
}

const CurveArrayNames kChannelsNames{"channels", OBJECT_KIND_ANIMCURVE_CHANNEL, "an animation curve channel"};

// After a change: the stamp brought up to date from the channels, then moved on.
void Changed(CAnimCurve* curve)
{
    // Called for the refresh it brings, so its answer is dropped. Moving the stamp on without it
    // could leave the curve behind a channel changed more recently.
    curve->IsModifiedSince(curve->modifiedStamp);
    curve->MarkModified();
}

void GetName(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    // A getter receives the array index in args[0]; a setter has the value there and the index in
    // args[1]. The name is not an array, so an indexed access is refused and result stays
    // untouched.
    if (!Property_RefuseIndex(args[0])) {
        RValue_SetString(result, Curve(self)->name != nullptr ? Curve(self)->name : "");
    }
}

void SetName(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!Property_RefuseIndex(args[1])) {
        Curve(self)->SetName(KVGetString(args[0], 0));
        Changed(Curve(self));
    }
}

void GetChannels(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    CurveArray_Get(Curve(self)->channels, result, Property_Index(args[0]));
}

void SetChannels(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    // The stamp moves only when the assignment was accepted; a refused value leaves the curve
    // unmodified.
    if (CurveArray_Set(self, Curve(self)->channels, args[0], Property_Index(args[1]), kChannelsNames)) {
        Changed(Curve(self));
    }
}

constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"name", &GetName, &SetName},
    {"channels", &GetChannels, &SetChannels},
};

}  // namespace

CAnimCurve::CAnimCurve() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE)
{
    InitWithPrototype(&g_CurvePrototype, "AnimationCurve", "AnimationCurvePrototype", kProperties,
                      static_cast<int32_t>(std::size(kProperties)));
}

CAnimCurve::~CAnimCurve()
{
    // Only the name belongs to the curve alone. The channels are collected objects, so they are
    // not deleted here.
    MEMORY_FREE(name);
}

void CAnimCurve::SetName(const char* text)
{
    MEMORY_FREE(name);
    name = String_Duplicate(text);
}

void CAnimCurve::AddChannel(CAnimCurveChannel* channel)
{
    SUPPORT_ASSERT(channel != nullptr);
    channels.push_back(channel);
    // Tells the collector about the new reference, which a curve it has already marked would
    // otherwise hide from it.
    GC_WriteBarrier(this, channel);
}

bool CAnimCurve::LoadChannels(DataReader& reader, uint64_t offset, uint64_t* end)
{
    const int32_t count = reader.I32(offset, "the channel count");
    // A failed read and a negative count end the same way, before count is converted to an
    // unsigned size.
    if (!reader.Ok() || count < 0) {
        return reader.Fail("the channel count");
    }
    uint64_t at = offset + 4;
    // Every channel record is at least its header: a count the image cannot hold is refused before
    // the array is sized by it.
    if (reader.Records(at, static_cast<uint64_t>(count), kChannelHeaderBytes, "the channel list") == nullptr) {
        return false;
    }
    channels.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The offset is passed by value and at is then moved to the record's end. With the count
        // at offset 40, the first channel starts at 44; if it has 1 point, the next starts at 84.
        // A damaged record stops the load with the earlier channels still attached and end not
        // written.
        CAnimCurveChannel* channel = LoadChannel(reader, at, &at);
        if (channel == nullptr) {
            return false;
        }
        AddChannel(channel);
    }
    MarkModified();
    if (end != nullptr) {
        *end = at;
    }
    return true;
}

CAnimCurve* AnimCurve_LoadEmbedded(DataReader& reader, uint64_t offset, bool registerCurve, uint64_t* end)
{
    // A registered curve takes a slot and is a root before its channels are read; an unregistered
    // one is left for the caller to keep reachable.
    CAnimCurve* curve = registerCurve ? AnimCurveTable_Create() : new CAnimCurve();
    if (curve == nullptr) {
        reader.Fail("the embedded curve (no memory)");
        return nullptr;
    }
    // The leading word is skipped: for a curve at offset 200 the channel count is read at 204 and
    // the first channel at 208.
    if (!curve->LoadChannels(reader, offset + kEmbeddedChannelsOffset, end)) {
        // The collector takes the curve once the table lets it go.
        AnimCurveTable_Remove(curve);
        return nullptr;
    }
    return curve;
}

void CAnimCurve::AppendSamplesToTrack(CSequenceParameterTrack* track, int32_t channel, int32_t list, float xOffset,
                                      float xScale, float yScale)
{
    SUPPORT_ASSERT(channel >= 0 && channel < static_cast<int32_t>(channels.size()));
    CAnimCurveChannel* source = channels[static_cast<size_t>(channel)];
    if (source == nullptr) {
        return;
    }
    // Has to come before Samples, so that the loop reads samples that are up to date with the
    // channel's points.
    source->EnsureSamples();
    for (const CurveSample& sample : source->Samples()) {
        // x is scaled and then shifted, while y is only scaled. With xScale 2, xOffset 10 and
        // yScale 4, the sample (0.5, 0.25) is added as (11, 1).
        track->AddChannelSample(list, sample.x * xScale + xOffset, sample.y * yScale);
    }
}

void CAnimCurve::RefreshModified()
{
    for (CAnimCurveChannel* channel : channels) {
        // The curve takes over the newest stamp among its channels and its own: from 5, with
        // channels at 7, 6 and 9, it goes to 7 and then to 9. The stamp never moves backwards.
        if (channel != nullptr && channel->IsModifiedSince(modifiedStamp) &&
            static_cast<int32_t>(channel->modifiedStamp) > static_cast<int32_t>(modifiedStamp)) {
            modifiedStamp = channel->modifiedStamp;
        }
    }
}

bool CAnimCurve::Mark(uint32_t* markBits, int32_t bitCount)
{
    // When the base class declines to mark the curve, its channels are not queued either.
    if (!CSequenceBaseClass::Mark(markBits, bitCount)) {
        return false;
    }
    for (CAnimCurveChannel* channel : channels) {
        Sequence_QueueMark(channel);
    }
    return true;
}

void CAnimCurve::Free(bool keepSmallMap)
{
    // The slot is emptied before the base class releases the curve, or the table would keep
    // pointing at it. Remove does nothing for a curve without a slot, so Free and DetachWeakRefs
    // can both call it in either order.
    AnimCurveTable_Remove(this);
    CSequenceBaseClass::Free(keepSmallMap);
}

void CAnimCurve::DetachWeakRefs()
{
    AnimCurveTable_Remove(this);
    CSequenceBaseClass::DetachWeakRefs();
}
