// RunHooks: the answers the main loop takes from higher subsystems, the asynchronous request walk and the entries that wait for their subsystems (installed by the shell).
#pragma once

#include <cstdint>

// Every entry may be null: the runner core then skips the call (a bool answer counts as false, a
// time answer as none). The shell fills the table with the named functions of each subsystem's home
// at start-up; tests install their own entries to watch the calls. The frame's steps are rows of the
// stage table (RunStages.h); the sprite, room and layer queries are in their own service tables.
struct RunHooks {
    // The main loop's answers: the frame length the display measured (timing method 3; -1 none) and,
    // in live-wallpaper mode, the occlusion test (the shell's).
    int64_t (*measuredFrameTime)();
    bool (*wallpaperIsOccluded)();
    // Waiting for the debug overlay: its timing bars.
    void (*timingBarBegin)(const char* name, uint32_t colour);
    void (*timingBarEnd)();
    // Waiting for the debugger's room log: the room-switch event.
    void (*debugRoomSwitch)(const char* fromName, const char* toName);
    // Waiting for the debugger's event queue: a requested restart.
    void (*debugGameRestarted)();

    // Networking and asynchronous results: the reaping of finished HTTP request threads (the HTTP
    // client's poll), and the walk of the asynchronous request list (run under its lock after the
    // queued callbacks; without it the core runs the queued callbacks itself).
    void (*httpReapThreads)();
    void (*asyncRequests)();

    // A particle system listed by its depth change moves to a layer of that depth (the deferred step).
    void (*particleSystemDepthChanged)(int32_t systemId);
    // The motion pass of a room with a physics world (the runner core's Run_PhysicsStep).
    void (*physicsStep)(int32_t gameSpeed, bool anyOnPath);
};

// The installed table (all null until something is installed).
const RunHooks& Run_GetHooks();
// Replaces the table.
void Run_SetHooks(const RunHooks& hooks);
