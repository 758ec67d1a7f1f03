// Rollback games written as data files and run in this process on the run-loop tests' clock: objects with byte-code events, rooms with an "Instances" layer, and the run's set-up and clean-up.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/ScriptErrorCapture.h"
#include "multiplayer/lib/SyncTestBackend.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Event keys (type, subtype) of the objects' handlers.
using GameEvent = std::pair<int32_t, int32_t>;
constexpr GameEvent kCreateEvent{0, 0};
constexpr GameEvent kStepEvent{3, 0};
constexpr GameEvent kDrawEvent{8, 0};
constexpr GameEvent kRollbackStartEvent{7, 77};
constexpr GameEvent kRollbackEvent{7, 78};

struct GameObjectSpec {
    std::string name;
    bool managed = false;
    std::map<GameEvent, std::string> events;  // assembler text of each handler
};

// A room of the game: the objects placed in it (one instance each, at 0, 0, on its "Instances" layer).
struct GameRoomSpec {
    std::string name;
    std::vector<int32_t> placed;
    bool instancesLayer = true;
};

// The data file of the objects and rooms (the first room starts the game).
std::vector<uint8_t> RollbackGame_Build(const std::vector<GameObjectSpec>& objects,
                                        const std::vector<GameRoomSpec>& rooms);

// The player object most games use: it moves by its player's input ("right" less "left") and by a
// draw from the generator, summed in "pos".
GameObjectSpec RollbackGame_Player();
// Assembler text of a call with number arguments: name(args...), its result dropped.
std::string RollbackGame_Call(const std::string& name, const std::vector<double>& args);

// Runs a game in this process: the interpreter and the real built-in variables, the runner core's
// stage table on the test clock, the rooms' rollback lock, a recording error capture and a counting
// sync-test mismatch handler. The destructor ends the game and resets the rollback state.
class RollbackGameRun {
public:
    // With countMismatches false the program's own mismatch handler stays (child runs).
    explicit RollbackGameRun(bool countMismatches = true);
    ~RollbackGameRun();
    RollbackGameRun(const RollbackGameRun&) = delete;
    RollbackGameRun& operator=(const RollbackGameRun&) = delete;

    // Loads the image (kept for the run: the loaded game points into it), prepares the game and
    // enters the main loop (the first room's events run).
    bool Start(std::vector<uint8_t> image);
    // Main-loop iterations while the game runs.
    void Frames(int count);
    // The script errors so far, the built-in families' registration repeats left out.
    std::vector<std::string> Errors() const;
    void ClearErrors() { m_errors.Clear(); }

    // The room's instances of an object, in list order, and a variable's number (NaN when unset).
    static std::vector<CInstance*> InstancesOf(int32_t objectIndex);
    static double Number(KVObjectBase* object, const char* name);

    static int32_t s_mismatches;

private:
    static void CountMismatch(const char*);

    ScriptErrorCapture m_errors;
    std::optional<ScopedHook<SyncTestMismatchHandler>> m_mismatch;
    std::vector<uint8_t> m_image;
    bool m_started = false;
};
