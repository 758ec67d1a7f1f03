// The audio library's face: everything the engine's sound code calls of it.
#pragma once

#include "KVAL/src/AudioBuffer.h"
#include "KVAL/src/BusGraph.h"
#include "KVAL/src/DebugSignal.h"
#include "KVAL/src/DeviceChange.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVAL_BufferSound.h"
#include "KVAL/src/KVAL_Engine.h"
#include "KVAL/src/KVAL_Lifecycle.h"
#include "KVAL/src/KVAL_Sound.h"
#include "KVAL/src/KVAL_SyncGroup.h"
#include "KVAL/src/KVALResult.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"
#include "KVAL/src/RUZizeDO/KvalBuffers.h"
#include "KVAL/src/RUZizeDO/KvalSources.h"
#include "KVAL/src/RUZizeDO/WASAPIInitialiser.h"
