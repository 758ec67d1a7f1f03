// The run loop's time-source calls: real time into the global and delayed-call roots, the update's
// pass (the game root fed with the frame's delta time), and the removal of delayed calls at game end.
#include "Files/Run/RunTimeSources.h"

#include "Files/Run/RunLoop.h"
#include "Files/Run/TimeSource/CTimeSource.h"
#include "Files/Run/TimeSource/TimeSource.h"

void Run_TickRealTimeRoots(int64_t elapsedMicroseconds)
{
    for (CTimeSource* root : {TimeSource_GetGlobalRoot(), TimeSource_GetDelayedRoot()}) {
        if (root != nullptr) {
            root->Tick(elapsedMicroseconds);
        }
    }
}

void Run_ProcessTimeSources()
{
    CTimeSource* const roots[] = {TimeSource_GetGlobalRoot(), TimeSource_GetDelayedRoot(), TimeSource_GetGameRoot()};
    if (roots[2] != nullptr) {
        roots[2]->Tick(Run_GetClock().deltaTime);
    }
    for (CTimeSource* root : roots) {
        if (root != nullptr) {
            root->DistributePending();
        }
    }
    for (CTimeSource* root : roots) {
        if (root != nullptr) {
            root->ProcessExpired();
        }
    }
}

void Run_RemoveDelayedCalls()
{
    CTimeSource* root = TimeSource_GetDelayedRoot();
    if (root == nullptr) {
        return;
    }
    if (root->FindSourceInCallback() != nullptr) {
        root->MarkForDestruction(true);
    } else {
        root->RemoveChild(root);
    }
}
