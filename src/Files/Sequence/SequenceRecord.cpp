// SequenceRecord: reads a sequence record through the bounded reader; every count is checked before it is used.
#include "Files/Sequence/SequenceRecord.h"

#include <cstring>

#include "Files/Runner/DataReader.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceAudioEffectTrack.h"
#include "Files/Sequence/CSequenceAudioTrack.h"
#include "Files/Sequence/CSequenceBoolTrack.h"
#include "Files/Sequence/CSequenceClipMaskTrack.h"
#include "Files/Sequence/CSequenceColorTrack.h"
#include "Files/Sequence/CSequenceGraphicTrack.h"
#include "Files/Sequence/CSequenceInstanceTrack.h"
#include "Files/Sequence/CSequenceParticleTrack.h"
#include "Files/Sequence/CSequenceRealTrack.h"
#include "Files/Sequence/CSequenceSequenceTrack.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sequence/CSequenceStringTrack.h"
#include "Files/Sequence/CSequenceTextTrack.h"
#include "Files/Support/Support_Assert.h"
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
// The shortest key record: the channel and one word (others are longer), so a key count checked
// against it bounds the work before any key is made.
constexpr uint64_t kKeyRecordMin = 8;
// A keyframe block starts on a multiple of this many bytes from the image's start.
constexpr uint64_t kKeyframeAlign = 4;
// A text key's alignment word: the horizontal alignment in the lowest byte, the vertical one above.
constexpr int32_t kAlignmentByte = 0xFF;
constexpr int kAlignmentVShift = 8;
// Track record: the fixed fields before the tags.
constexpr uint64_t kTrackHead = 0x20;

// An event keyframe this close below the end belongs to the end (the editor stores the last frame
// a little short of the length).
constexpr float kEventEndSnap = 0.0002f;

// Sub-tracks nest far less deeply than this in real data; deeper nesting is taken as damage (the
// reader recurses once per level).
constexpr int32_t kTrackDepthLimit = 64;

constexpr char kEmbeddedCurve[] = "TDAnimCurve";

