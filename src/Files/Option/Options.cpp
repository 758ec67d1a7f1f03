// The game's options: OPTN bits and constants, the options INI before graphics, and the game-file dialog.
#include "Files/Option/Options.h"

#include "Files/Base/IniFile.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"
#include "Files/Support/Support_Time.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <windows.h>
#include <commdlg.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// OPTN layout.
constexpr uint32_t OPTN_VERSION = 2;
constexpr uint64_t OPTN_BITS_AT = 0x08;
constexpr uint64_t OPTN_COLOUR_AT = 0x14;
constexpr uint64_t OPTN_COUNT_AT = 0x3C;
constexpr uint64_t OPTN_CONSTANTS_AT = 0x40;
// Two 4-byte references for each constant: the name, then the value.
constexpr uint64_t OPTN_CONSTANT_SIZE = 8;
// Window colour and draw colours before any game.
constexpr uint32_t DEFAULT_WINDOW_COLOUR = 0xFFFFFF;
constexpr uint32_t DEFAULT_DRAW_COLOUR = 0xFF000000;
constexpr uint32_t DEFAULT_DEFAULT_DRAW_COLOUR = 0xFFFFFFFF;
// Open-file dialog buffers, in characters.
constexpr DWORD PICK_FILE_CHARACTERS = 2048;
constexpr DWORD PICK_TITLE_CHARACTERS = 256;

// Option bits with a meaning to the runner.
enum OptionBit : int {
    BIT_FULLSCREEN = 0,
    BIT_SHOW_CURSOR = 4,
    BIT_ALT_ENTER = 9,
    BIT_FREEZE = 15,
    BIT_ALL_FATAL = 21,
    BIT_WHOLE_PIXEL = 27,
    BIT_SANDBOX_OFF = 28,
    BIT_ARRAY_COW = 29,
    BIT_JSON_LAX = 30,
    BIT_NUMBERS_LAX = 31,
    BIT_METHOD_OTHER = 32,
    BIT_AUDIO_LOG_ONLY = 33,
    BIT_DEPRECATED = 34,
    BIT_PIXEL_OFFSETS = 35,
};
// The bit for each element of storedFlags, by position: storedFlags[3] holds bit 20. The loop in
// ApplyBits counts on exactly five.
constexpr int STORED_BITS[5] = {1, 3, 5, 20, 22};

// The name and value vectors back the raw pointers in options, so they must live and change
// together with it.
struct OptionState {
    GameOptions options;
    std::vector<const char*> names;
    std::vector<const char*> values;
    PickGameFileHook pickHook;
};

// Fields not named here are zero or false from the empty initialiser. Option_Reset goes back to
// these values as well.
constexpr GameOptions MakeDefaults()
{
    GameOptions o{};
    o.windowColour = DEFAULT_WINDOW_COLOUR;
    o.showCursor = true;
    o.altEnterSwitchesFullscreen = true;
    o.strictJson = true;
    o.audioErrorsRaise = true;
    o.deprecatedAllowed = true;
    o.primitiveOffsetX = 1.0f;
    o.primitiveOffsetY = 1.0f;
    o.drawColour = DEFAULT_DRAW_COLOUR;
    o.defaultDrawColour = DEFAULT_DEFAULT_DRAW_COLOUR;
    o.singleVertexBuffer = true;
    return o;
}

OptionState s_state{MakeDefaults(), {}, {}, nullptr};
// Kept outside the option state, so Option_Reset leaves the listener in place.
OptionsLoadedListener g_LoadedListener = nullptr;

bool Bit(uint64_t bits, int bit)
{
    return ((bits >> bit) & 1) != 0;
}

