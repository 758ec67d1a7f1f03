// The debug controls of the misc family: debug messages, the overlay switches, debug_event, the collector and the game speed.
#include "Files/Builtins/DebugBuiltins.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugOptions.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/DS/DsStore.h"
#include "Files/Font/Font_Main.h"
#include "Files/Builtins/StringBuiltins.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Particle/ParticleEmitters.h"
#include "Files/Particle/ParticleSystemTable.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/TimeSource/TimeSource.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Microseconds in a second: game_get_speed and game_set_speed convert between frames per second
// and microseconds per frame.
constexpr double kMicrosecondsPerSecond = 1000000.0;
// game_get_speed and game_set_speed kinds.
constexpr int32_t kSpeedFramesPerSecond = 0;
// game_set_speed ignores kinds other than these two, while game_get_speed answers any kind but 0
// in microseconds.
constexpr int32_t kSpeedMicrosecondsPerFrame = 1;

void QueueDebugEvent(const char* text)
{
    if (!GameHeader_Get().debuggerDisabled) {
        // The text goes in as an argument of "%s", so percent signs in a script's message are not
        // taken as format codes.
        Debug_AddEvent(DEBUG_BUILTIN_EVENT_CATEGORY, "%s", text);
    }
}

// Prints one line to the release console and then queues the whole text, uncut, as a debug event.
void PrintText(const char* text)
{
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (length <= DEBUG_PRINT_WHOLE_LIMIT) {
        ReleaseConsole->Output("%s\n", text);
    } else {
        // Taking one off the length keeps the last piece from being empty. With pieces of 100, a
        // text of 250 gives 2 pieces and a rest of 50, and one of 200 gives 1 piece and a rest of
        // 100. Only the rest is followed by a line break, so the output still reads as one line.
        const int32_t pieces = (length - 1) / DEBUG_PRINT_PIECE;
        for (int32_t i = 0; i < pieces; ++i) {
            ReleaseConsole->Output("%.*s", DEBUG_PRINT_PIECE, text + i * DEBUG_PRINT_PIECE);
        }
        ReleaseConsole->Output("%s\n", text + pieces * DEBUG_PRINT_PIECE);
    }
    QueueDebugEvent(text);
}

// The template filled with the texts of values (count of them).
void PrintTemplate(const char* format, const RValue* values, int32_t count)
{
    // The builders are all made up front and the vector does not grow afterwards, so the pointers
    // taken from them in the loop stay valid until the template is filled. A negative count is
    // treated as 0, as the unsigned size would otherwise be huge.
    std::vector<TextBuilder> texts(static_cast<size_t>(std::max(count, 0)));
    std::vector<const char*> pointers;
    for (int32_t i = 0; i < count; ++i) {
        texts[static_cast<size_t>(i)].AppendValue(&values[i]);
        pointers.push_back(texts[static_cast<size_t>(i)].Text());
    }
    TextBuilder out;
    String_FormatPlaceholders(out, format, pointers.data(), count, true);
    PrintText(out.Text());
}

// Undefined counts as not given, so a script can skip an option and still set a later one.
bool IsGiven(int argc, const RValue* args, int index)
{
    return argc > index && args[index].Kind() != KIND_UNDEFINED;
}

// ---- debug_event options ----

struct DebugEventContext {
    int argc;
    RValue* args;
    // The struct the script receives as the result of debug_event; options that report figures add
    // their members to it.
    KVObjectBase* result;
    // Exactly two arguments and a true flag.
    bool Flagged() const { return argc == 2 && KVGetBool(args, 1); }
};

void DumpMemory(DebugEventContext& context)
{
    uint64_t inUse = 0;
    uint64_t freePooled = 0;
    uint64_t peak = 0;
    MemoryManager_GetUsage(&inUse, &freePooled, &peak);
    // The figures go into the result struct in any case; the flag only adds a printed line.
    context.result->AddInt64("totalUsed", static_cast<int64_t>(inUse));
    context.result->AddInt64("free", static_cast<int64_t>(freePooled));
    context.result->AddInt64("peakUsage", static_cast<int64_t>(peak));
    if (context.Flagged()) {
        ReleaseConsole->Output("Memory: in use %llu, free pooled %llu, peak %llu\n",
                               static_cast<unsigned long long>(inUse), static_cast<unsigned long long>(freePooled),
                               static_cast<unsigned long long>(peak));
    }
}

