// SequenceLists: the list-valued properties sequences, tracks and keyframe stores share: a track list and a keyframe list, read and written whole or by entry.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Code/Script.h"

class IKeyframeStore;

// The tracks the holder (a sequence, or a track's sub-tracks) lists, in list order.
std::vector<KVObjectBase*> SequenceLists_Tracks(const KVObjectBase* holder);
// holder.tracks (holder.tracks[index]): a new array of the tracks, or the track at the index.
void SequenceLists_ReadTracks(const KVObjectBase* holder, RValue* result, int32_t index);
// holder.tracks = value (holder.tracks[index] = value): a whole array of tracks replaces the list (a
// value that is no array changes nothing), or the track replaces entry index (appended just after
// the last), leaving its old place in any list. A track held by neither a sequence nor a track, or
// one that would hold the holder (itself or above it), raises "Sequence track has invalid parent";
// every refused write changes nothing.
void SequenceLists_WriteTracks(KVObjectBase* holder, const RValue* value, int32_t index);

// The keyframes of the store in store order.
std::vector<KVObjectBase*> SequenceLists_Keyframes(const IKeyframeStore* store);
// store's keyframes as property reads give them: a new array, or the keyframe at the index.
void SequenceLists_ReadKeyframes(const IKeyframeStore* store, RValue* result, int32_t index);
// The store's keyframes written whole (kept in the given order, not sorted) or by entry, under the
// property's name in the messages; only keyframes of the store's own key class enter it.
void SequenceLists_WriteKeyframes(IKeyframeStore* store, const RValue* value, int32_t index, const char* property);
