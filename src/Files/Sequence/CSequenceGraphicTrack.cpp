// CSequenceGraphicTrack: construction.
#include "Files/Sequence/CSequenceGraphicTrack.h"

// Passes the graphic type to the keyed base, which creates the store.
CSequenceGraphicTrack::CSequenceGraphicTrack() : CSequenceKeyedTrack<CGraphicTrackKey>(SEQUENCE_TRACK_GRAPHIC)
{
}