void CrashNow(DebugEventContext&)
{
    // The exception is raised as noncontinuable, so control does not come back here, and
    // debug_event does not get to queue the name.
    RaiseException(DEBUG_CRASH_NOW_CODE, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

// The name is recognised and ends the search, but nothing is changed; debug_event still queues it
// as an event.
void NoEffect(DebugEventContext&) {}
void TraceOn(DebugEventContext&) { g_VMTrace = true; }
void TraceOff(DebugEventContext&) { g_VMTrace = false; }
void BadRefsIgnore(DebugEventContext&) { g_VMIgnoreBadReferences = true; }
void BadRefsCrash(DebugEventContext&) { g_VMIgnoreBadReferences = false; }
// Only the request is recorded here; this option does not itself start or stop a thread.
void ThreadedGCOn(DebugEventContext&) { GC_GetState().threadedRequested = true; }
void ThreadedGCOff(DebugEventContext&) { GC_GetState().threadedRequested = false; }
void OutputDebugOn(DebugEventContext&) { g_OutputDebugString = true; }
void OutputDebugOff(DebugEventContext&) { g_OutputDebugString = false; }
void BreakOnError(DebugEventContext&) { Debug_SetBreakOnError(true); }
void ErrorOnWarning(DebugEventContext&) { VM_SetWarningsAsErrors(true); }
void DebugActivation(DebugEventContext&) { Debug_SetActivationLogging(true); }

// One pool of the resource counts: its member prefix, its printed name and its counter (null for a
// store not built yet, which counts 0).
struct PoolCount {
    // Three member names are built from it: "list" gives listCount, listMaxIndex and
    // listArrayAllocatedSize.
    const char* prefix;
    const char* printed;
    // Returns the count and fills in the highest index and the number of slots.
    int32_t (*count)(int32_t* highest, int32_t* slots);
};

// The order here is the order of the printed lines. A new pool needs only a row, with a prefix not
// used by another one, or its members would clash in the result struct.
const PoolCount kPools[] = {
    {"list", "DS Lists", &DS_CountLists},
    {"map", "DS Maps", &DS_CountMaps},
    {"queue", "DS Queues", &DS_CountQueues},
    {"grid", "DS Grids", &DS_CountGrids},
    {"priority", "DS Priority", &DS_CountPriorities},
    {"stack", "DS Stacks", &DS_CountStacks},
    {"mpGrid", "MPGrids ", nullptr},
    {"buffer", "Buffers ", &Buffer_GetStats},
    {"vertexBuffer", "VertexBuffers ", nullptr},
    {"audioEmitter", "Audio Emitters ", nullptr},
    {"partSystem", "Particle Systems ", &ParticleSystem_CountSlots},
    {"partType", "Particle Types ", &ParticleType_CountSlots},
};

struct PlainCount {
    const char* member;
    // Used directly as the format string, so it must hold exactly one %d and its own line break,
    // unlike the printed name of a pool.
    const char* printed;
    int32_t (*count)();
};

const PlainCount kPlainCounts[] = {
    {"surfaceCount", "Surfaces: %d\n", nullptr},
    {"partEmitterCount", "Particle Emitters: %d\n", &ParticleEmitter_CountInUse},
    {"timeSourceCount", "Time Sources: %d\n", &TimeSource_Count},
    {"spriteCount", "Sprites: %d\n", &Sprite_Count},
    {"pathCount", "Paths: %d\n", &Path_CountExisting},
    {"fontCount", "Fonts: %d\n", &Font_CountLoaded},
    {"roomCount", "Rooms: %d\n", &Room_CountExisting},
    {"timelineCount", "Timelines: %d\n", &TimeLine_CountExisting},
};

void ResourceCounts(DebugEventContext& context)
{
    // The flag works the other way round from DumpMemory: the counts are printed by default, and a
    // true second argument leaves them only in the result struct.
    const bool print = !context.Flagged();
    if (print) DebugConsole->Output("Resource Counts\n");
    for (const PoolCount& pool : kPools) {
        // Both start at 0 on each pass, so a pool without a counter reports zeros and not the
        // figures of the pool before it.
        int32_t highest = 0;
        int32_t slots = 0;
        const int32_t count = pool.count != nullptr ? pool.count(&highest, &slots) : 0;
        const std::string prefix = pool.prefix;
        context.result->AddInt((prefix + "Count").c_str(), count);
        context.result->AddInt((prefix + "MaxIndex").c_str(), highest);
        context.result->AddInt((prefix + "ArrayAllocatedSize").c_str(), slots);
        if (print) {
            DebugConsole->Output("%s: %d (Max Index %d Allocated Size %d)\n", pool.printed, count, highest, slots);
        }
    }
    for (const PlainCount& plain : kPlainCounts) {
        const int32_t count = plain.count != nullptr ? plain.count() : 0;
        context.result->AddInt(plain.member, count);
        if (print) DebugConsole->Output(plain.printed, count);
    }
    // Without a current room the instanceCount member is left out, not set to 0.
    if (Run_CurrentRoom != nullptr) {
        const int32_t count = Run_CurrentRoom->activeInstances.count;
        context.result->AddInt("instanceCount", count);
        if (print) DebugConsole->Output("Instances: %d\n", count);
    }
}

void DumpInstances(DebugEventContext&)
{
    if (Run_CurrentRoom == nullptr) return;
    int32_t number = 0;
    // The number is the position in the room's active list, starting at 0, and not an instance id.
    // It goes up for unnamed instances too.
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;
         instance = instance->next, ++number) {
        // The object is looked up before its name is asked for, so an instance whose object cannot
        // be found is printed as of unknown type.
        const char* name = Object_Find(instance->objectIndex) != nullptr ? Object_GetName(instance->objectIndex) : nullptr;
        if (name != nullptr) {
            DebugConsole->Output("Instance %d of type %s\n", number, name);
        } else {
            DebugConsole->Output("Instance %d of unknown type \n", number);
        }
    }
}

void GetUsedMem(DebugEventContext& context)
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // Windows uses this size to tell which version of the structure it is given. The extended one
    // is needed for PrivateUsage and is passed through a cast to the base type that the function
    // declares.
    counters.cb = sizeof counters;
    const bool read = K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                              sizeof counters) != 0;
    // The private bytes of the process, or -1 when the query fails, so a script can tell a failure
    // from a real figure.
    context.result->AddInt64("usedMem", read ? static_cast<int64_t>(counters.PrivateUsage) : -1);
}

