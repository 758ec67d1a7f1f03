// CSequenceBoolTrack: construction.
#include "Files/Sequence/CSequenceBoolTrack.h"

// Passes the bool type to the keyed base, which creates the empty store.
CSequenceBoolTrack::CSequenceBoolTrack() : CSequenceKeyedTrack<CBoolTrackKey>(SEQUENCE_TRACK_BOOL)
{
}
