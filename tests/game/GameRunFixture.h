// The built-in game run in process: the data file the build wrote, bound to the compiled game, started in its first room on the test clock.
#pragma once

#include "Files/Code/Script.h"
#include "Harness/ScriptErrorCapture.h"
#include "game/KVCGameTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// One instance of the sliding parent's family: its object and position.
struct SceneryPiece {
    int32_t object;
    double x;
    double y;
    bool operator<(const SceneryPiece& o) const
    {
        return object != o.object ? object < o.object : x != o.x ? x < o.x : y < o.y;
    }
    bool operator==(const SceneryPiece& o) const { return object == o.object && x == o.x && y == o.y; }
};

// Reads the game file the build wrote into the image and loads it with the compiled game's descriptor
// (a fatal failure when the file is missing or refused).
void GameTest_LoadBuiltGame(std::vector<uint8_t>* image);

class GameRunTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The room's manager and the player it made.
    CInstance* Manager() const { return m_manager; }
    CInstance* Player() const { return m_player; }

    // A copy of a game variable of an instance (the caller frees it).
    static RValue Variable(CInstance* instance, KVCVariable variable);
    static double Number(CInstance* instance, KVCVariable variable);
    static bool Flag(CInstance* instance, KVCVariable variable);
    static void SetVariable(CInstance* instance, KVCVariable variable, const RValue& value);
    // x, y and other built-ins of an instance.
    static double BuiltIn(CInstance* instance, KVCVariable variable);
    static void SetBuiltIn(CInstance* instance, KVCVariable variable, double value);
    static void Place(CInstance* instance, double x, double y);

    // The manager's events, called as dispatch calls them.
    void ManagerStep() const;
    void PlayerStep() const;
    // A slide run to its end (manager steps until it plays again); the steps taken.
    int FinishSlide() const;
    // One whole frame of the game.
    static void Frame();

    // Holds (or releases) an arrow key on the game side.
    static void HoldKey(uint32_t key, bool down);

    // Every instance of the sliding parent's family, sorted.
    std::vector<SceneryPiece> Scenery() const;
    // generate_room (seed, ox, oy) through the manager's method value.
    void GenerateRoom(const RValue& seed, double ox, double oy) const;
    // The byte at offset of the manager's current sequence buffer.
    double SequenceByte(int32_t offset) const;

    std::unique_ptr<ScriptErrorCapture> m_errors;

private:
    std::vector<uint8_t> m_image;
    CInstance* m_manager = nullptr;
    CInstance* m_player = nullptr;
};