// The options in the order they are tried, each matched over its first `compared` characters.
struct DebugEventOption {
    const char* name;
    // Can be shorter than the name, which lets shortened or longer spellings match: "DumpMe" is
    // enough for DumpMemory, and "GetUsedMemory" still selects GetUsedMem. It must not exceed the
    // length of the name, or the terminator would be compared as well.
    size_t compared;
    void (*act)(DebugEventContext& context);
};

// The first match wins, so a new row whose compared text begins like that of an earlier row could
// be hidden by it. "VMTraceOn" and "VMTraceOff" differ within the compared part and do not
// collide.
const DebugEventOption kDebugEventOptions[] = {
    {"DumpMemory", 6, &DumpMemory},
    {"CrashNow", 8, &CrashNow},
    {"glDebug", 7, &NoEffect},
    {"VMTraceOn", 9, &TraceOn},
    {"VMTraceOff", 10, &TraceOff},
    {"VMBadRefsIgnore", 15, &BadRefsIgnore},
    {"VMBadRefsCrash", 14, &BadRefsCrash},
    {"MultithreadGCOn", 15, &ThreadedGCOn},
    {"MultithreadGCOff", 15, &ThreadedGCOff},
    {"OutputDebugOn", 13, &OutputDebugOn},
    {"OutputDebugOff", 14, &OutputDebugOff},
    {"BreakOnError", 12, &BreakOnError},
    {"ErrorOnWarning", 12, &ErrorOnWarning},
    {"DebugActivation", 15, &DebugActivation},
    {"ResourceCounts", 14, &ResourceCounts},
    {"DumpInstances", 10, &DumpInstances},
    {"GetUsedMem", 10, &GetUsedMem},
};

}  // namespace

