// The built-in table's row: every registered built-in called through each road a script has, with hostile values.
//
// An input is read as a call: its bytes' hash picks the built-in, its first bytes the road and the
// argument count, the rest one hostile value per argument. The corpus is a few such calls, so the
// mutator's damage moves over built-ins, roads, counts and values alike.
#include "MutationReaders.h"

#include "Harness/BuiltinRowCall.h"

#include "Files/Buffer/Builtins/AsyncSaveLoad.h"
#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/DS/DsStore.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics/GraphicsTestReset.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/IO/FileHandleTable.h"
#include "Files/IO/Gestures.h"
#include "Files/Motion/MPGrid.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunRooms.h"
#include "Files/Runner/CommandLine.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Files/Tables/BuiltinFamilies.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The longest built-in name a saved finding may start with.
constexpr size_t kMaxNameBytes = 64;
// The most arguments a call of a built-in that takes any number is given.
constexpr int kMaxArguments = 8;
// The long text among the hostile values.
constexpr size_t kLongText = 1 << 20;
// The built-ins' scene is made again after this many calls, so no call's leftovers pile up forever.
constexpr uint64_t kCallsPerScene = 512;
// The device's back buffer, as the graphics tests have it.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// Built-ins that act on the world outside the process or end it, by name: they end the game, open
// browsers or dialogs, move the shared desktop's pointer, type on its keyboard, fill its clipboard,
// load native libraries, or sleep as long as they are told.
constexpr const char* kOutsideWorld[] = {
    "game_end", "game_restart", "game_change", "url_open", "url_open_ext", "url_open_full", "clipboard_set_text",
    "show_error", "show_message", "show_message_async", "show_question", "show_question_async", "get_string",
    "get_string_async", "get_integer", "get_integer_async", "get_login_async", "get_open_filename",
    "get_open_filename_ext", "get_save_filename", "get_save_filename_ext", "external_call", "external_define",
    "external_free", "sleep", "keyboard_key_press", "keyboard_key_release", "display_mouse_set", "window_mouse_set",
    "window_mouse_set_locked", "window_view_mouse_set", "window_views_mouse_set",
};

enum Road : uint8_t {
    kDeclaredCount,  // the registry call the byte code and compiled code make, with the declared count
    kFewer,          // the same with fewer arguments than declared (a damaged data file's call)
    kScriptExecute,  // script_execute with the built-in's index
    kArrayCallback,  // array_foreach with the built-in as the callback
    kRoads,
};

struct Scene {
    HWND window = nullptr;
    CInstance* self = nullptr;
    uint64_t calls = 0;
    std::vector<bool> outside;  // per built-in index: one of kOutsideWorld
    int32_t staleMap = -1;
    int32_t list = -1;
};

Scene g_scene;

uint64_t Hash(const uint8_t* data, size_t size)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

RValue Text(const char* text)
{
    return RowArg_Text(text);
}

// Hostile value k: the ends of the number line, indexes past any table, references that are stale or
// of the wrong kind, empty and huge texts, and containers where numbers are wanted.
RValue Hostile(uint8_t k)
{
    constexpr int kKinds = 20;
    switch (k % kKinds) {
    case 0: return RValue_MakeUndefined();
    case 1: return RValue_MakeReal(std::numeric_limits<double>::quiet_NaN());
    case 2: return RValue_MakeReal(std::numeric_limits<double>::infinity());
    case 3: return RValue_MakeReal(-std::numeric_limits<double>::infinity());
    case 4: return RValue_MakeReal(1e300);
    case 5: return RValue_MakeReal(-1);
    case 6: return RValue_MakeReal(-2147483649.0);
    case 7: return RValue_MakeReal(9007199254740993.0);
    case 8: return Text("");
    case 9: return Text(std::string(kLongText, 'x').c_str());
    case 10: return RValue_MakeRef(DS_TAG_MAP, g_scene.staleMap);
    case 11: return RValue_MakeRef(DS_TAG_LIST, g_scene.list);
    case 12: {
        RValue value = RValue_MakeUndefined();
        Script_ReturnNewStruct(value);
        return value;
    }
    case 13: {
        RValue value = RValue_MakeUndefined();
        Script_ReturnNewArray(value, 0);
        return value;
    }
    case 14: return RValue_MakeInt64(std::numeric_limits<int64_t>::max());
    case 15: return RValue_MakeInt32(std::numeric_limits<int32_t>::min());
    case 16: return RValue_MakeReal(0);
    case 17: return RValue_MakeBool(true);
    case 18: return RValue_MakeReal(100000);
    default: return Text("a");
    }
}

void Call(const char* name, std::vector<RValue> args)
{
    RValue result = Builtin_CallRow(name, std::move(args), g_scene.self, g_scene.self);
    RValue_Free(&result);
}

void StartScene()
{
    MutationGame_Start();
    CRoom* room = Run_GetLiveRooms()[0];
    g_scene.self = room != nullptr ? room->activeInstances.first : nullptr;
    // A map destroyed at once: its index is a stale reference.
    RValue map = Builtin_CallRow("ds_map_create", {});
    g_scene.staleMap = static_cast<int32_t>(RValue_ToReal(&map));
    Call("ds_map_destroy", {map});
    RValue list = Builtin_CallRow("ds_list_create", {});
    g_scene.list = static_cast<int32_t>(RValue_ToReal(&list));
    RValue_Free(&list);
    g_scene.calls = 0;
}

