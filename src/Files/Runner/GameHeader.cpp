// The game header: fields by version, read only where the payload holds them.
#include "Files/Runner/GameHeader.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <cmath>

namespace {

// Field offsets of the header.
constexpr uint32_t HDR_DEBUGGER_DISABLED = 0;
constexpr uint32_t HDR_VERSION = 1;
constexpr uint32_t HDR_CONFIG_NAME = 8;
constexpr uint32_t HDR_LAST_INSTANCE_ID = 12;
constexpr uint32_t HDR_LAST_TILE_ID = 16;
constexpr uint32_t HDR_GAME_ID = 20;
constexpr uint32_t HDR_GUID = 24;
constexpr uint32_t HDR_GAME_NAME = 40;
constexpr uint32_t HDR_WIDTH = 60;
constexpr uint32_t HDR_HEIGHT = 64;
constexpr uint32_t HDR_FLAGS = 68;
constexpr uint32_t HDR_DISPLAY_NAME = 100;
// Shown as the caption and game_display_name until a game names itself.
constexpr const char* DEFAULT_DISPLAY_NAME = "Made with Tandrel";
constexpr uint32_t HDR_FUNCTION_MASK = 112;
// Bytes between the room list and the game speed in version 14 and above (five u64).
constexpr uint32_t HDR_SPEED_GAP = 40;

struct HeaderState {
    GameHeaderState fields;
};

constexpr const char* DEFAULT_CONFIG_NAME = "Default";

constexpr HeaderState MakeDefaults()
{
    HeaderState state{};
    state.fields.configName = DEFAULT_CONFIG_NAME;
    state.fields.width = GAMEHEADER_DEFAULT_WIDTH;
    state.fields.height = GAMEHEADER_DEFAULT_HEIGHT;
    state.fields.flags = GAMEHEADER_DEFAULT_FLAGS;
    state.fields.functionMask = ~0ull;
    return state;
}

HeaderState s_state = MakeDefaults();


// Position of the room order by version.
uint32_t RoomOrderOffset(uint8_t version)
{
    if (version < 8) {
        return 44;
    }
    if (version < 10) {
        return 100;
    }
    switch (version) {
    case 10:
        return 104;
    case 11:
        return 112;
    case 12:
        return 120;
    case 13:
        return 124;
    default:
        return 128;
    }
}

// A field a short header may lack: its value, or the fallback when the header ends before it.
uint32_t Field(DataReader& header, uint32_t at, uint32_t fallback)
{
    return header.Holds(at, sizeof(uint32_t)) ? header.U32(at, "a field") : fallback;
}

// A name field: null when a short header lacks it; a reference outside the image fails the header.
const char* ReadName(DataReader& header, uint32_t at, const char* what)
{
    return header.Name(Field(header, at, 0), what);
}

void ReadWindow(DataReader& header)
{
    GameHeaderState& f = s_state.fields;
    if (f.version < 8) {
        return;
    }
    f.width = Field(header, HDR_WIDTH, f.width);
    f.height = Field(header, HDR_HEIGHT, f.height);
    f.flags = Field(header, HDR_FLAGS, f.flags);
    if (header.Holds(HDR_FLAGS, sizeof(uint32_t)) && CommandLine_Get().inAWindow) {
        f.flags &= ~GAMEHEADER_FLAG_FULLSCREEN;
    }
}

}  // namespace

const GameHeaderState& GameHeader_Get()
{
    return s_state.fields;
}

void GameHeader_Reset()
{
    s_state = MakeDefaults();
}

bool GameHeader_PreLoad(const uint8_t* payload, uint32_t length)
{
    DebugConsole->Output("Get Header Information\n");
    GameHeaderState& f = s_state.fields;
    f.seen = true;
    DataReader header("GEN8 header", payload, length);
    if (header.Holds(HDR_DEBUGGER_DISABLED, 1)) {
        f.debuggerDisabled = header.Copy<uint8_t>(HDR_DEBUGGER_DISABLED, "the debugger flag") != 0;
    }
    if (header.Holds(HDR_VERSION, 1)) {
        f.version = header.Copy<uint8_t>(HDR_VERSION, "the version");
    }
    const char* config = ReadName(header, HDR_CONFIG_NAME, "the configuration name");
    f.gameName = ReadName(header, HDR_GAME_NAME, "the game name");
    if (f.version >= 10) {
        f.displayName = ReadName(header, HDR_DISPLAY_NAME, "the display name");
    }
    if (!header.Ok()) {
        return false;
    }
    f.configName = config != nullptr ? config : DEFAULT_CONFIG_NAME;
    f.gameId = Field(header, HDR_GAME_ID, f.gameId);
    // Headers below version 8 have no flags word.
    const uint32_t flags = f.version >= 8 ? Field(header, HDR_FLAGS, 0) : 0;
    if ((flags & GAMEHEADER_FLAG_NO_EXTERNAL_CALLS) != 0) {
        CommandLine_SetNoExternalCalls();
    }
    f.functionMask = ~0ull;
    if (f.version >= 12 && header.Holds(HDR_FUNCTION_MASK, sizeof(uint64_t))) {
        f.functionMask = header.Copy<uint64_t>(HDR_FUNCTION_MASK, "the function mask");
    }
    ReadWindow(header);
    f.newFormat = f.version >= GAMEHEADER_NEW_FORMAT_VERSION;
    Win32_SetGameName(f.gameName != nullptr ? f.gameName : "", (flags & GAMEHEADER_FLAG_ROAMING_SAVES) != 0);
    return true;
}

bool GEN8_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    GameHeaderState& f = s_state.fields;
    f.header = payload;
    f.headerLength = length;
    DataReader header("GEN8 header", payload, length);
    f.version = header.Copy<uint8_t>(HDR_VERSION, "the version");
    // Every field of a version lies before its room order, and from version 14 the speed after it:
    // a header that ends before them is damaged, not one without a room order.
    const uint32_t at = RoomOrderOffset(f.version);
    const DataWords order = header.List(at, "the room order");
    const uint64_t speedAt = at + 4ull + 4ull * order.count + HDR_SPEED_GAP;
    const float speed = f.version >= 14 ? header.F32(speedAt, "the game speed") : 0.0f;
    f.roomOrder = nullptr;
    f.roomCount = 0;
    if (!header.Ok()) {
        return false;
    }
    f.gameId = header.U32(HDR_GAME_ID, "the game id");
    for (uint32_t i = 0; i < 4; ++i) {
        f.guid[i] = header.U32(HDR_GUID + 4ull * i, "the GUID");
    }
    f.lastInstanceId = header.U32(HDR_LAST_INSTANCE_ID, "the last instance id");
    f.lastTileId = header.U32(HDR_LAST_TILE_ID, "the last tile id");
    Room_SetLastInstanceId(static_cast<int32_t>(f.lastInstanceId));
    Room_SetLastTileId(static_cast<int32_t>(f.lastTileId));
    ReadWindow(header);
    f.roomOrder = order.count != 0 ? reinterpret_cast<const uint32_t*>(order.words) : nullptr;
    f.roomCount = order.count;
    Room_LoadOrder(f.roomOrder, order.count);
    // A speed that is not a positive finite number counts as none.
    f.gameSpeed = std::isfinite(speed) && speed > 0 ? speed : 0.0;
    if (f.gameSpeed > 0) {
        GameSpeed_SetFPS(&g_GameSpeed, f.gameSpeed);
    }
    return true;
}

const char* GameHeader_DisplayName()
{
    const char* name = GameHeader_Get().displayName;
    return name != nullptr ? name : DEFAULT_DISPLAY_NAME;
}
