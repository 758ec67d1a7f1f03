// SequenceRecord: reads a sequence record through the bounded reader; every count is checked before it is used.
#include "Files/Sequence/SequenceRecord.h"

#include <cstring>

#include "Files/Runner/DataReader.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Record layout: the fixed head, then the message keyframes' count.
constexpr uint64_t kName = 0x00;
constexpr uint64_t kLoopMode = 0x04;
constexpr uint64_t kSpeed = 0x08;
constexpr uint64_t kSpeedType = 0x0C;
constexpr uint64_t kLength = 0x10;
constexpr uint64_t kXOrigin = 0x14;
constexpr uint64_t kYOrigin = 0x18;
constexpr uint64_t kVolume = 0x1C;
constexpr uint64_t kWidth = 0x20;
constexpr uint64_t kHeight = 0x24;
constexpr uint64_t kLists = 0x28;

// A keyframe header: frame, length, stretch, disabled, channel count.
constexpr uint64_t kKeyframeHeader = 20;
// An event-function entry: event index and name reference.
constexpr uint64_t kFunctionEntry = 8;
// A frames key record: channel and image index.
constexpr uint64_t kFramesKeyRecord = 8;
// Track record: the fixed fields before the tags.
constexpr uint64_t kTrackHead = 0x20;

// An event keyframe this close below the end belongs to the end (the editor stores the last frame
// a little short of the length).
constexpr float kEventEndSnap = 0.0002f;

// Sub-tracks nest far less deeply than this in real data; deeper nesting is taken as damage (the
// reader recurses once per level).
constexpr int32_t kTrackDepthLimit = 64;

constexpr char kEmbeddedCurve[] = "TDAnimCurve";

// Kinds of the type-name text (from its third character on) and what this reader makes of them.
enum class KindReader { Frames, NoKeys, NotBuilt };
struct TrackKind {
    const char* name;
    int32_t type;
    KindReader reader;
    const char* readerName;  // of the keyframe reader still to come
};
constexpr TrackKind kTrackKinds[] = {
    {"GraphicTrack", 1, KindReader::NotBuilt, "CSequenceGraphicTrack::LoadKeyframes"},
    {"AudioTrack", 2, KindReader::NotBuilt, "CSequenceAudioTrack::LoadKeyframes"},
    {"RealTrack", 3, KindReader::NotBuilt, "CSequenceRealTrack::LoadKeyframes"},
    {"ColourTrack", 4, KindReader::NotBuilt, "CSequenceColorTrack::LoadKeyframes"},
    {"BoolTrack", 5, KindReader::NotBuilt, "CSequenceBoolTrack::LoadKeyframes"},
    {"StringTrack", 6, KindReader::NotBuilt, "CSequenceStringTrack::LoadKeyframes"},
    {"SequenceTrack", 7, KindReader::NotBuilt, "CSequenceSequenceTrack::LoadKeyframes"},
    {"ClipMaskTrack", 8, KindReader::NoKeys, nullptr},
    {"ClipMask_Mask", 9, KindReader::NoKeys, nullptr},
    {"ClipMask_Subject", 10, KindReader::NoKeys, nullptr},
    {"GroupTrack", SEQUENCE_TRACK_GROUP, KindReader::NoKeys, nullptr},
    {"SpriteFramesTrack", SEQUENCE_TRACK_SPRITE_FRAMES, KindReader::Frames, nullptr},
    {"InstanceTrack", 14, KindReader::NotBuilt, "CSequenceInstanceTrack::LoadKeyframes"},
    {"TextTrack", 17, KindReader::NotBuilt, "CSequenceTextTrack::LoadKeyframes"},
    {"ParticleTrack", 18, KindReader::NotBuilt, "CSequenceParticleTrack::LoadKeyframes"},
    {"AudioEffectTrack", 19, KindReader::NotBuilt, "CSequenceAudioEffectTrack::LoadKeyframes"},
};

