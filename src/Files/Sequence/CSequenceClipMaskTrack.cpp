// CSequenceClipMaskTrack: construction under its script class.
#include "Files/Sequence/CSequenceClipMaskTrack.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CSequenceClipMaskTrack::CSequenceClipMaskTrack() : CSequenceBaseTrack(SEQUENCE_TRACK_CLIP_MASK, &g_Prototype, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype")
{
}
