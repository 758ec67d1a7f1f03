// RunHooks: the services of higher subsystems that the runner core calls outside the stage table: the loop's own calls (profiler, display, debugger, wait chores) and queries with arguments (installed by the shell, traced by tests).
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// What image animation needs to know of a sprite.
struct RunSpriteAnimation {
    float playbackSpeed;
    int32_t speedType;       // 0 frames per second, 1 frames per game frame
    bool sequenceBacked;     // its frames come from an embedded sequence
    // Of the embedded sequence:
    bool hasFramesTrack;     // a sprite-frames track
    int32_t keyCount;        // keyframes of that track
    bool hasMessageKeys;     // message-event keys
};

// Every entry may be null: the runner core then skips the call (a bool answer counts as false, a
// time answer as none). The shell fills the table with the named functions of each subsystem's home
// at start-up; tests install their own entries to watch the calls. The frame's steps themselves are
// rows of the stage table (RunStages.h).
struct RunHooks {
    // Profiler and debug overlay.
    bool (*profilerActive)();
    void (*profilerFrameStart)();
    void (*profilerFrameEnd)();
    // The frame's work inside the profiled frame (called only while profilerActive answers true).
    void (*profilerStepBegin)();
    void (*profilerStepEnd)();
    void (*timingBarBegin)(const char* name, uint32_t colour);
    void (*timingBarEnd)();
    // Debugger: the service pass, whether it holds the game, and the room-switch event it logs.
    void (*debugUpdate)();
    bool (*debuggerHolds)();
    void (*debugRoomSwitch)(const char* fromName, const char* toName);
    // Queues a debugger event of a category.
    void (*debugAddEvent)(int32_t category, const char* text);

    // The wait: main-thread jobs within a budget (answer: the budget left; null while no job manager
    // exists) and the vector-sprite render cache.
    int64_t (*runMainThreadJobs)(int64_t budgetMicroseconds);
    void (*pruneVectorSpriteCache)();

    // Display.
    void (*applyWindowSize)();
    bool (*resetDisplay)();
    bool (*startFrame)();
    bool (*finishFrame)(bool normalPresent);
    // The frame length the display measured (timing method 3), or -1.
    int64_t (*measuredFrameTime)();
    void (*drawVirtualKeys)();
    // Another game was requested (game_change).
    bool (*gameChangeRequested)();
    // Live-wallpaper mode: the occlusion test.
    bool (*wallpaperIsOccluded)();

    // Audio: the frame's tick.
    void (*audioTick)();

    // Networking and asynchronous results: the reaping of finished HTTP worker threads, and the walk of
    // the asynchronous request list (run under its lock after the queued callbacks).
    void (*httpReapThreads)();
    void (*asyncRequests)();

    // Sequences: the sequence instances' event method for the room.
    void (*sequenceEventForRoom)(int32_t type, int32_t subtype);

    // Sprites and their embedded sequences: the animation settings (false when the sprite does not
    // exist), the frames track's image index at a head, a key's start and length, the loop mode
    // applied to a head (true when it passed an end) and the message events between two heads.
    bool (*spriteAnimation)(int32_t sprite, RunSpriteAnimation* out);
    float (*spriteSequenceImageAt)(int32_t sprite, float head);
    void (*spriteSequenceKey)(int32_t sprite, int32_t key, float* start, float* length);
    bool (*spriteSequenceWrapHead)(int32_t sprite, float* head, float* step);
    void (*spriteSequenceQueueMessages)(CInstance* instance, float gameSpeed, float playbackSpeed, float step,
                                        float previousHead, float head);

    // Particles and physics.
    void (*particleSystemDepthChanged)(int32_t systemId);
    void (*physicsStep)(int32_t gameSpeed, bool anyOnPath);

    // Layers and cameras.
    void (*layerMoveToDepth)(CInstance* instance);
    void (*layerDestroyElement)(CRoom* room, void* element);
    // The name of the instance's layer to carry into the next room (null for a dynamic layer), and
    // the layer of the new room a carried instance goes to (by that name, made when missing; -1 none).
    const char* (*layerNameOf)(CInstance* instance);
    int32_t (*layerForCarried)(CInstance* instance, const char* layerName);
    // Takes the instance off its layer; puts it on the layer (and takes the layer's depth).
    void (*layerRemoveInstance)(CInstance* instance);
    void (*layerPlaceInstance)(CInstance* instance, int32_t layer);
    void (*layersFree)(CRoom* room);
    void (*uiLayersStash)(CRoom* room);
    // The room rectangle a view shows {left, top, right, bottom}; false when the room's views are
    // off, the view is not visible (a view without a camera shows the empty rectangle).
    bool (*viewRectangle)(CRoom* room, int32_t view, float* bounds);

    // The cursor Game_Prepare chooses.
    void (*setCursor)(int32_t cursor);
};

// The installed table (all null until something is installed).
const RunHooks& Run_GetHooks();
// Replaces the table.
void Run_SetHooks(const RunHooks& hooks);
