// CSequenceRealTrack: construction under its script class.
#include "Files/Sequence/CSequenceRealTrack.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CSequenceRealTrack::CSequenceRealTrack() : CSequenceKeyedTrack<CRealTrackKey>(SEQUENCE_TRACK_REAL, &g_Prototype, "SequenceRealTrack", "SequenceRealTrackPrototype")
{
}