// One pass over a record: the reader, the moving read position, and whether the reading stopped
// at data whose reader is not built (what was read so far is kept).
struct Cursor {
    DataReader& reader;
    uint64_t at;
    bool stopped = false;

    int32_t I32(const char* what)
    {
        const int32_t value = reader.I32(at, what);
        at += 4;
        return value;
    }
    uint32_t U32(const char* what)
    {
        const uint32_t value = reader.U32(at, what);
        at += 4;
        return value;
    }
    float F32(const char* what)
    {
        const float value = reader.F32(at, what);
        at += 4;
        return value;
    }
    // A text reference: null for 0 or a failed read.
    const char* Text(const char* what)
    {
        const uint32_t reference = U32(what);
        return reference != 0 ? reader.Name(reference, what) : nullptr;
    }
    bool Ok() const { return reader.Ok() && !stopped; }
    void Stop(const char* notBuilt)
    {
        DebugConsole->Output("%s() is not built yet: the rest of the sequence record is not read\n", notBuilt);
        stopped = true;
    }
};

struct KeyframeHeader {
    float frame;
    float length;
    bool stretch;
    bool disabled;
    int32_t channels;
};

KeyframeHeader ReadKeyframeHeader(Cursor& cursor)
{
    KeyframeHeader header{};
    header.frame = cursor.F32("the keyframe");
    header.length = cursor.F32("the keyframe");
    header.stretch = cursor.U32("the keyframe") != 0;
    header.disabled = cursor.U32("the keyframe") != 0;
    header.channels = cursor.I32("the keyframe");
    return header;
}

float SnapToEnd(float frame, float length)
{
    return frame < length && frame > length - kEventEndSnap ? length : frame;
}

// A message channel: channel, text count n, n references.
CMessageEventKey* ReadMessageKey(Cursor& cursor)
{
    const int32_t channel = cursor.I32("the message channel");
    const int32_t count = cursor.I32("the message channel");
    if (count > 0 && cursor.reader.Records(cursor.at, static_cast<uint64_t>(count), 4, "the messages") == nullptr) {
        return nullptr;
    }
    auto* key = new CMessageEventKey();
    key->channel = channel;
    if (count > 0) {
        auto* texts = static_cast<char**>(MEMORY_ALLOC_CLEAR(sizeof(char*) * static_cast<uint64_t>(count)));
        for (int32_t i = 0; texts != nullptr && i < count; ++i) {
            texts[i] = String_Duplicate(cursor.Text("the message text"));
        }
        key->AdoptEvents(texts, count);
    }
    return key;
}

// A moment channel: channel, count n, one function name reference when n is 1 or more.
CMomentEventKey* ReadMomentKey(Cursor& cursor)
{
    const int32_t channel = cursor.I32("the moment channel");
    const int32_t count = cursor.I32("the moment channel");
    const char* function = count >= 1 ? cursor.Text("the moment function") : nullptr;
    if (!cursor.reader.Ok()) {
        return nullptr;
    }
    auto* key = new CMomentEventKey();
    key->channel = channel;
    key->SetFunctionName(function);
    return key;
}

// The keyframes of an event list, each key entered under its channel (a later channel replaces an
// earlier one); a keyframe at a frame the store holds is dropped.
template <class Key, class ReadKey>
void ReadEventKeyframes(Cursor& cursor, CKeyFrameStore<Key>* store, float length, ReadKey readKey)
{
    const int32_t count = cursor.I32("the event keyframe count");
    for (int32_t k = 0; k < count && cursor.Ok(); ++k) {
        const KeyframeHeader header = ReadKeyframeHeader(cursor);
        auto* channels = new typename CKeyFrameStore<Key>::ChannelMap(kKeyframeChannelMapCapacity);
        for (int32_t c = 0; c < header.channels && cursor.Ok(); ++c) {
            if (Key* key = readKey(cursor)) {
                channels->Insert(key->channel, key);
            }
        }
        // Event keyframes have no length of their own.
        if (!cursor.Ok() ||
            !store->AddKeyframe(SnapToEnd(header.frame, length), 0.0f, header.stretch, header.disabled, channels)) {
            delete channels;
        }
    }
}

