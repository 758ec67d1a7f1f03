// GameInput: a record's initialisation and its size checks.
#include "multiplayer/lib/GameInput.h"

#include "multiplayer/lib/RollbackAssert.h"

#include <cstring>

namespace {

// The source name the assertion report shows for these checks.
constexpr const char* kGameInputSource = "multiplayer/lib/game_input";

}  // namespace

void GameInput::Init(const uint8_t* source, int32_t newSize)
{
    ROLLBACK_ASSERT(newSize > 0, "new_size", kGameInputSource);
    ROLLBACK_ASSERT(newSize <= GAMEINPUT_BYTES, "new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS",
                    kGameInputSource);
    frame = GAMEINPUT_NO_FRAME;
    size = newSize;
    std::memset(bytes, 0, sizeof bytes);
    if (source != nullptr) {
        std::memcpy(bytes, source, static_cast<size_t>(newSize));
    }
}
