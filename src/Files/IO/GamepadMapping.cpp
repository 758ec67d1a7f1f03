// The gamepad mapping database: line parsing, writing back, the three sources and the GUID lookup.
#include "Files/IO/GamepadMapping.h"

#include "Files/Base/LoadSave.h"
#include "Files/IO/GamepadMappingRows.h"
#include "Files/Platform/PlatformInfo.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Keeps a linked list of mapping records and converts them between text lines and a table with one
// entry per key. GamepadMapping_ParseLine cuts a line at its commas and passes each key:value
// field to ParseField and on to ParseValue; the finished record goes to the front of g_Head.
// GamepadMapping_Find walks from the front, so the order of loading decides which record wins for
// a GUID. A key's position here is its entry index and must agree with the GAMEPAD_KEY_ values:
// "leftx" is 16, "+leftx" 17 and "-leftx" 18.
constexpr const char* kKeys[GAMEPAD_MAPPING_KEYS] = {
    "a",         "b",          "x",        "y",        "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide",   "start",    "leftstick", "rightstick",  "dpup",          "dpdown",
    "dpleft",    "dpright",    "leftx",    "+leftx",   "-leftx",       "lefty",         "+lefty",
    "-lefty",    "rightx",     "+rightx",  "-rightx",  "righty",       "+righty",       "-righty",
    "back",      "misc1",      "misc2",    "misc3",    "misc4",        "paddle1",       "paddle2",
    "paddle3",   "paddle4",    "touchpad", "misc5",    "misc6",
};
// A mapping number longer than this is refused: raw indices and hat masks are small, and a longer
// one would overflow the conversion.
constexpr int kMaxMappingDigits = 4;
constexpr const char* kDatabaseFile = "gamecontrollerdb.txt";
constexpr const char* kConfigVariable = "SDL_GAMECONTROLLERCONFIG";

GamepadMapping* g_Head = nullptr;
bool g_SourcesRead = false;

// The index of -1 fails the range checks of readers that test the index, besides the kind saying
// unmapped.
const GamepadMappingEntry kUnmapped = {GAMEPAD_MAP_UNMAPPED, -1, -1, 0};

// Reads the decimal digits at *cursor (none gives 0); false when there are more than the bound.
bool ReadNumber(const char** cursor, int32_t* value)
{
    int digits = 0;
    int32_t number = 0;
    const char* p = *cursor;
    while (*p >= '0' && *p <= '9') {
        // The count is tested before the digit is used, so number stays at 9999 or below; on
        // refusal neither the cursor nor the value is written.
        if (++digits > kMaxMappingDigits) {
            return false;
        }
        number = number * 10 + (*p - '0');
        ++p;
    }
    *cursor = p;
    *value = number;
    return true;
}

int32_t PlatformOfName(const char* value)
{
    if (strcasecmp(value, "mac os x") == 0) return GAMEPAD_PLATFORM_MACOS;
    if (strcasecmp(value, "linux") == 0) return GAMEPAD_PLATFORM_LINUX;
    if (strcasecmp(value, "android") == 0) return GAMEPAD_PLATFORM_ANDROID;
    // Any other text, "Windows" included, ends up here.
    return GAMEPAD_PLATFORM_WINDOWS;
}

const char* PlatformName(int32_t platform)
{
    switch (platform) {
        case GAMEPAD_PLATFORM_MACOS: return "Mac OS X";
        case GAMEPAD_PLATFORM_ANDROID: return "android";
        case GAMEPAD_PLATFORM_LINUX: return "linux";
        default: return "Windows";
    }
}

void ReportBadValue(const char* value)
{
    ReleaseConsole->Output("Unable to parse gamepad mapping value - %s", value);
}

// Fills one entry from a value such as "+a2~", "b3" or "h0.4".
void ParseValue(GamepadMappingEntry& entry, const char* value)
{
    const char* p = value;
    int32_t flags = 0;
    if (*p == '+' || *p == '-') {
        flags = *p == '+' ? GAMEPAD_MAP_POSITIVE : GAMEPAD_MAP_NEGATIVE;
        ++p;
    }
    const char letter = *p;
    // An unknown letter leaves the entry as it was, so an earlier field for the same key survives;
    // a bad number further down resets the entry instead.
    if (letter != 'a' && letter != 'b' && letter != 'h') {
        ReportBadValue(value);
        return;
    }
    ++p;
    int32_t index = 0;
    int32_t mask = 0;
    bool ok = ReadNumber(&p, &index);
    // "h0.4" gives index 0 and mask 4. Without the dot the mask stays 0, which matches no hat
    // position.
    if (ok && letter == 'h' && *p == '.') {
        ++p;
        ok = ReadNumber(&p, &mask);
    }
    if (!ok) {
        ReportBadValue(value);
        entry = kUnmapped;
        return;
    }
    entry.flags = flags;
    entry.hatMask = -1;
    entry.index = index;
    if (letter == 'a') {
        entry.kind = GAMEPAD_MAP_AXIS;
        // The inversion is added to the sign flag: "+a2~" becomes axis 2 with flags 1 + 4 = 5. A
        // tilde after a button or hat is ignored.
        if (*p == '~') entry.flags |= GAMEPAD_MAP_INVERTED;
    } else if (letter == 'b') {
        entry.kind = GAMEPAD_MAP_BUTTON;
    } else {
        entry.kind = GAMEPAD_MAP_HAT;
        entry.hatMask = mask;
    }
}