void ReadTags(Cursor& cursor, CSequenceBaseTrack& track, int32_t count)
{
    for (int32_t k = 0; k < count && cursor.Ok(); ++k) {
        const int32_t type = cursor.I32("the track tag");
        if (type < TRACK_TAG_LINK || type > TRACK_TAG_DISABLE) {
            continue;
        }
        auto* tag = new TrackTag();
        tag->type = type;
        if (type == TRACK_TAG_LINK) {
            tag->linkedId = cursor.I32("the track link");
        }
        track.AddTag(tag);
    }
}

// An owned curve follows its kind text and takes a slot of the curve table; other kinds are only
// their text.
void ReadOwnedResources(Cursor& cursor, CSequenceBaseTrack& track, int32_t count)
{
    for (int32_t k = 0; k < count && cursor.Ok(); ++k) {
        const char* kind = cursor.Text("the owned resource");
        if (kind != nullptr && std::strcmp(kind, kEmbeddedCurve) == 0) {
            if (CAnimCurve* curve = AnimCurve_LoadEmbedded(cursor.reader, cursor.at, true, &cursor.at)) {
                track.AddEmbeddedCurve(curve);
            }
        }
    }
}

// A frames keyframe block: the count, then each keyframe header with its key records.
void ReadFramesKeyframes(Cursor& cursor, CSequenceSpriteFramesTrack& track)
{
    cursor.at = (cursor.at + 3) / 4 * 4;
    // The keyframes of a track linked to one read earlier go into the store at the chain's end.
    CSequenceSpriteFramesTrack::Store* store = track.FramesStore();
    const int32_t count = cursor.I32("the keyframe count");
    for (int32_t k = 0; k < count && cursor.Ok(); ++k) {
        const KeyframeHeader header = ReadKeyframeHeader(cursor);
        const uint64_t records = header.channels > 0 ? static_cast<uint64_t>(header.channels) : 0;
        if (cursor.reader.Records(cursor.at, records, kFramesKeyRecord, "the frames keys") == nullptr) {
            return;
        }
        auto* channels = new CSequenceSpriteFramesTrack::Store::ChannelMap(kKeyframeChannelMapCapacity);
        for (uint64_t c = 0; c < records; ++c) {
            auto* key = new CSpriteFramesTrackKey();
            key->channel = cursor.I32("the frames key");
            key->imageIndex = cursor.I32("the frames key");
            channels->Insert(key->channel, key);
        }
        if (!store->AddKeyframe(header.frame, header.length, header.stretch, header.disabled, channels)) {
            delete channels;
        }
    }
}

const TrackKind* FindKind(const char* typeName)
{
    if (typeName == nullptr || std::strlen(typeName) < 2) {
        return nullptr;
    }
    for (const TrackKind& kind : kTrackKinds) {
        if (std::strcmp(typeName + 2, kind.name) == 0) {
            return &kind;
        }
    }
    return nullptr;
}

