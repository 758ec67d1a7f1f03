// The high-score table and its "hiscore.dat" file: magic, total length, ten entries of padded name and score.
#include "Files/Run/Run_Score.h"

#include "Files/Base/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* HIGHSCORE_FILE = "hiscore.dat";
constexpr const char* HIGHSCORE_DEFAULT_NAME = "<nobody>";
constexpr char HIGHSCORE_MAGIC[4] = {'H', 'I', 'S', 'C'};
// Magic and total length before the entries.
constexpr uint32_t HIGHSCORE_HEADER_BYTES = 8;
// Names are padded to whole words with this byte.
constexpr uint8_t HIGHSCORE_PADDING = 0xF0;

// hasName tells a missing name from an empty string, so Highscore_GetName can answer null for the
// first and "" for the second.
struct HighscoreEntry {
    std::string name;
    bool hasName = false;
    int32_t score = 0;
};

// lastPlace is an index from 0, whereas the name and value getters take places from 1. The changed
// flag controls saving, and loaded controls Highscore_LoadOnce.
struct HighscoreState {
    HighscoreEntry places[HIGHSCORE_PLACES];
    bool changed = false;
    bool loaded = false;
    int32_t lastPlace = -1;
};

HighscoreState g_Highscore;

uint32_t Padding(uint32_t length)
{
    // The outer modulo turns 4 into 0 for lengths that are already whole words: length 5 gives 3,
    // length 8 gives 0.
    return (4 - length % 4) % 4;
}

// The longest start of name that fits the file without splitting a UTF-8 character.
std::string CutName(const char* name)
{
    size_t length = std::strlen(name);
    if (length > HIGHSCORE_NAME_MAX) {
        length = HIGHSCORE_NAME_MAX;
        // name[length] is the first byte to be dropped. While it is a continuation byte the cut
        // lies inside a character, so it moves back. With a two-byte character at offsets 255 and
        // 256, the cut goes from 256 to 255 and the whole character is dropped.
        while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return std::string(name, length);
}

// Writes the low byte first by shifting, so the file is the same whatever the machine's byte
// order. GetWord is its exact counterpart.
void PutWord(std::vector<uint8_t>* bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes->push_back(static_cast<uint8_t>(value >> shift));
    }
}

uint32_t GetWord(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

std::vector<uint8_t> Serialise()
{
    std::vector<uint8_t> bytes(HIGHSCORE_MAGIC, HIGHSCORE_MAGIC + 4);
    // Holds the place of the total length, which is known only after the entries are written and
    // is filled in at the end. A table of ten default names takes 8 + 10 * (4 + 8 + 4) = 168
    // bytes.
    PutWord(&bytes, 0);
    for (const HighscoreEntry& entry : g_Highscore.places) {
        if (!entry.hasName) {
            PutWord(&bytes, 0);
            PutWord(&bytes, 0);
            continue;
        }
        const auto length = static_cast<uint32_t>(entry.name.size());
        PutWord(&bytes, length);
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
        bytes.insert(bytes.end(), Padding(length), HIGHSCORE_PADDING);
        PutWord(&bytes, static_cast<uint32_t>(entry.score));
    }
    const auto total = static_cast<uint32_t>(bytes.size());
    for (int k = 0; k < 4; ++k) {
        bytes[4 + k] = static_cast<uint8_t>(total >> (8 * k));
    }
    return bytes;
}

// Reads the entries of data[0, end) in place order; stops at the first one that does not fit.
void ReadEntries(const uint8_t* data, uint32_t end)
{
    // A 64-bit offset keeps the sums below from wrapping, so the comparisons with end hold for any
    // length in the file.
    uint64_t at = HIGHSCORE_HEADER_BYTES;
    for (HighscoreEntry& entry : g_Highscore.places) {
        if (at + 4 > end) {
            return;
        }
        const uint32_t length = GetWord(data + at);
        at += 4;
        entry.name.clear();
        entry.hasName = false;
        // Tested before the length is used in any offset, which also bounds the name copied below.
        if (length > HIGHSCORE_NAME_MAX) {
            return;
        }
        // With a length word at 8 and a value of 5, the name starts at 12, three padding bytes
        // bring nameEnd to 20, and the score fills 20 to 23. The next entry starts at 24.
        const uint64_t nameEnd = at + length + Padding(length);
        if (nameEnd + 4 > end) {
            return;
        }
        if (length > 0) {
            entry.name.assign(reinterpret_cast<const char*>(data + at), length);
            entry.hasName = true;
        }
        entry.score = static_cast<int32_t>(GetWord(data + nameEnd));
        at = nameEnd + 4;
    }
}

}  // namespace