void ParseField(GamepadMapping* record, char* key, const char* value)
{
    // The platform is not in the key table, so it must be caught before the lookup; it replaces
    // the default set by the constructor.
    if (strcasecmp(key, "platform") == 0) {
        record->platform = PlatformOfName(value);
        return;
    }
    const int32_t index = GamepadMapping_KeyIndex(key);
    // Unknown keys and empty values are passed over without a report, so the rest of the line
    // still loads.
    if (*value == '\0' || index < 0) {
        return;
    }
    ParseValue(record->entries[index], value);
}

// Parses a line or reports it; adds the record to the database. 1 when added.
int32_t AddLine(const char* line)
{
    GamepadMapping* record = GamepadMapping_ParseLine(line);
    if (record == nullptr) {
        ErrorConsole->Output("Unable to parse mapping string - %s\n", line);
        return 0;
    }
    GamepadMapping_AddToDatabase(record);
    return 1;
}

void MarkUsed(const GamepadMapping* record, int32_t kind, uint8_t* used, int32_t size)
{
    // Clearing first means the result describes this record alone, whatever the buffer held; it
    // must have room for size bytes.
    std::memset(used, 0, static_cast<size_t>(size));
    for (const GamepadMappingEntry& entry : record->entries) {
        if (entry.kind == kind && entry.index >= 0 && entry.index < size) {
            used[entry.index] = 1;
        }
    }
}

}  // namespace

// A record starts out on the running platform, so a line without a platform field can still be
// matched by GamepadMapping_Find. Its entries start unmapped because a line usually names only
// some of the keys.
GamepadMapping::GamepadMapping(const char* guidText, const char* nameText)
    : guid(guidText), name(nameText), platform(Platform_GetOSType())
{
    for (GamepadMappingEntry& entry : entries) {
        entry = kUnmapped;
    }
}

const char* GamepadMapping_KeyName(int32_t index)
{
    SUPPORT_ASSERT(index >= 0 && index < GAMEPAD_MAPPING_KEYS);
    return kKeys[index];
}

// The sign is part of the key text, so "+leftx" gives 17 while "leftx" gives 16.
int32_t GamepadMapping_KeyIndex(const char* key)
{
    for (int32_t i = 0; i < GAMEPAD_MAPPING_KEYS; ++i) {
        if (strcasecmp(key, kKeys[i]) == 0) {
            return i;
        }
    }
    return -1;
}

GamepadMapping* GamepadMapping_ParseLine(const char* line)
{
    if (line == nullptr) return nullptr;
    // The fields are cut in place by writing terminators, hence a private copy of the line.
    std::string copy(line);
    const size_t first = copy.find(',');
    // With no first comma, second becomes npos as well, so one test covers both cases.
    const size_t second = first == std::string::npos ? first : copy.find(',', first + 1);
    if (second == std::string::npos) {
        return nullptr;
    }
    // Overwriting the commas turns the GUID and the name into C strings inside the copy; the
    // string's size is unchanged, so the loop below still sees the whole line.
    copy[first] = '\0';
    copy[second] = '\0';
    auto* record = new GamepadMapping(copy.c_str(), copy.c_str() + first + 1);
    size_t start = second + 1;
    // A line ending in a comma leaves start equal to the size. For "g,n,a:b0," that is 9, where
    // the field is empty, has no colon and ends the loop.
    while (start <= copy.size()) {
        size_t end = copy.find(',', start);
        if (end == std::string::npos) end = copy.size();
        if (end < copy.size()) copy[end] = '\0';
        char* field = copy.data() + start;
        char* colon = std::strchr(field, ':');
        // A field without a colon stops the parsing: the fields before it are kept, those after it
        // are dropped, and the record is still returned.
        if (colon == nullptr) {
            break;
        }
        *colon = '\0';
        ParseField(record, field, colon + 1);
        start = end + 1;
    }
    return record;
}

int32_t GamepadMapping_ParseText(const char* buffer, int32_t length)
{
    if (buffer == nullptr || length < 0) return 0;
    std::string text(buffer, static_cast<size_t>(length));
    // The added newline gives the last line an end to find, so end is never npos below.
    text += '\n';
    int32_t added = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end - start);
        // A run of line-end characters is skipped as one, so CR LF pairs and blank lines add
        // nothing. Only text that begins with a line end yields an empty line, which the next test
        // drops.
        start = text.find_first_not_of("\r\n", end);
        if (!line.empty() && line[0] != '#') {
            added += AddLine(line.c_str());
        }
        if (start == std::string::npos) break;
    }
    return added;
}

