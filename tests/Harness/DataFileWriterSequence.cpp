// DataFileWriterSequence: the fields of sequence records, tracks, keyframe blocks and embedded curves.
#include "Harness/DataFileWriterSequence.h"

namespace {

// Turns descriptions of sequences, tracks, keyframes and curves into flat lists of fields, built
// depth first by appending each nested record to its parent's list. A sequence record pulls in its
// track records, and a track record pulls in its sub-tracks by recursion before it writes its own
// keyframe block. Keys arrive with their fields already built, for which the parameter-key and
// curve builders can be used. Declared counts are not checked against the items, so the two may
// differ. The functions share no state and each builder returns a new list.
void Append(DataFileFields& to, const DataFileFields& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Kinds whose records end after their sub-tracks, and kinds whose block opens with the interpolation.
bool HasKeyframes(const std::string& kind)
{
    // Having keyframes is the default: a kind not listed here, even an empty one, gets a block.
    return kind != "ClipMaskTrack" && kind != "ClipMask_Mask" && kind != "ClipMask_Subject" && kind != "GroupTrack";
}

bool IsParameter(const std::string& kind)
{
    return kind == "RealTrack" || kind == "ColourTrack" || kind == "AudioEffectTrack";
}

// A count as written: the declared one when given, else the items' number.
int32_t Declared(int32_t declared, size_t items)
{
    // Zero counts as given, so only a negative value falls back to the real number. With three
    // items, -1 writes 3, 0 writes 0 and 5 writes 5.
    return declared >= 0 ? declared : static_cast<int32_t>(items);
}

DataFileField TextOrNone(const std::string& text)
{
    // Either way exactly one field is written, so the fields after it keep their places.
    return text.empty() ? DataFile_Word(0) : DataFile_Text(text);
}

}  // namespace

DataFileFields DataFile_EmbeddedCurve(const std::vector<DataFileCurveChannel>& channels)
{
    DataFileFields fields = {DataFile_Word(0), DataFile_Word(static_cast<int32_t>(channels.size()))};
    for (const DataFileCurveChannel& channel : channels) {
        // Four fields head a channel and each point adds six reals, so a channel with two points
        // takes 4 + 2 * 6 = 16 fields.
        Append(fields, {TextOrNone(channel.name), DataFile_Word(channel.type), DataFile_Word(channel.iterations),
                        DataFile_Word(static_cast<int32_t>(channel.points.size()))});
        for (const DataFileCurvePoint& p : channel.points) {
            Append(fields, {DataFile_Real(p.x), DataFile_Real(p.value), DataFile_Real(p.inDx), DataFile_Real(p.inDy),
                            DataFile_Real(p.outDx), DataFile_Real(p.outDy)});
        }
    }
    return fields;
}

DataFileFields DataFile_OwnedCurve(const std::vector<DataFileCurveChannel>& channels)
{
    DataFileFields fields = {DataFile_Text("TDAnimCurve")};
    Append(fields, DataFile_EmbeddedCurve(channels));
    return fields;
}

DataFileFields DataFile_ParameterKey(DataFileField value, int32_t curveIndex,
                                     const std::vector<DataFileCurveChannel>& embedded)
{
    // The flag and the curve depend on the same test, so a 1 is always followed by a curve. The
    // curve index is written in both cases.
    DataFileFields fields = {value, DataFile_Word(embedded.empty() ? 0 : 1), DataFile_Word(curveIndex)};
    if (!embedded.empty()) {
        Append(fields, DataFile_EmbeddedCurve(embedded));
    }
    return fields;
}

DataFileTrackKeyframe DataFile_Keyframe(float frame, float length, const DataFileFields& key)
{
    DataFileTrackKeyframe keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    keyframe.keys = {DataFileTrackKey{0, key}};
    return keyframe;
}

DataFileFields DataFile_TrackRecord(const DataFileTrack& track)
{
    // The three counts stand together ahead of the lists, so the loops below must keep the same
    // order: tags, resources, sub-tracks.
    DataFileFields fields = {TextOrNone(track.type),
                             TextOrNone(track.name),
                             DataFile_Word(track.subType),
                             DataFile_Word(track.traits),
                             DataFile_Word(track.creationOnly ? 1 : 0),
                             DataFile_Word(static_cast<int32_t>(track.tags.size())),
                             DataFile_Word(static_cast<int32_t>(track.resources.size())),
                             DataFile_Word(static_cast<int32_t>(track.subTracks.size()))};
    for (const auto& [type, linkedId] : track.tags) {
        fields.push_back(DataFile_Word(type));
        // The tags {0, 7} and {2, 9} are written as 0, 7, 2: the 9 is dropped.
        if (type == 0) {
            fields.push_back(DataFile_Word(linkedId));
        }
    }
    for (const DataFileFields& resource : track.resources) {
        Append(fields, resource);
    }
    for (const DataFileTrack& sub : track.subTracks) {
        Append(fields, DataFile_TrackRecord(sub));
    }
    // The size test keeps substr from throwing on a text shorter than two characters. Such a type
    // gives an empty kind, which still gets a keyframe block but no interpolation word.
    const std::string kind = track.type.size() >= 2 ? track.type.substr(2) : std::string();
    if (!HasKeyframes(kind)) {
        return fields;
    }
    if (IsParameter(kind)) {
        fields.push_back(DataFile_Word(track.interpolation));
    }
    fields.push_back(DataFile_Word(Declared(track.declaredKeyframes, track.keyframes.size())));
    for (const DataFileTrackKeyframe& keyframe : track.keyframes) {
        Append(fields, {DataFile_Real(keyframe.frame), DataFile_Real(keyframe.length), DataFile_Word(keyframe.stretch ? 1 : 0),
                        DataFile_Word(keyframe.disabled ? 1 : 0), DataFile_Word(Declared(keyframe.declaredKeys, keyframe.keys.size()))});
        for (const DataFileTrackKey& key : keyframe.keys) {
            fields.push_back(DataFile_Word(key.channel));
            Append(fields, key.fields);
        }
    }
    return fields;
}

DataFileFields DataFile_SequenceRecord(const DataFileSequence& sequence)
{
    DataFileFields fields = {TextOrNone(sequence.name),         DataFile_Word(sequence.loopmode),
                             DataFile_Real(sequence.playbackSpeed), DataFile_Word(sequence.playbackSpeedType),
                             DataFile_Real(sequence.length),        DataFile_Word(sequence.xorigin),
                             DataFile_Word(sequence.yorigin),       DataFile_Real(sequence.volume),
                             DataFile_Real(sequence.width),         DataFile_Real(sequence.height)};
    // Messages, functions and moments are copied as given, so each list must already start with
    // its own count.
    Append(fields, sequence.messages);
    fields.push_back(DataFile_Word(static_cast<int32_t>(sequence.tracks.size())));
    for (const DataFileTrack& track : sequence.tracks) {
        Append(fields, DataFile_TrackRecord(track));
    }
    Append(fields, sequence.functions);
    Append(fields, sequence.moments);
    return fields;
}