// Reads a leading decimal number: "12abc" gives 12, and null or text without digits gives 0.
// Values beyond 32 bits are held at the limits, so "3000000000" gives 2147483647.
int32_t Decimal(const char* text)
{
    const long long value = std::strtoll(text != nullptr ? text : "", nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

void ApplyBits(uint64_t bits)
{
    GameOptions& o = s_state.options;
    const CommandLineSettings& command = CommandLine_Get();
    // A command line that asks for a window wins over the game's fullscreen bit.
    o.fullscreen = Bit(bits, BIT_FULLSCREEN) && !command.inAWindow;
    for (int i = 0; i < 5; ++i) {
        o.storedFlags[i] = Bit(bits, STORED_BITS[i]);
    }
    o.showCursor = Bit(bits, BIT_SHOW_CURSOR);
    o.altEnterSwitchesFullscreen = Bit(bits, BIT_ALT_ENTER);
    o.freezeWhenInactive = Bit(bits, BIT_FREEZE);
    Error_SetAllFatal(Bit(bits, BIT_ALL_FATAL));
    o.wholePixelBoxes = Bit(bits, BIT_WHOLE_PIXEL);
    // The collision code's global must follow the option. Option_Init and Option_Reset set the two
    // together for the same reason.
    g_bIntegerCollision = o.wholePixelBoxes;
    o.sandboxOff = Bit(bits, BIT_SANDBOX_OFF) && !command.headless && !command.wallpaper;
    // The lax bits are inverted: a clear bit means strict. The number and method options below
    // work the same way, while the array bit is passed as it is.
    o.strictJson = !Bit(bits, BIT_JSON_LAX);
    Script_SetCompatibilityOptions(Bit(bits, BIT_ARRAY_COW), !Bit(bits, BIT_NUMBERS_LAX), !Bit(bits, BIT_METHOD_OTHER));
    o.audioErrorsRaise = !Bit(bits, BIT_AUDIO_LOG_ONLY);
    o.deprecatedAllowed = Bit(bits, BIT_DEPRECATED);
    // A set bit leaves the offsets as they are, normally 1.0 from the defaults; only a clear bit
    // writes them.
    if (!Bit(bits, BIT_PIXEL_OFFSETS)) {
        o.primitiveOffsetX = 0.0f;
        o.primitiveOffsetY = 0.0f;
    }
}

// On a match, hands out a pointer into the live options, so the caller's write takes effect
// directly. Without a match the caller's pointer is not touched.
bool IsVersionConstant(const char* name, int32_t** field)
{
    GameOptions& o = s_state.options;
    struct Row {
        const char* name;
        int32_t* field;
    } rows[] = {{"@@VersionMajor", &o.versionMajor}, {"@@VersionMinor", &o.versionMinor},
                {"@@VersionBuild", &o.versionBuild}, {"@@VersionRevision", &o.versionRevision}};
    for (const Row& row : rows) {
        if (std::strcmp(name, row.name) == 0) {
            *field = row.field;
            return true;
        }
    }
    return false;
}

bool IsRunnerConstant(const char* name)
{
    return std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0;
}

void ApplyRunnerConstant(const char* name, const char* value)
{
    // The caller has already checked the name with IsRunnerConstant, so what is not the sleep
    // margin here is the draw colour. A third name would need a branch in both functions.
    if (std::strcmp(name, "@@SleepMargin") == 0) {
        // Below 0 gives 0, as the options INI does.
        const int32_t margin = Decimal(value);
        g_SleepMargin = margin < 0 ? 0 : margin;
    } else {
        // Base 0 lets the text choose its notation: "0xFF000000" and "4278190080" give the same
        // colour, while a leading 0 means octal. Null reads as 0.
        const auto colour = static_cast<uint32_t>(std::strtoul(value != nullptr ? value : "", nullptr, 0));
        s_state.options.drawColour = colour;
        s_state.options.defaultDrawColour = colour;
    }
}

// Reads constant k's name and value (an absent name reads as the empty text).
void ReadConstant(DataReader& chunk, uint32_t k, const char** name, const char** value)
{
    // Constant 2 lies at 0x40 + 8 * 2 = 0x50, with its value reference at 0x54.
    const uint64_t at = OPTN_CONSTANTS_AT + OPTN_CONSTANT_SIZE * k;
    *name = chunk.Name(chunk.U32(at, "a constant"), "a constant's name");
    *value = chunk.Name(chunk.U32(at + 4, "a constant"), "a constant's value");
    // The name is later passed to strcmp, which cannot take null. The value may stay null; the
    // functions that parse it check for that.
    if (*name == nullptr) {
        *name = "";
    }
}

// Resizes both vectors to null entries and takes their data pointers anew, because assign can move
// the storage. Resizing the vectors elsewhere would leave the options pointing at old memory.
void SizeConstantArrays(uint32_t count)
{
    s_state.names.assign(count, nullptr);
    s_state.values.assign(count, nullptr);
    s_state.options.constantCount = static_cast<int32_t>(count);
    s_state.options.constantNames = s_state.names.data();
    s_state.options.constantValues = s_state.values.data();
}

// A bare file name: no folder, drive or parent parts, so that native code is taken from the bundle only.
bool IsBareFileName(const char* name)
{
    // "init.dll" passes; "sub/init.dll", "..\\init.dll" and "C:init.dll" contain a separator or
    // colon and fail, as do null and the empty name.
    return name != nullptr && *name != 0 && std::strpbrk(name, "/\\:") == nullptr && std::strcmp(name, "..") != 0 &&
           std::strcmp(name, ".") != 0;
}

void ApplyIniNumbers(const IniFile* ini)
{
    const CommandLineSettings& command = CommandLine_Get();
    const char* method = ini->GetValueText("Windows", "VertexBufferMethod");
    if (method != nullptr && !command.vertexBufferMethodGiven) {
        const int32_t value = Decimal(method);
        // 0 selects the single vertex buffer, 2 none, and 1 clears both flags. Other numbers are
        // ignored, and the earlier setting stays.
        if (value >= 0 && value <= 2) {
            CommandLine_SetVertexBufferMethod(value);
            s_state.options.singleVertexBuffer = value == 0;
            s_state.options.noVertexBuffer = value == 2;
        }
    }
    const char* sync = ini->GetValueText("Windows", "AlternateSyncMethod");
    // The INI is consulted only while the command line has not switched the method on, so it
    // cannot switch it off again.
    if (sync != nullptr && !command.alternateSync) {
        CommandLine_SetAlternateSync(Decimal(sync) != 0);
    }
    const char* margin = ini->GetValueText("Windows", "SleepMargin");
    if (margin != nullptr && !command.sleepMarginGiven) {
        const int32_t value = Decimal(margin);
        g_SleepMargin = value < 0 ? 0 : value;
    }
}

}  // namespace

const GameOptions& Option_Get()
{
    return s_state.options;
}

void Option_Reset()
{
    // The pick hook is installed by the program and not by a game, so it is carried over the
    // reset.
    const PickGameFileHook hook = s_state.pickHook;
    s_state = OptionState{MakeDefaults(), {}, {}, hook};
    g_bIntegerCollision = false;
}

void Option_Init()
{
    // Sets the listed fields one by one and leaves the rest, such as the version numbers and draw
    // colours, as they were; Option_Reset is the full return to the defaults.
    GameOptions& o = s_state.options;
    o.fullscreen = false;
    SizeConstantArrays(0);
    for (bool& flag : o.storedFlags) {
        flag = false;
    }
    o.showCursor = true;
    o.windowColour = DEFAULT_WINDOW_COLOUR;
    o.freezeWhenInactive = false;
    o.altEnterSwitchesFullscreen = true;
    // A game whose options chunk has the old layout collides in the float mode.
    o.wholePixelBoxes = false;
    g_bIntegerCollision = false;
    Error_SetDialogsEnabled(true);
    Error_SetAllFatal(false);
}

bool Option_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("OPTN", payload, length);
    // The old layout starts with its first option, not a negative mark: nothing of it is kept.
    if (length < sizeof(uint32_t) || static_cast<int32_t>(chunk.U32(0, "the mark")) >= 0) {
        // Keeps the present count but makes the name and value entries null.
        SizeConstantArrays(static_cast<uint32_t>(s_state.options.constantCount));
        return true;
    }
    if (chunk.U32(4, "the version") != OPTN_VERSION) {
        return false;
    }
    const uint32_t count = chunk.U32(OPTN_COUNT_AT, "the constant count");
    // Confirms that the whole constant table fits in the payload before the count sizes a vector,
    // so a damaged count fails here and not in a huge allocation.
    chunk.Records(OPTN_CONSTANTS_AT, count, OPTN_CONSTANT_SIZE, "the constants");
    if (!chunk.Ok()) {
        return false;
    }
    std::vector<std::pair<const char*, const char*>> constants(count);
    // The constants are read completely before an option is changed, so an unreadable name or
    // value leaves the earlier options untouched.
    for (uint32_t k = 0; k < count && chunk.Ok(); ++k) {
        ReadConstant(chunk, k, &constants[k].first, &constants[k].second);
    }
    if (!chunk.Ok()) {
        return false;
    }
    ApplyBits(chunk.Copy<uint64_t>(OPTN_BITS_AT, "the option bits"));
    s_state.options.windowColour = chunk.U32(OPTN_COLOUR_AT, "the window colour");
    uint32_t kept = 0;
    for (const auto& [name, value] : constants) {
        if (IsRunnerConstant(name)) {
            ApplyRunnerConstant(name, value);
        } else {
            ++kept;
        }
    }
    // Sizing comes before the second pass, because that pass writes entries by index. It also
    // discards the entries of an earlier load.
    SizeConstantArrays(kept);
    uint32_t next = 0;
    for (const auto& [name, value] : constants) {
        int32_t* field = nullptr;
        if (IsRunnerConstant(name)) {
            continue;
        }
        if (IsVersionConstant(name, &field)) {
            *field = Decimal(value);
            continue;
        }
        // The index moves on only for names stored here, so they keep the order of the chunk
        // without gaps for the runner and version constants.
        s_state.names[next] = name;
        s_state.values[next] = value;
        ++next;
    }
    const GameOptions& o = s_state.options;
    // Called last, so the listener gets the final draw colour, including one set by a constant.
    // The old layout returns earlier and does not notify it.
    if (g_LoadedListener != nullptr) {
        g_LoadedListener(o.drawColour, o.primitiveOffsetX, o.primitiveOffsetY);
    }
    return true;
}

