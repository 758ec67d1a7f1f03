// SinglePlayerBackend: the input record of the one player and the frame counter.
#include "multiplayer/lib/SinglePlayerBackend.h"

#include <algorithm>
#include <cstring>

// Collects one player's input for the current frame and hands it back unchanged. The order within
// a frame is AddLocalInput, SynchronizeInput, AdvanceFrame, because advancing clears the record
// the other two share.
SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool prefsRequired)
    : LocalBackend(listener, manualStart, prefsRequired)
{
}

SessionResult SinglePlayerBackend::AddPlayer(const SessionPlayer& player, uint32_t* handle)
{
    if (player.number != 1) {
        return SESSION_PLAYER_OUT_OF_RANGE;
    }
    *handle = 0;
    return SESSION_OK;
}

SessionResult SinglePlayerBackend::AddLocalInput(uint32_t, const uint8_t* bytes, int32_t size)
{
    if (!m_running) {
        return SESSION_NOT_RUNNING;
    }
    // A negative size becomes 0 and a large one GAMEINPUT_BYTES, which keeps the loop inside
    // m_input.
    const int32_t count = std::clamp(size, 0, GAMEINPUT_BYTES);
    for (int32_t i = 0; i < count; ++i) {
        // Repeated calls in a frame accumulate: 0x01 and then 0x04 leave 0x05.
        m_input[i] |= bytes[i];
    }
    return SESSION_OK;
}

SessionResult SinglePlayerBackend::SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    // Bytes of out past GAMEINPUT_BYTES are left unwritten.
    std::memcpy(out, m_input, static_cast<size_t>(std::clamp(size, 0, GAMEINPUT_BYTES)));
    *disconnectFlags = 0;
    return SESSION_OK;
}

SessionResult SinglePlayerBackend::AdvanceFrame()
{
    ++m_frame;
    std::memset(m_input, 0, sizeof m_input);
    return SESSION_OK;
}

SessionResult SinglePlayerBackend::SyncOnFrame(bool)
{
    return SESSION_OK;
}

int32_t SinglePlayerBackend::GetConfirmedFrame()
{
    return m_frame;
}
