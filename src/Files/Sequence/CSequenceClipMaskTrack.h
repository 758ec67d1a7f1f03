// CSequenceClipMaskTrack: the track that clips its subject track by its mask track.
#pragma once

#include "Files/Sequence/CSequenceBaseTrack.h"

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    // Type clip mask.
    CSequenceClipMaskTrack();
};