void Option_SetLoadedListener(OptionsLoadedListener listener)
{
    // There is one listener: a new one replaces the old, and null turns the notice off.
    g_LoadedListener = listener;
}

OptionsLoadedListener Option_GetLoadedListener()
{
    return g_LoadedListener;
}

void Option_PreGraphicsInit(const IniFile* ini)
{
    if (ini == nullptr) {
        return;
    }
    for (const IniSection* section = ini->FirstSection(); section != nullptr; section = ini->NextSection(section)) {
        const char* file = IniFile::GetSectionValue(section, "PreGraphicsInitFile");
        if (file == nullptr) {
            continue;
        }
        // A rejected name skips just this section; later sections and the number settings are
        // still handled.
        if (!IsBareFileName(file)) {
            ErrorConsole->Output("PreGraphicsInitFile %s is not a plain file name in the game's folder\n", file);
            continue;
        }
        const char* argument = IniFile::GetSectionValue(section, "PreGraphicsInitArg");
        Extension_CallInitFunction(file, "PreGraphicsInitialisation", argument != nullptr ? argument : "");
    }
    // The number settings come after the init functions of all sections have been called.
    ApplyIniNumbers(ini);
}

PickGameFileHook Option_SetPickGameFileHook(PickGameFileHook hook)
{
    // Returning the earlier hook lets a caller put it back when done.
    const PickGameFileHook previous = s_state.pickHook;
    s_state.pickHook = hook;
    return previous;
}

