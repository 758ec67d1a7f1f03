// Placeholder replaced by the track evaluation
#include "Files/Layer/CSequenceManager.h"

void CSequenceManager::EvaluateTracks(CLayerSequenceElement*, CSequence*, CSequenceInstance*, TrackEvalNode**, KVObjectBase*,
                                      Matrix4*, CSequenceBaseTrack*, CSequenceBaseTrack*, float, float, float, bool)
{
}
