// The global object: the object whose variables are the game's global variables.
#pragma once

class KVObjectBase;

// Made when the game data is loaded; null before. Also the holder that stores fall back to when no
// collector context names one.
extern KVObjectBase* g_pGlobalObject;
