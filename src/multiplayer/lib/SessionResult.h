// SessionResult: the result codes of the session back ends and the session API.
#pragma once

#include <cstdint>

enum SessionResult : int32_t {
    SESSION_OK = 0,
    SESSION_NO_BACKEND = 1,
    SESSION_PLAYER_OUT_OF_RANGE = 3,
    SESSION_NOT_SUPPORTED = 5,
    SESSION_NOT_RUNNING = 6,
    SESSION_NOT_ALLOWED = 11,
    SESSION_PREFS_TOO_LARGE = 14,
};