// Returns a new UTF-8 string from MEMORY_ALLOC that the caller must free, or null when nothing was
// chosen. With a hook set, no dialog opens.
char* Runner_PickGameFile()
{
    std::string chosen;
    if (s_state.pickHook != nullptr) {
        const char* answer = s_state.pickHook();
        if (answer == nullptr) {
            return nullptr;
        }
        chosen = answer;
    } else {
        // Zero-filled because the dialog reads this buffer for its initial file name; an empty
        // text means none.
        std::vector<wchar_t> file(PICK_FILE_CHARACTERS, 0);
        std::vector<wchar_t> title(PICK_TITLE_CHARACTERS, 0);
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        // The filter list must end with two zero characters: the literal writes one and the
        // compiler adds the other.
        dialog.lpstrFilter = L"All Files (*.*)\0*.*\0";
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = file.data();
        dialog.nMaxFile = PICK_FILE_CHARACTERS;
        dialog.lpstrFileTitle = title.data();
        dialog.nMaxFileTitle = PICK_TITLE_CHARACTERS;
        dialog.Flags = OFN_FILEMUSTEXIST;
        // Returns zero when the user cancels and also when the dialog fails, for example because
        // the path does not fit the buffer; both count as no choice.
        if (!GetOpenFileNameW(&dialog)) {
            return nullptr;
        }
        chosen = WideText_ToUTF8(file.data());
    }
    // The extra byte holds the terminating zero, which the copy below takes over from c_str().
    auto* copy = static_cast<char*>(MEMORY_ALLOC(chosen.size() + 1));
    std::memcpy(copy, chosen.c_str(), chosen.size() + 1);
    return copy;
}
