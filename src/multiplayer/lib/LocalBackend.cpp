// LocalBackend: the start of a local game, its preferences and chat.
#include "multiplayer/lib/LocalBackend.h"

#include "Files/Support/Support_Assert.h"
#include "Files/Support/UTF8.h"
#include "multiplayer/lib/SessionListener.h"

#include <cstring>

// Gates the start of a local game and turns preferences and chat straight into listener events.
// When preferences are required, accepting them unlocks StartGame, which in turn lets the next
// Poll raise the running event; after that, preferences are refused. Each event is delivered
// inside the call that causes it, so the listener runs on the caller's stack.
LocalBackend::LocalBackend(SessionListener* listener, bool manualStart, bool prefsRequired)
    : m_listener(listener), m_manualStart(manualStart), m_prefsRequired(prefsRequired)
{
    SUPPORT_ASSERT(listener != nullptr);
}

SessionResult LocalBackend::Poll()
{
    if (m_running || ((m_manualStart || m_prefsRequired) && !m_started)) {
        return SESSION_OK;
    }
    SessionEvent event = {};
    event.code = SESSION_EVENT_RUNNING;
    m_listener->OnEvent(event);
    // Set after the event, so IsRunning is still false inside the listener's handler; later polls
    // then return early.
    m_running = true;
    return SESSION_OK;
}

SessionResult LocalBackend::StartGame()
{
    if (m_prefsRequired && !m_prefsSet) {
        return SESSION_NOT_ALLOWED;
    }
    m_started = true;
    return SESSION_OK;
}

SessionResult LocalBackend::Chat(const char* text, int32_t to)
{
    SessionEvent event = {};
    event.code = SESSION_EVENT_CHAT;
    event.chat.from = 0;
    event.chat.to = to;
    // The longest run of whole characters that leaves room for the terminator.
    const char* source = text != nullptr ? text : "";
    size_t length = 0;
    while (source[length] != 0) {
        const size_t next = static_cast<size_t>(UTF8_NextChar(source + length) - source);
        // At most 127 bytes are kept, and the zeroed event supplies the terminator: at length 126
        // a two-byte character would give next = 128 and is dropped whole.
        if (next >= static_cast<size_t>(SESSION_CHAT_BYTES)) {
            break;
        }
        length = next;
    }
    std::memcpy(event.chat.text, source, length);
    m_listener->OnEvent(event);
    return SESSION_OK;
}

SessionResult LocalBackend::SetPlayerPrefs(const uint8_t* bytes, uint32_t size)
{
    return SendPrefs(bytes, size, 0);
}

SessionResult LocalBackend::SendPrefs(const uint8_t* bytes, uint32_t size, int32_t player)
{
    if (!m_prefsRequired || m_running) {
        return SESSION_NOT_ALLOWED;
    }
    if (size > SESSION_PREFS_MAX_BYTES) {
        return SESSION_PREFS_TOO_LARGE;
    }
    SessionEvent event = {};
    event.code = SESSION_EVENT_PREFERENCES;
    event.preferences.player = player;
    event.preferences.size = size;
    // Null bytes with a nonzero size still raise an event of that size, its data all zero.
    if (bytes != nullptr && size > 0) {
        std::memcpy(event.preferences.data, bytes, size);
    }
    m_listener->OnEvent(event);
    m_prefsSet = true;
    return SESSION_OK;
}
