// SinglePlayerBackend: one local player and no rollback: the frame's input is what was added to it.
#pragma once

#include "multiplayer/lib/GameInput.h"
#include "multiplayer/lib/LocalBackend.h"

class SinglePlayerBackend : public LocalBackend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool prefsRequired);

    // Player number 1 gets handle 0; any other number is out of range.
    SessionResult AddPlayer(const SessionPlayer& player, uint32_t* handle) override;
    // Before the game runs 6; then the bytes are OR-ed into the frame's record (the handle is not used).
    SessionResult AddLocalInput(uint32_t handle, const uint8_t* bytes, int32_t size) override;
    SessionResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    // The next frame, its record empty.
    SessionResult AdvanceFrame() override;
    SessionResult SyncOnFrame(bool on) override;
    // The frame (-1 before the first advance).
    int32_t GetConfirmedFrame() override;

private:
    int32_t m_frame = SESSION_NO_FRAME;
    uint8_t m_input[GAMEINPUT_BYTES] = {};
};
