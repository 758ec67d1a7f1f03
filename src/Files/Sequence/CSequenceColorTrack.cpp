// CSequenceColorTrack: construction under its script class.
#include "Files/Sequence/CSequenceColorTrack.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CSequenceColorTrack::CSequenceColorTrack() : CSequenceKeyedTrack<CColorTrackKey>(SEQUENCE_TRACK_COLOUR, &g_Prototype, "SequenceColourTrack", "SequenceColourPrototype")
{
}
