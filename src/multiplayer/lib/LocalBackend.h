// LocalBackend: what both local back ends share: the start of the game (manual start, required
// preferences), preferences and chat raised as events on this machine.
#pragma once

#include "multiplayer/lib/Backend.h"

class SessionListener;

class LocalBackend : public Backend {
public:
    // Running once the start is allowed: at the first poll, or after StartGame when the start is
    // manual or preferences are required. The game-runs event is raised then.
    SessionResult Poll() override;
    // Refused (11) while preferences are required and none were set: the game then never starts.
    SessionResult StartGame() override;
    // A chat event from player 0, the text cut to fit its field at a character boundary.
    SessionResult Chat(const char* text, int32_t to) override;
    // Accepted only while preferences are required and the game is not running yet (else 11), and
    // only up to SESSION_PREFS_MAX_BYTES (else 14): a preferences event for player 0.
    SessionResult SetPlayerPrefs(const uint8_t* bytes, uint32_t size) override;

    bool IsRunning() const { return m_running; }

protected:
    LocalBackend(SessionListener* listener, bool manualStart, bool prefsRequired);
    // SetPlayerPrefs for a given player.
    SessionResult SendPrefs(const uint8_t* bytes, uint32_t size, int32_t player);

    SessionListener* const m_listener;
    bool m_running = false;

private:
    const bool m_manualStart;
    const bool m_prefsRequired;
    bool m_prefsSet = false;
    bool m_started = false;
};
