// The game header (GEN8, also GEN7 and GENL): fields read in the pre-scan and in the main pass.
#pragma once

#include <cstdint>

// Window size and flags before any header is read.
constexpr uint32_t GAMEHEADER_DEFAULT_WIDTH = 800;
constexpr uint32_t GAMEHEADER_DEFAULT_HEIGHT = 480;
constexpr uint32_t GAMEHEADER_DEFAULT_FLAGS = 2;
// Window and info flag bits the runner core reads.
constexpr uint32_t GAMEHEADER_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t GAMEHEADER_FLAG_NO_EXTERNAL_CALLS = 0x1000;
constexpr uint32_t GAMEHEADER_FLAG_ROAMING_SAVES = 0x2000;
// Handed to native extensions as it is (their runner table's header-flag entry).
constexpr uint32_t GAMEHEADER_FLAG_EXTENSION_QUERY = 0x10000;
// Header version from which the current CODE, FUNC and VARI layouts apply.
constexpr uint8_t GAMEHEADER_NEW_FORMAT_VERSION = 15;

struct GameHeaderState {
    const uint8_t* header;  // the payload of the main pass's header chunk, or null
    uint32_t headerLength;
    bool seen;  // a header was met by the pre-scan
    bool debuggerDisabled;
    uint8_t version;
    const char* configName;  // "Default" when the file has none
    const char* gameName;  // null when the file has none
    const char* displayName;
    uint32_t lastInstanceId;
    uint32_t lastTileId;
    uint32_t gameId;
    uint32_t guid[4];
    uint32_t width;
    uint32_t height;
    uint32_t flags;
    uint64_t functionMask;
    double gameSpeed;  // 0 until a header of version 14 or above gives a usable one
    bool newFormat;
    const uint32_t* roomOrder;  // inside the image
    uint32_t roomCount;
};

const GameHeaderState& GameHeader_Get();
// The game's display name, "Made with Tandrel" while the game file names none.
const char* GameHeader_DisplayName();
// Forgets every field (the defaults before any header).
void GameHeader_Reset();

// The pre-scan's part: false (with a message) when a field's reference is damaged. The built-ins
// are registered before it, by the start-up of the run.
bool GameHeader_PreLoad(const uint8_t* payload, uint32_t length);

// Main-pass header loader: game id, GUID, ids, window size, room order, game speed.
bool GEN8_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