CSequenceBaseTrack* ReadTrack(Cursor& cursor, int32_t depth)
{
    const uint64_t record = cursor.at;
    DataReader& reader = cursor.reader;
    if (depth > kTrackDepthLimit) {
        reader.Fail("the track nesting");
        return nullptr;
    }
    const uint32_t typeReference = reader.U32(record, "the track record");
    const TrackKind* kind = FindKind(typeReference != 0 ? reader.Name(typeReference, "the track kind") : nullptr);
    if (!reader.Ok() || kind == nullptr) {
        // The size of an unknown kind's keyframes cannot be known: the record cannot be stepped over.
        reader.Fail("the track kind");
        return nullptr;
    }
    if (kind->reader == KindReader::NotBuilt) {
        cursor.Stop(kind->readerName);
        return nullptr;
    }
    CSequenceBaseTrack* track = kind->reader == KindReader::Frames ? new CSequenceSpriteFramesTrack()
                                                                    : new CSequenceBaseTrack(kind->type);
    cursor.at = record + 4;
    const char* name = cursor.Text("the track name");
    track->name = String_Duplicate(name);
    track->subType = cursor.I32("the track record");
    track->traits = cursor.I32("the track record");
    track->creationOnly = cursor.U32("the track record") != 0 ? 1 : 0;
    const int32_t tagCount = cursor.I32("the track record");
    const int32_t resourceCount = cursor.I32("the track record");
    const int32_t subTrackCount = cursor.I32("the track record");
    SUPPORT_ASSERT(!cursor.reader.Ok() || cursor.at == record + kTrackHead);
    ReadTags(cursor, *track, tagCount);
    ReadOwnedResources(cursor, *track, resourceCount);
    for (int32_t k = 0; k < subTrackCount && cursor.Ok(); ++k) {
        if (CSequenceBaseTrack* sub = ReadTrack(cursor, depth + 1)) {
            track->AddSubTrackAtFront(sub);
        }
    }
    if (cursor.Ok() && kind->reader == KindReader::Frames) {
        ReadFramesKeyframes(cursor, *static_cast<CSequenceSpriteFramesTrack*>(track));
    }
    return track;
}

// Entries without a name, with index -1 or naming no callable are left out.
void ReadFunctions(Cursor& cursor, CSequence& sequence)
{
    const int32_t count = cursor.I32("the event function count");
    const uint64_t entries = count > 0 ? static_cast<uint64_t>(count) : 0;
    if (cursor.reader.Records(cursor.at, entries, kFunctionEntry, "the event functions") == nullptr) {
        return;
    }
    for (uint64_t k = 0; k < entries && cursor.reader.Ok(); ++k) {
        const int32_t event = cursor.I32("the event function");
        const char* name = cursor.Text("the event function name");
        int32_t function = -1;
        if (event != -1 && name != nullptr && name[0] != '\0' && Function_Find(name, &function)) {
            sequence.functions->Insert(event, function);
        }
    }
    sequence.functionCount = sequence.functions->GetCount();
}

}  // namespace

bool SequenceRecord_Read(CSequence& sequence, DataReader& reader, uint64_t offset)
{
    const uint32_t name = reader.U32(offset + kName, "the sequence record");
    sequence.SetName(name != 0 ? reader.Name(name, "the sequence name") : nullptr);
    sequence.loopmode = reader.I32(offset + kLoopMode, "the sequence record");
    sequence.playbackSpeed = reader.F32(offset + kSpeed, "the sequence record");
    sequence.playbackSpeedType = reader.I32(offset + kSpeedType, "the sequence record");
    sequence.length = reader.F32(offset + kLength, "the sequence record");
    sequence.xorigin = static_cast<float>(reader.I32(offset + kXOrigin, "the sequence record"));
    sequence.yorigin = static_cast<float>(reader.I32(offset + kYOrigin, "the sequence record"));
    sequence.volume = reader.F32(offset + kVolume, "the sequence record");
    sequence.width = reader.F32(offset + kWidth, "the sequence record");
    sequence.height = reader.F32(offset + kHeight, "the sequence record");
    Cursor cursor{reader, offset + kLists};
    ReadEventKeyframes(cursor, sequence.messageEventKeyframes, sequence.length, ReadMessageKey);
    const int32_t trackCount = cursor.Ok() ? cursor.I32("the track count") : 0;
    for (int32_t k = 0; k < trackCount && cursor.Ok(); ++k) {
        if (CSequenceBaseTrack* track = ReadTrack(cursor, 0)) {
            sequence.AddTrack(track, true);
        }
    }
    if (cursor.Ok()) {
        ReadFunctions(cursor, sequence);
    }
    if (cursor.Ok()) {
        ReadEventKeyframes(cursor, sequence.momentKeyframes, sequence.length, ReadMomentKey);
    }
    return reader.Ok();
}