void Debug_PrintValue(const RValue* value)
{
    // The builder owns the text and must live until PrintText returns.
    TextBuilder text;
    text.AppendValue(value);
    PrintText(text.Text());
}

BUILTIN_FUNCTION(F_ShowDebugMessage)
{
    if (argc < 1) return;
    // Placeholders are filled only when a string is followed by at least one value. A lone string
    // is printed as it is, and after a first argument that is not a string the others are ignored.
    if (args[0].Kind() == KIND_STRING && argc >= 2) {
        PrintTemplate(KVGetString(args, 0), args + 1, argc - 1);
    } else {
        Debug_PrintValue(&args[0]);
    }
}

BUILTIN_FUNCTION(F_ShowDebugMessageExt)
{
    if (args[0].Kind() != KIND_STRING) {
        VM_Error("show_debug_message_ext :: argument 0 is not a string");
        return;
    }
    if (args[1].Kind() != KIND_ARRAY || args[1].arr == nullptr) {
        VM_Error("show_debug_message_ext :: argument 1 is not an array");
        return;
    }
    const RefArray* values = args[1].arr;
    // The array's elements take the place of the extra arguments of show_debug_message; an empty
    // array fills the template with no values.
    PrintTemplate(KVGetString(args, 0), values->elements, values->length);
}

BUILTIN_FUNCTION(F_ShowDebugOverlay)
{
    DebugOverlayState& overlay = g_DebugOverlayState;
    if (argc > 0 && KVGetBool(args, 0)) {
        overlay.flags |= DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW;
        // Opening also marks both parts as collapsed; an explicit second argument, handled next,
        // can change that.
        overlay.collapsed |= DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW;
    } else {
        // Only the open bit is cleared, so the FPS window's bit keeps its state while the overlay
        // is closed.
        overlay.flags &= ~DEBUG_OVERLAY_OPEN;
    }
    if (IsGiven(argc, args, 1)) {
        if (KVGetBool(args, 1)) {
            overlay.collapsed |= DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_FPS_WINDOW;
        } else {
            // Passing false expands the FPS window alone; the collapsed bit of the overlay itself
            // is left as it is.
            overlay.collapsed &= ~DEBUG_OVERLAY_FPS_WINDOW;
        }
    }
    if (IsGiven(argc, args, 2)) {
        // A scale outside the limits is moved to the nearest one. When the argument is left out
        // the earlier scale stays, and the same goes for the alpha below.
        overlay.scale = std::clamp(KVGetFloat(args, 2), DEBUG_OVERLAY_MIN_SCALE, DEBUG_OVERLAY_MAX_SCALE);
    }
    if (IsGiven(argc, args, 3)) {
        overlay.alpha = std::clamp(KVGetFloat(args, 3), 0.0f, 1.0f);
    }
    // These two are set on each call, unlike scale and alpha: leaving them out turns gamepad
    // navigation back on and accepts any gamepad, whatever an earlier call chose.
    overlay.gamepadNavigation = IsGiven(argc, args, 4) ? KVGetBool(args, 4) : true;
    overlay.navigationGamepad = IsGiven(argc, args, 5) ? KVGetInt32(args, 5) : DEBUG_OVERLAY_ANY_GAMEPAD;
}

BUILTIN_FUNCTION(F_IsDebugOverlayOpen)
{
    Script_ReturnBool(result, (g_DebugOverlayState.flags & DEBUG_OVERLAY_OPEN) != 0);
}

BUILTIN_FUNCTION(F_ShowDebugLog)
{
    if (KVGetBool(args, 0)) {
        g_DebugOverlayState.flags |= DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_LOG_WINDOW;
    } else {
        // Hiding the log also closes the overlay as a whole, since both bits are cleared.
        g_DebugOverlayState.flags &= ~(DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_LOG_WINDOW);
    }
}