// What the scene's built-ins made goes with it, as a game's end lets it go: the debug views, sockets,
// open files, texture groups, surfaces, particles, motion grids, sprite requests and sprites, queued
// gestures and pending saves and loads. Kept, they grew the row's memory by about 16 MB per 1,000
// calls, and the file tables stayed full, so later scenes never opened a file.
void EndScene()
{
    DS_ResetStoreForTests();
    MutationGame_End();
    g_scene.self = nullptr;
    DebugViews_ResetForTest();
    Network_Shutdown();
    File_CloseAll();
    TextureGroup_ResetForTest();
    GR_Surface_FreeAll();
    Particle_FreeGameParticles();
    MPGrid_DestroyAll();
    SpriteRequest_FreeAll();
    Sprite_FreeAll();
    Gesture_ClearAll();
    AsyncSaveLoad_Reset();
}

}  // namespace

void MutationBegin_Builtins()
{
    // Files the built-ins write land in the scratch save area and bundle, never beside the runner.
    MutationBegin_Files();
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    // The device the drawing built-ins draw with, on a window that is never shown.
    Graphics_ResetForTests();
    SharedRunnerBlock_Get()->backBufferWidth = kWidth;
    SharedRunnerBlock_Get()->backBufferHeight = kHeight;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TandrelMutation";
    RegisterClassW(&wc);
    g_scene.window = CreateWindowW(L"TandrelMutation", L"mutation", WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    GR_D3D_Frame().showWindowPending = 0;
    GR_Draw_Init(g_scene.window, kWidth, kHeight, kScreenFlagVSync);
    GR_D3D_StartFrame();
    Function_FreeAll();
    InitTDLFunctions();
    Sprite_Init();
    g_scene.outside.assign(static_cast<size_t>(Function_Count()), false);
    for (const char* name : kOutsideWorld) {
        const int32_t index = Function_FindBuiltin(name);
        if (index >= 0 && index < Function_Count()) g_scene.outside[static_cast<size_t>(index)] = true;
    }
    StartScene();
}

std::vector<MutationBytes> MutationCorpus_Builtins()
{
    // Road, argument count, then the values' kinds.
    return {{kDeclaredCount, 3, 0, 1, 2, 3}, {kFewer, 2, 9, 10, 11}, {kScriptExecute, 4, 4, 5, 6, 7, 8},
            {kArrayCallback, 1, 12, 13, 14, 15, 16, 17}};
}

bool MutationFeed_Builtins(const uint8_t* data, size_t size)
{
    const int32_t count = Function_Count();
    if (count <= 0 || size == 0) return false;
    int32_t index = static_cast<int32_t>(Hash(data, size) % static_cast<uint64_t>(count));
    // A saved finding names its built-in ("name", a NUL, then the call), so it keeps calling that one
    // however the table grows.
    const void* nul = std::memchr(data, 0, std::min<size_t>(size, kMaxNameBytes));
    if (nul != nullptr && nul != data) {
        const int32_t named = Function_FindBuiltin(reinterpret_cast<const char*>(data));
        if (named >= 0) {
            index = named;
            const size_t skipped = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) + 1;
            data += skipped;
            size -= skipped;
            if (size == 0) return false;
        }
    }
    const FunctionRecord* record = Function_GetRecord(index);
    if (record == nullptr || record->function == nullptr || g_scene.outside[static_cast<size_t>(index)]) return false;
    const auto road = static_cast<Road>(data[0] % kRoads);
    const int declared = record->argumentCount;
    int argc = declared >= 0 ? declared : (size > 1 ? data[1] % (kMaxArguments + 1) : 0);
    if (road == kFewer) {
        if (declared <= 0) return false;
        argc = size > 1 ? data[1] % declared : 0;
    }
    static const char* const kRoadNames[] = {"its declared count", "fewer arguments", "script_execute",
                                             "array_foreach"};
    char note[160];
    std::snprintf(note, sizeof note, "calls %s (%d arguments, through %s)", record->name, argc, kRoadNames[road]);
    MutationWatch_Note(note);
    MutationWatch_SavedName(record->name);
    std::vector<RValue> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(Hostile(2 + static_cast<size_t>(i) < size ? data[2 + i] : static_cast<uint8_t>(i)));
    }
    if (road == kScriptExecute) {
        args.insert(args.begin(), RValue_MakeReal(index));
        Call("script_execute", std::move(args));
    } else if (road == kArrayCallback) {
        RValue array = RValue_MakeUndefined();
        Script_ReturnNewArray(array, 0);
        for (RValue& value : args) Script_ArrayPush(array, value);
        Call("array_foreach", {array, RValue_MakeReal(index)});
        for (RValue& value : args) RValue_Free(&value);
    } else {
        RValue result = RValue_MakeUndefined();
        const CurrentBuiltinScope current(record);
        Function_Invoke(record->function, record->argumentCount, result, g_scene.self, g_scene.self,
                        static_cast<int32_t>(args.size()), args.data());
        RValue_Free(&result);
        for (RValue& value : args) RValue_Free(&value);
    }
    if (++g_scene.calls >= kCallsPerScene) {
        EndScene();
        StartScene();
    }
    return true;
}

void MutationEnd_Builtins()
{
    EndScene();
    Function_FreeAll();
    GR_D3D_Shutdown();
    if (g_scene.window != nullptr) DestroyWindow(g_scene.window);
    Graphics_ResetForTests();
}
