// DataFileWriterSequence: builds the fields of sequence records (tracks with their keyframe blocks, keys, embedded curves) for the data-file writer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Harness/DataFileWriter.h"

using DataFileFields = std::vector<DataFileField>;

// A key record: the channel, then the words of its fields (texts by reference, embedded curves inline).
struct DataFileTrackKey {
    int32_t channel = 0;
    DataFileFields fields;
};
struct DataFileTrackKeyframe {
    float frame = 0.0f;
    float length = 1.0f;
    bool stretch = false;
    bool disabled = false;
    std::vector<DataFileTrackKey> keys;
    int32_t declaredKeys = -1;  // 0 or more: written as the key count instead of the keys' number
};
// A track record. The kind (the type text from its third character on) decides whether a keyframe
// block follows and whether it opens with the interpolation word.
struct DataFileTrack {
    std::string type;
    std::string name;
    int32_t subType = 0;
    int32_t traits = 0;
    bool creationOnly = false;
    std::vector<std::pair<int32_t, int32_t>> tags;  // type, and the linked id written for type 0
    std::vector<DataFileFields> resources;          // each owned resource's words
    std::vector<DataFileTrack> subTracks;
    int32_t interpolation = 0;
    std::vector<DataFileTrackKeyframe> keyframes;
    int32_t declaredKeyframes = -1;  // 0 or more: written as the keyframe count instead
};
struct DataFileSequence {
    std::string name;
    int32_t loopmode = 0;
    float playbackSpeed = 60.0f;
    int32_t playbackSpeedType = 0;
    float length = 1.0f;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    float volume = 1.0f;
    float width = 0.0f;
    float height = 0.0f;
    DataFileFields messages = {DataFile_Word(0)};  // the count and the message keyframes
    std::vector<DataFileTrack> tracks;
    DataFileFields functions = {DataFile_Word(0)};
    DataFileFields moments = {DataFile_Word(0)};
};

// An embedded curve: the unread word, the channel count, then the channel records.
DataFileFields DataFile_EmbeddedCurve(const std::vector<DataFileCurveChannel>& channels);
// The "TDAnimCurve" resource with its curve.
DataFileFields DataFile_OwnedCurve(const std::vector<DataFileCurveChannel>& channels);
// A real, colour or audio-effect key's words: the value word, the embedded flag, the curve index,
// and the curve when channels are given.
DataFileFields DataFile_ParameterKey(DataFileField value, int32_t curveIndex = -1,
                                     const std::vector<DataFileCurveChannel>& embedded = {});
// One keyframe of one key on channel 0.
DataFileTrackKeyframe DataFile_Keyframe(float frame, float length, const DataFileFields& key);

DataFileFields DataFile_TrackRecord(const DataFileTrack& track);
DataFileFields DataFile_SequenceRecord(const DataFileSequence& sequence);