BUILTIN_FUNCTION(F_DebugEvent)
{
    // The result struct is made before the name is looked at, so an unknown option still returns
    // an empty struct.
    DebugEventContext context{argc, args, Script_ReturnNewStruct(result)};
    const char* name = argc > 0 ? KVGetString(args, 0) : nullptr;
    // A missing or null name becomes an empty text, which matches no option but can still be
    // passed to strncmp and queued.
    if (name == nullptr) name = "";
    for (const DebugEventOption& option : kDebugEventOptions) {
        // The comparison is case-sensitive and covers only the length listed for the option.
        if (std::strncmp(name, option.name, option.compared) == 0) {
            option.act(context);
            break;
        }
    }
    QueueDebugEvent(name);
}

BUILTIN_FUNCTION(F_GcCollect)
{
    GC_RequestCollection();
}

BUILTIN_FUNCTION(F_GcEnable)
{
    GC_GetState().automatic = KVGetBool(args, 0);
}

BUILTIN_FUNCTION(F_GcIsEnabled)
{
    Script_ReturnReal(result, GC_GetState().automatic ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_GcGetStats)
{
    KVObjectBase* stats = Script_ReturnNewStruct(result);
    const GCPassStats last = GC_GetLastPassStats();
    stats->AddReal("objects_touched", last.touched);
    stats->AddReal("objects_collected", last.collected);
    // One measured time is kept per pass, so traversal_time and collection_time report the same
    // number.
    stats->AddReal("traversal_time", static_cast<double>(last.time));
    stats->AddReal("collection_time", static_cast<double>(last.time));
    stats->AddReal("gc_frame", last.pass);
    stats->AddReal("generation_collected", last.generation);
    stats->AddReal("num_generations", GC_ALL_GENERATIONS + 1);
    // One slot per generation; the size must agree with num_generations above and with the length
    // of the array built below.
    int32_t counts[GC_ALL_GENERATIONS + 1];
    GC_CountObjectsByGeneration(counts);
    double live[GC_ALL_GENERATIONS + 1];
    // The counts are widened to doubles because the script array is built from reals.
    std::copy(counts, counts + GC_ALL_GENERATIONS + 1, live);
    RValue array = RValue_MakeUndefined();
    Script_ReturnRealArray(array, live, GC_ALL_GENERATIONS + 1);
    stats->AddValue("num_objects_in_generation", &array);
    // Releases this function's own hold on the array once it has been added to the struct.
    RValue_Free(&array);
}

BUILTIN_FUNCTION(F_GcTargetFrameTime)
{
    GC_GetState().targetFrameTime = KVGetInt64(args, 0);
}

BUILTIN_FUNCTION(F_GcGetTargetFrameTime)
{
    // The old value of the result is released before the integer is written over it.
    RValue_Free(&result);
    RValue_SetInt64(&result, GC_GetState().targetFrameTime);
}

BUILTIN_FUNCTION(F_GameGetSpeed)
{
    const double fps = GameSpeed_GetFPS(&g_GameSpeed);
    // At 60 frames per second kind 0 returns 60 and any other kind returns 1000000 / 60, about
    // 16666.67 microseconds per frame.
    Script_ReturnReal(result, KVGetInt32(args, 0) == kSpeedFramesPerSecond ? fps : kMicrosecondsPerSecond / fps);
}

BUILTIN_FUNCTION(F_GameSetSpeed)
{
    const double speed = KVGetReal(args, 0);
    const int32_t kind = KVGetInt32(args, 1);
    // A negative speed is refused for either kind before anything is changed.
    if (speed < 0.0) {
        VM_Error("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is handled before the kind is looked at, which keeps it out of the division below; it
    // sets 0 frames per second whatever the kind.
    if (speed == 0.0) {
        GameSpeed_SetFPS(&g_GameSpeed, 0.0);
    } else if (kind == kSpeedFramesPerSecond) {
        GameSpeed_SetFPS(&g_GameSpeed, speed);
    } else if (kind == kSpeedMicrosecondsPerFrame) {
        // A frame time is turned into a rate: 20000 microseconds per frame gives 50 frames per
        // second.
        GameSpeed_SetFPS(&g_GameSpeed, kMicrosecondsPerSecond / speed);
    }
}
