// The sound chunks' loaders: SOND entries become sound assets, AGRP entries groups, AUDO entries sound data.
#include "Files/Sound/AudioAssetChunks.h"

#include "Files/Base/LoadSave.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/GameData.h"
#include "KVAL/src/KVAL.h"

namespace {

// Bytes of a SOND entry that the runner reads.
constexpr uint64_t kSoundEntryBytes = 40;
// Bytes of an AGRP entry: the two text references.
constexpr uint64_t kGroupEntryBytes = 8;
// The kind of a sound streamed from its own file: the only kind whose file name is read.
constexpr int32_t kStreamedKind = 100;
// The placeholder kind an empty entry registers as.
constexpr int32_t kPlaceholderKind = 104;
// The path buffer a streamed sound's file name is resolved into.
constexpr uint32_t kStreamPathBytes = 1024;

// What an empty (or unreadable) SOND entry registers: it keeps its place in the asset table.
SoundDescription Placeholder()
{
    SoundDescription description;
    description.Name = "unused";
    description.FileName = nullptr;
    description.Type = kPlaceholderKind;
    description.Gain = 1.0f;
    description.GroupId = -1;
    description.IndexInGroup = -1;
    description.Duration = -1.0;
    return description;
}

// Reads SOND entry k at the image offset; false (the reader has said why) when it does not lie inside.
bool ReadSoundEntry(uint32_t offset, int64_t k, char (&path)[kStreamPathBytes], SoundDescription* description)
{
    DataReader reader("SOND");
    reader.SetRecord("sound", k);
    if (reader.Bytes(offset, kSoundEntryBytes, "the sound entry") == nullptr) {
        return false;
    }
    description->Name = reader.Name(reader.U32(offset, "the name"), "the name");
    description->Type = reader.I32(offset + 4, "the kind");
    description->FileName = nullptr;
    if (description->Type == kStreamedKind) {
        const char* file = reader.Name(reader.U32(offset + 12, "the file name"), "the file name");
        path[0] = '\0';
        if (reader.Ok() && file != nullptr) {
            LoadSave_GetBundleFileName(path, kStreamPathBytes, file);
        }
        description->FileName = path;
    }
    description->Gain = reader.F32(offset + 20, "the volume");
    description->GroupId = reader.I32(offset + 28, "the audio group");
    description->IndexInGroup = reader.I32(offset + 32, "the data index");
    description->Duration = reader.F32(offset + 36, "the length");
    return reader.Ok();
}

}  // namespace

bool SOND_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    if (g_AudioDisabled) {
        return true;
    }
    DataReader chunk("SOND", payload, length);
    const DataWords entries = chunk.List(0, "the sound list");
    if (!chunk.Ok()) {
        return false;
    }
    for (uint32_t k = 0; k < entries.count; ++k) {
        char path[kStreamPathBytes] = {};
        SoundDescription description = Placeholder();
        if (entries[k] != 0 && !ReadSoundEntry(entries[k], k, path, &description)) {
            description = Placeholder();
        }
        int32_t slot = -1;
        Audio_CheckResult(KVAL_SoundAdd(&description, &slot));
    }
    return true;
}

bool AGRP_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    if (g_AudioDisabled) {
        return true;
    }
    DataReader chunk("AGRP", payload, length);
    const DataWords entries = chunk.List(0, "the group list");
    if (!chunk.Ok()) {
        return false;
    }
    for (uint32_t k = 0; k < entries.count; ++k) {
        const char* name = "unused";
        const char* file = "unused.dat";
        if (entries[k] != 0) {
            DataReader reader("AGRP");
            reader.SetRecord("group", k);
            reader.Bytes(entries[k], kGroupEntryBytes, "the group entry");
            const char* readName = reader.Name(reader.U32(entries[k], "the name"), "the name");
            const char* readFile = reader.Name(reader.U32(entries[k] + 4, "the file name"), "the file name");
            if (reader.Ok()) {
                name = readName;
                file = readFile;
            }
        }
        int32_t id = -1;
        Audio_CheckResult(KVAL_GroupCreate(name, file, &id));
    }
    return true;
}

void AudioAssets_Free()
{
    if (!g_AudioDisabled) {
        Audio_CheckResult(KVAL_SoundAssetsFree());
    }
}

bool AUDO_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image)
{
    if (g_AudioDisabled) {
        return true;
    }
    return AUDO_Load(payload, length, image, GameData_GetSize(), 0);
}

bool AUDO_Load(const uint8_t* body, uint64_t length, const uint8_t* file, uint64_t fileSize, int32_t group)
{
    DataReader table("AUDO", body, length);
    const DataWords entries = table.List(0, "the sound file list");
    if (!table.Ok()) {
        return false;
    }
    for (uint32_t k = 0; k < entries.count; ++k) {
        const uint8_t* data = nullptr;
        if (entries[k] != 0) {
            // The entry (a u32 length, then that many bytes) must lie whole inside the file.
            // The data file's own reader names the image in its messages.
            DataReader reader = file == GameData_GetImage() ? DataReader("AUDO") : DataReader("AUDO", file, fileSize);
            reader.SetRecord("sound file", k);
            const uint32_t bytes = reader.U32(entries[k], "the length");
            if (reader.Bytes(uint64_t(entries[k]) + sizeof(uint32_t), bytes, "the sound file") != nullptr) {
                data = file + entries[k];
            }
        }
        Audio_CheckResult(KVAL_AssetSetData(group, int32_t(k), data));
    }
    return true;
}