void Highscore_Init()
{
    Highscore_Clear();
    g_Highscore.loaded = false;
}

void Highscore_Clear()
{
    for (HighscoreEntry& entry : g_Highscore.places) {
        entry.name = HIGHSCORE_DEFAULT_NAME;
        entry.hasName = true;
        entry.score = 0;
    }
}

void Highscore_Load()
{
    uint32_t size = 0;
    auto* data = static_cast<uint8_t*>(LoadSave_ReadSaveFile(HIGHSCORE_FILE, &size));
    // The size test must come first, since the magic and length reads need eight bytes. A stored
    // length above the real size means a truncated file and is rejected, while bytes beyond the
    // stored length are ignored.
    if (data != nullptr && size >= HIGHSCORE_HEADER_BYTES && std::memcmp(data, HIGHSCORE_MAGIC, 4) == 0 &&
        GetWord(data + 4) <= size) {
        ReadEntries(data, GetWord(data + 4));
    }
    if (data != nullptr) {
        MEMORY_FREE(data);
    }
    // Set even when no file was read, so Highscore_LoadOnce does not try again.
    g_Highscore.changed = false;
    g_Highscore.loaded = true;
}

void Highscore_LoadOnce()
{
    if (!g_Highscore.loaded) {
        Highscore_Load();
    }
}

void Highscore_Reset()
{
    Highscore_Clear();
    g_Highscore.loaded = true;
    g_Highscore.changed = true;
}

void Highscore_Add(const char* name, int32_t score)
{
    int32_t place = 0;
    // Equal scores keep their rank: adding 80 to 100, 80, 80, 50 passes three entries and lands at
    // index 3.
    while (place < HIGHSCORE_PLACES && score <= g_Highscore.places[place].score) {
        ++place;
    }
    if (place == HIGHSCORE_PLACES) {
        return;
    }
    // Runs from the bottom up so that each entry is moved before its slot is overwritten; the last
    // entry drops out. The slot at place is left moved-from, so every field of it is assigned
    // below.
    for (int32_t k = HIGHSCORE_PLACES - 1; k > place; --k) {
        g_Highscore.places[k] = std::move(g_Highscore.places[k - 1]);
    }
    HighscoreEntry& entry = g_Highscore.places[place];
    entry.hasName = name != nullptr;
    entry.name = name != nullptr ? CutName(name) : std::string();
    entry.score = score;
    g_Highscore.lastPlace = place;
    g_Highscore.changed = true;
}

const char* Highscore_GetName(int32_t place)
{
    if (place < 1 || place > HIGHSCORE_PLACES) {
        return nullptr;
    }
    // The returned pointer refers to the table's own string and must not be kept across a call
    // that changes the table.
    const HighscoreEntry& entry = g_Highscore.places[place - 1];
    return entry.hasName ? entry.name.c_str() : nullptr;
}

int32_t Highscore_GetValue(int32_t place)
{
    return place >= 1 && place <= HIGHSCORE_PLACES ? g_Highscore.places[place - 1].score : 0;
}

int32_t Highscore_GetLastPlace()
{
    return g_Highscore.lastPlace;
}

bool Highscore_Changed()
{
    return g_Highscore.changed;
}

void Highscore_Save()
{
    if (!g_Highscore.changed) {
        return;
    }
    const std::vector<uint8_t> bytes = Serialise();
    // The table stays changed when the write fails, so a later save can still keep the scores.
    if (LoadSave_WriteSaveFile(HIGHSCORE_FILE, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        g_Highscore.changed = false;
    }
}
