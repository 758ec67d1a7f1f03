// Backend: the base answers of the optional slots.
#include "multiplayer/lib/Backend.h"

// Supplies default answers so that a derived back end overrides only what it supports, besides the
// three pure slots it must implement. Polling and advancing a frame succeed without doing
// anything, while settings, chat, preferences and starting a game report SESSION_NOT_SUPPORTED.
Backend::~Backend() = default;

SessionResult Backend::Poll()
{
    return SESSION_OK;
}

SessionResult Backend::AdvanceFrame()
{
    return SESSION_OK;
}

SessionResult Backend::UnusedSlot6()
{
    return SESSION_OK;
}

SessionResult Backend::UnusedSlot7()
{
    return SESSION_OK;
}

SessionResult Backend::SetFrameDelay(int32_t)
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::UnusedSlot9()
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::UnusedSlot10()
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::UnusedSlot11()
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::SetRandomInput(bool)
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::SyncOnFrame(bool)
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::StartGame()
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::Chat(const char*, int32_t)
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::SetPlayerPrefsFor(const uint8_t*, uint32_t, int32_t)
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::SetPlayerPrefs(const uint8_t*, uint32_t)
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::UnusedSlot18()
{
    return SESSION_NOT_SUPPORTED;
}

SessionResult Backend::SetExtraLatency(int32_t)
{
    return SESSION_NOT_SUPPORTED;
}

// Returns a frame number, not a SessionResult, so callers compare it with SESSION_NO_FRAME before
// using it.
int32_t Backend::GetConfirmedFrame()
{
    return SESSION_NO_FRAME;
}

// Writes nothing, so the caller must fill the block beforehand if it reads it afterwards.
void Backend::GetStats(SessionStats*) {}
