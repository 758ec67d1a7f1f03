// SessionEvent: the record a session back end hands to the listener: a code and that code's fields.
#pragma once

#include <cstdint>

// The chat text field, its terminator included.
constexpr int32_t SESSION_CHAT_BYTES = 128;
// The largest preference record a player may send.
constexpr uint32_t SESSION_PREFS_MAX_BYTES = 800;
// The error texts of the protocol and game-ended events, their terminators included.
constexpr int32_t SESSION_TEXT_BYTES = 128;

enum SessionEventCode : int32_t {
    SESSION_EVENT_CONNECTED = 1000,
    SESSION_EVENT_SYNCHRONIZING = 1001,
    SESSION_EVENT_SYNCHRONIZED = 1002,
    SESSION_EVENT_RUNNING = 1003,
    SESSION_EVENT_DISCONNECTED = 1004,
    SESSION_EVENT_TIME_SYNC = 1005,
    SESSION_EVENT_INTERRUPTED = 1006,
    SESSION_EVENT_RESUMED = 1007,
    SESSION_EVENT_GAME_FULL = 1008,
    SESSION_EVENT_PLAYER_NUMBER = 1009,
    SESSION_EVENT_VERSION_UNSUPPORTED = 1010,
    SESSION_EVENT_PROTOCOL_UNSUPPORTED = 1011,
    SESSION_EVENT_GAME_ENDED = 1012,
    SESSION_EVENT_CHAT = 1013,
    SESSION_EVENT_PREFERENCES = 1014,
    SESSION_EVENT_LATENCY_TOO_HIGH = 1015,
    SESSION_EVENT_PLAYER_JOINED = 1016,
};

// Connected, synchronized, disconnected, resumed and joined: the player concerned.
struct SessionPlayerEvent {
    int32_t player;
};

struct SessionSynchronizingEvent {
    int32_t player;
    int32_t count;
    int32_t total;
};

struct SessionTimeSyncEvent {
    int32_t framesAhead;
};

struct SessionInterruptedEvent {
    int32_t player;
    int32_t timeout;
};

struct SessionPlayerNumberEvent {
    int32_t player;
    int32_t players;
    int32_t lateJoinFrame;  // -1: none
};

// The protocol event carries a byte the listener does not read before its text.
struct SessionProtocolEvent {
    uint8_t unused;
    char text[SESSION_TEXT_BYTES];
};

struct SessionGameEndedEvent {
    char text[SESSION_TEXT_BYTES];
};

struct SessionChatEvent {
    int32_t from;
    int32_t to;  // -1: everyone
    char text[SESSION_CHAT_BYTES];
};

struct SessionPreferencesEvent {
    int32_t player;
    uint32_t size;
    uint8_t data[SESSION_PREFS_MAX_BYTES];
};

struct SessionEvent {
    int32_t code;
    union {
        SessionPlayerEvent playerEvent;
        SessionSynchronizingEvent synchronizing;
        SessionTimeSyncEvent timeSync;
        SessionInterruptedEvent interrupted;
        SessionPlayerNumberEvent playerNumber;
        SessionProtocolEvent protocol;
        SessionGameEndedEvent gameEnded;
        SessionChatEvent chat;
        SessionPreferencesEvent preferences;
    };
};
