// Placeholder replaced by the sequence update
#include "Files/Layer/CSequenceManager.h"

CSequenceManager g_SequenceManager;

void CSequenceManager::UpdateRoom(CRoom*) {}

void CSequenceManager::UpdateElement(CLayerSequenceElement*, bool) {}