int32_t GamepadMapping_AddList(const char* const* lines)
{
    int32_t added = 0;
    for (; lines != nullptr && *lines != nullptr; ++lines) {
        added += AddLine(*lines);
    }
    return added;
}

int32_t GamepadMapping_LoadFile(const char* fileName)
{
    uint32_t size = 0;
    void* block = nullptr;
    // A file in the save area hides the one in the bundle, even if reading it then gives no block.
    if (LoadSave_SaveFileExists(fileName)) {
        block = LoadSave_ReadSaveFile(fileName, &size);
    } else if (LoadSave_BundleFileExists(fileName)) {
        block = LoadSave_ReadBundleFile(fileName, &size);
    }
    if (block == nullptr) return 0;
    const int32_t added = GamepadMapping_ParseText(static_cast<const char*>(block), static_cast<int32_t>(size));
    MemoryManager::Free(block);
    return added;
}

void GamepadMapping_AddToDatabase(GamepadMapping* record)
{
    // Adding a record twice would tie the list into a loop and have it freed twice.
    SUPPORT_ASSERT(record != nullptr && record->inDatabase == 0);
    record->inDatabase = 1;
    record->next = g_Head;
    g_Head = record;
}

std::string GamepadMapping_GuidText(const uint8_t guid[GAMEPAD_GUID_BYTES])
{
    char text[GAMEPAD_GUID_BYTES * 2 + 1];
    for (int32_t i = 0; i < GAMEPAD_GUID_BYTES; ++i) {
        // Each call writes two digits and a terminator that the next call overwrites; the last one
        // ends the text at position 32.
        std::snprintf(text + 2 * i, 3, "%02x", guid[i]);
    }
    return text;
}

GamepadMapping* GamepadMapping_Find(const uint8_t guid[GAMEPAD_GUID_BYTES])
{
    const std::string text = GamepadMapping_GuidText(guid);
    const int32_t platform = Platform_GetOSType();
    for (GamepadMapping* record = g_Head; record != nullptr; record = record->next) {
        // Case is ignored because the generated text is lower case while a line may spell its GUID
        // in capitals. The first hit is the newest record.
        if (record->platform == platform && strcasecmp(record->guid.c_str(), text.c_str()) == 0) {
            return record;
        }
    }
    return nullptr;
}

std::string GamepadMapping_ToString(const GamepadMapping* record)
{
    std::string out;
    out.append(record->guid).append(",").append(record->name).append(",platform:");
    out.append(PlatformName(record->platform)).append(",");
    // Fields come out in key-table order, not in the order they were read, and a hat's mask is
    // written even when it is 0.
    for (int32_t i = 0; i < GAMEPAD_MAPPING_KEYS; ++i) {
        const GamepadMappingEntry& entry = record->entries[i];
        if (entry.kind == GAMEPAD_MAP_UNMAPPED) continue;
        out += kKeys[i];
        out += ':';
        if (entry.flags & GAMEPAD_MAP_POSITIVE) out += '+';
        else if (entry.flags & GAMEPAD_MAP_NEGATIVE) out += '-';
        if (entry.kind == GAMEPAD_MAP_AXIS) {
            out.append("a").append(std::to_string(entry.index));
            if (entry.flags & GAMEPAD_MAP_INVERTED) out += '~';
        } else if (entry.kind == GAMEPAD_MAP_BUTTON) {
            out.append("b").append(std::to_string(entry.index));
        } else {
            out.append("h").append(std::to_string(entry.index)).append(".").append(std::to_string(entry.hatMask));
        }
        out += ',';
    }
    return out;
}

void GamepadMapping_MarkUsedAxes(const GamepadMapping* record, uint8_t* used, int32_t size)
{
    MarkUsed(record, GAMEPAD_MAP_AXIS, used, size);
}

void GamepadMapping_MarkUsedButtons(const GamepadMapping* record, uint8_t* used, int32_t size)
{
    MarkUsed(record, GAMEPAD_MAP_BUTTON, used, size);
}

GamepadMapping* GamepadMapping_Head()
{
    return g_Head;
}

void GamepadMapping_LoadSources()
{
    GamepadMapping_AddList(GamepadMapping_BuiltinRows());
    GamepadMapping_LoadFile(kDatabaseFile);
    char* config = Support_GetEnv(kConfigVariable);
    if (config != nullptr) {
        // The variable is taken as a single line, and one that fails to parse is skipped without
        // the report AddLine would give. Being added last, its record is found before those of the
        // other sources.
        GamepadMapping* record = GamepadMapping_ParseLine(config);
        if (record != nullptr) GamepadMapping_AddToDatabase(record);
        MemoryManager::Free(config);
    }
}

void GamepadMapping_LoadSourcesOnce()
{
    if (g_SourcesRead) return;
    g_SourcesRead = true;
    GamepadMapping_LoadSources();
}

void GamepadMapping_FreeAll()
{
    while (g_Head != nullptr) {
        // The link is read before the record holding it is deleted. Pointers obtained from
        // GamepadMapping_Find are invalid afterwards.
        GamepadMapping* next = g_Head->next;
        delete g_Head;
        g_Head = next;
    }
}
