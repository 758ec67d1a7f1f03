// CSequenceGraphicTrack: the track whose keyframes show sprites.
#pragma once

#include "Files/Sequence/CGraphicTrackKey.h"
#include "Files/Sequence/CSequenceKeyedTrack.h"

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CGraphicTrackKey> {
public:
    // Type graphic, with a new empty store.
    CSequenceGraphicTrack();
};
