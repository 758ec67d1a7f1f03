// CSequenceInstanceTrack: construction.
#include "Files/Sequence/CSequenceInstanceTrack.h"

// Passes the instance type to the keyed base, which creates the store.
CSequenceInstanceTrack::CSequenceInstanceTrack() : CSequenceKeyedTrack<CInstanceTrackKey>(SEQUENCE_TRACK_INSTANCE)
{
}