// One pass over a record: the reader and the moving read position.
struct Cursor {
    DataReader& reader;
    uint64_t at;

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
    bool Ok() const { return reader.Ok(); }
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

// The fields of each key record after its channel word.
void ReadKeyFields(Cursor& cursor, CGraphicTrackKey& key)
{
    key.spriteIndex = cursor.I32("the graphic key");
}

void ReadKeyFields(Cursor& cursor, CAudioTrackKey& key)
{
    key.soundIndex = cursor.I32("the audio key");
    key.emitterIndex = cursor.I32("the audio key");
    key.playbackMode = cursor.I32("the audio key");
}

// The embedded flag and the curve index; a set flag is followed by the key's own curve, which the
// curve table does not hold.
void ReadCurveRef(Cursor& cursor, CTrackKeyBase& key, TrackKeyCurveRef& ref)
{
    ref.embedded = cursor.U32("the key's curve") != 0 ? 1 : 0;
    ref.index = cursor.I32("the key's curve");
    if (ref.embedded != 0 && cursor.Ok()) {
        ref.curve = AnimCurve_LoadEmbedded(cursor.reader, cursor.at, false, &cursor.at);
        GC_WriteBarrier(&key, ref.curve);
    }
}

void ReadKeyFields(Cursor& cursor, CRealTrackKey& key)
{
    key.value = cursor.F32("the real key");
    ReadCurveRef(cursor, key, key.curve);
}

void ReadKeyFields(Cursor& cursor, CColorTrackKey& key)
{
    key.colour = cursor.U32("the colour key");
    ReadCurveRef(cursor, key, key.curve);
}

void ReadKeyFields(Cursor& cursor, CAudioEffectTrackKey& key)
{
    key.value = cursor.F32("the audio effect key");
    ReadCurveRef(cursor, key, key.curve);
}

// Only the lowest byte of the word is the value.
void ReadKeyFields(Cursor& cursor, CBoolTrackKey& key)
{
    key.value = (cursor.U32("the bool key") & 0xFFu) != 0 ? 1 : 0;
}

void ReadKeyFields(Cursor& cursor, CStringTrackKey& key)
{
    key.value = String_Duplicate(cursor.Text("the string key"));
}

void ReadKeyFields(Cursor& cursor, CSequenceTrackKey& key)
{
    key.sequence = cursor.I32("the sequence key");
}

void ReadKeyFields(Cursor& cursor, CSpriteFramesTrackKey& key)
{
    key.imageIndex = cursor.I32("the frames key");
}

void ReadKeyFields(Cursor& cursor, CInstanceTrackKey& key)
{
    key.objectIndex = cursor.I32("the instance key");
}

// Wrap holds only for exactly 1; the alignment word carries the horizontal alignment in its lowest
// byte and the vertical one above it.
void ReadKeyFields(Cursor& cursor, CTextTrackKey& key)
{
    key.text = String_Duplicate(cursor.Text("the text key"));
    key.wrap = cursor.U32("the text key") == 1 ? 1 : 0;
    const int32_t alignment = cursor.I32("the text key");
    key.alignmentH = static_cast<uint8_t>(alignment & kAlignmentByte);
    key.alignmentV = static_cast<uint8_t>((alignment >> kAlignmentVShift) & kAlignmentByte);
    key.fontIndex = cursor.I32("the text key");
    key.wrapMode = cursor.I32("the text key");
    key.origin = cursor.I32("the text key");
}

void ReadKeyFields(Cursor& cursor, CParticleTrackKey& key)
{
    key.particleSystemIndex = cursor.I32("the particle key");
}

// The store new keyframes go to: the one at the end of the link chain when the linked track exists
// already and holds keys of this kind (a link to another kind would mix key classes), else the own.
template <class Track>
typename Track::Store* TargetStore(Track& track)
{
    CSequenceBaseTrack* last = track.ResolveTrack();
    IKeyframeStore* resolved = last->GetKeyframeStore();
    return static_cast<typename Track::Store*>(last->type == track.type && resolved != nullptr ? resolved : track.store);
}

// A keyframe block: aligned to 4 from the image's start, the interpolation word of the parameter
// kinds, the count, then each keyframe header with its key records. A keyframe at a frame the store
// holds is dropped; a later key of the same channel replaces the earlier one.
template <class Track, class Key, bool kParameter>
void ReadKeyframes(Cursor& cursor, CSequenceBaseTrack& base)
{
    auto& track = static_cast<Track&>(base);
    using Store = CKeyFrameStore<Key>;
    cursor.at = (cursor.at + kKeyframeAlign - 1) / kKeyframeAlign * kKeyframeAlign;
    Store* store = TargetStore(track);
    if constexpr (kParameter) {
        track.interpolation = cursor.I32("the track interpolation");
    }
    const int32_t count = cursor.I32("the keyframe count");
    for (int32_t k = 0; k < count && cursor.Ok(); ++k) {
        const KeyframeHeader header = ReadKeyframeHeader(cursor);
        const uint64_t records = header.channels > 0 ? static_cast<uint64_t>(header.channels) : 0;
        if (cursor.reader.Records(cursor.at, records, kKeyRecordMin, "the key list") == nullptr) {
            return;
        }
        auto* channels = new typename Store::ChannelMap(kKeyframeChannelMapCapacity);
        for (uint64_t c = 0; c < records && cursor.Ok(); ++c) {
            auto* key = new Key();
            key->channel = cursor.I32("the key");
            ReadKeyFields(cursor, *key);
            channels->Insert(key->channel, key);
        }
        if (!cursor.Ok() || !store->AddKeyframe(header.frame, header.length, header.stretch, header.disabled, channels)) {
            delete channels;
        }
    }
}

template <class Track>
CSequenceBaseTrack* Make()
{
    return new Track();
}

// Kinds of the type-name text (from its third character on): the track class each makes and the
// reader of its keyframe block (none for the kinds without keys).
struct TrackKind {
    const char* name;
    CSequenceBaseTrack* (*make)();
    void (*readKeyframes)(Cursor&, CSequenceBaseTrack&);
};
template <class Track, class Key, bool kParameter = false>
constexpr TrackKind Keyed(const char* name)
{
    return {name, Make<Track>, ReadKeyframes<Track, Key, kParameter>};
}
// The kinds without keys and without a class of their own are plain tracks of their type.
template <int32_t kType>
CSequenceBaseTrack* MakePlain()
{
    return new CSequenceBaseTrack(kType);
}
constexpr TrackKind kTrackKinds[] = {
    Keyed<CSequenceGraphicTrack, CGraphicTrackKey>("GraphicTrack"),
    Keyed<CSequenceAudioTrack, CAudioTrackKey>("AudioTrack"),
    Keyed<CSequenceRealTrack, CRealTrackKey, true>("RealTrack"),
    Keyed<CSequenceColorTrack, CColorTrackKey, true>("ColourTrack"),
    Keyed<CSequenceBoolTrack, CBoolTrackKey>("BoolTrack"),
    Keyed<CSequenceStringTrack, CStringTrackKey>("StringTrack"),
    Keyed<CSequenceSequenceTrack, CSequenceTrackKey>("SequenceTrack"),
    {"ClipMaskTrack", Make<CSequenceClipMaskTrack>, nullptr},
    {"ClipMask_Mask", MakePlain<SEQUENCE_TRACK_CLIP_MASK_MASK>, nullptr},
    {"ClipMask_Subject", MakePlain<SEQUENCE_TRACK_CLIP_MASK_SUBJECT>, nullptr},
    {"GroupTrack", MakePlain<SEQUENCE_TRACK_GROUP>, nullptr},
    Keyed<CSequenceSpriteFramesTrack, CSpriteFramesTrackKey>("SpriteFramesTrack"),
    Keyed<CSequenceInstanceTrack, CInstanceTrackKey>("InstanceTrack"),
    Keyed<CSequenceTextTrack, CTextTrackKey>("TextTrack"),
    Keyed<CSequenceParticleTrack, CParticleTrackKey>("ParticleTrack"),
    Keyed<CSequenceAudioEffectTrack, CAudioEffectTrackKey, true>("AudioEffectTrack"),
};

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
    CSequenceBaseTrack* track = kind->make();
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
    if (cursor.Ok() && kind->readKeyframes != nullptr) {
        kind->readKeyframes(cursor, *track);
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
