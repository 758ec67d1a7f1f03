// TrackTag: a mark on a track: a link to the track whose keyframes it shares, hidden, or disabled.
#pragma once

#include <cstdint>

class CSequenceBaseTrack;

constexpr int32_t TRACK_TAG_LINK = 0;
constexpr int32_t TRACK_TAG_INVISIBLE = 1;
constexpr int32_t TRACK_TAG_DISABLE = 2;

// Not a collected object: the track's tag map owns its tags.
struct TrackTag {
    int32_t type = TRACK_TAG_LINK;
    // Link tags: the id the data file names, and the track once an id lookup found it.
    int32_t linkedId = -1;
    CSequenceBaseTrack* linked = nullptr;
};
