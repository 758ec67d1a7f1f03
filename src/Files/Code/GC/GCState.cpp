// The collector's switches and counters.
#include "Files/Code/GC/GCState.h"

bool g_GCEnabled = true;
uint32_t g_GCCollectionCounter = 1;
bool g_GCMarking = false;
int32_t g_GCCollectedGeneration = 0;
bool g_GCForceFullMark = false;
int32_t g_GCMarkedCount = 0;
int32_t g_GCHighestGenerationWritten = -1;

bool g_GCThreaded = true;
bool g_GCThreadedRequested = true;
bool g_GCAutomatic = true;
bool g_GCAdaptive = true;
bool g_GCCollectRequested = false;
bool g_GCPassComplete = false;
int32_t g_GCCurrentGeneration = 0;
int32_t g_GCLastCollectedGeneration = 0;
int32_t g_GCPassCounter = 0;
int64_t g_GCSliceStartTime = 0;
int64_t g_GCTargetFrameTime = GC_DEFAULT_TARGET_FRAME_TIME;
GCPassState g_GCPassState = GC_PASS_IDLE;

int32_t GC_GetNewObjectGeneration()
{
    return 0;
}
