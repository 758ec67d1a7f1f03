// DebugLinkState: everything the debugger link keeps between its service passes, in one record with its test reset.
#pragma once

#include "Files/Code/ScriptDebug.h"

#include <cstdint>
#include <string>

class kvServer;
class kvSocket;

// Frame-rate samples kept between two status requests; later frames are not sampled.
constexpr int32_t kDebugFrameSampleCapacity = 128;

// The link's state. Main thread only, except where a field says otherwise; the debugger thread
// touches it only while the main thread is blocked in a dialog.
struct DebugLinkState {
    // The debugger's server (owned); null when there is no link.
    kvServer* server = nullptr;
    // The port the server listens on (the system's choice when 0 was asked for).
    int32_t port = 0;

    // The pause the debugger holds the game in, and the step it asked for when it let go.
    bool paused = false;
    DebugStepRequest step;

    // Set once the debugger sent its breakpoints.
    bool breakpointsReceived = false;
    // The start-up waits for the debugger while this is set; the first pass that finds the
    // debugger connected and the game not paused clears it.
    bool waiting = false;
    // The debugger said it quits: the server goes once the connection has dropped.
    bool killServer = false;

    // The ping that tells a debugger where the game listens: a datagram socket of the socket table
    // (-1 none) sending to the target while enabled.
    bool pingEnabled = false;
    std::string pingAddress;
    int32_t pingPort = 0;
    int32_t pingSocket = -1;
    kvSocket* pingSocketObject = nullptr;  // the socket made for it (a script may reuse a freed slot)
    int64_t lastPing = 0;

    // fps_real of each serviced frame since the last status request.
    float samples[kDebugFrameSampleCapacity] = {};
    int32_t sampleCount = 0;

    // The instance under the mouse at the last click while paused (-1 none), and the button's state
    // the last pass saw.
    int32_t pickedInstance = -1;
    bool mouseDown = false;

    // Set while a pass serves the server: a pass reached again from inside it (an evaluated
    // expression that runs script code) does not serve it a second time.
    bool serving = false;

    // Microseconds (Time_GetMicroseconds) of the last service pass.
    int64_t lastService = 0;

    // The debugger client whose packet is being answered (null between packets).
    kvSocket* servedClient = nullptr;
    // The first function id past the script functions the last game data listed.
    int32_t firstFreeFunctionId = 0;
    // The hidden instance watches run in when no frame runs (made on the first such watch; the
    // collector keeps it while the debugger is connected, and it is forgotten when it leaves).
    KVObjectBase* watchInstance = nullptr;
    // The message the game stopped on (an error it reports while paused), for the execution state.
    std::string pendingMessage;
    // A step asked for on the debugger thread, started on the main thread when the dialog returns.
    int32_t deferredStepKind = DEBUG_STEP_NONE;

    // The tests' stand-in for the pause loop.
    DebugPauseHook pauseHook = nullptr;
};

DebugLinkState& Debug_LinkState();

// Serves the server once (its accepts, reads and packets) under "SocketMutex"; nothing without a
// server or from inside a pass that serves it.
void Debug_ServeOnce();

// Destroys the server, the ping socket and the debugger thread, forgets the breakpoints, the
// connection and every queued event and sample (tests).
void Debug_ResetLinkForTests();
