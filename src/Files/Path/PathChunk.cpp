// Paths chunk (PATH): one path per non-empty record, each checked against the data image before it is read.
#include "Files/Path/PathChunk.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Runner/DataReader.h"

namespace {

// Record layout: the fixed fields, then pointCount (x, y, speed) triples.
constexpr uint64_t kRecordBytes = sizeof(PathChunkRecord);

// One record into a new path; null (reported through the reader) when it does not fit or is damaged.
CPath* LoadRecord(DataReader& reader, uint32_t offset, const char** name)
{
    const PathChunkRecord record = reader.Copy<PathChunkRecord>(offset, "the path record");
    if (!reader.Ok()) {
        return nullptr;
    }
    if (record.nameOffset == 0) {
        reader.Fail("the path name (offset 0)");
        return nullptr;
    }
    *name = reader.Name(record.nameOffset, "the path name");
    if (record.pointCount < 0) {
        reader.Fail("the point count");
        return nullptr;
    }
    const uint8_t* points = reader.Records(offset + kRecordBytes, static_cast<uint64_t>(record.pointCount), sizeof(PathPoint), "the path point run");
    if (!reader.Ok() || *name == nullptr) {
        return nullptr;
    }
    auto* path = new CPath();
    if (!path->LoadFromChunk(record, points)) {
        delete path;
        reader.Fail("the path points (no memory)");
        return nullptr;
    }
    return path;
}

}  // namespace

bool Path_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("PATH", payload, length);
    const DataWords offsets = chunk.List(0, "the path list");
    if (!chunk.Ok() || !Path_SetSlots(static_cast<int32_t>(offsets.count))) {
        return false;
    }
    DataReader reader("PATH");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        if (offsets[i] == 0) {
            continue;
        }
        reader.SetRecord("path", i);
        const char* name = nullptr;
        CPath* path = LoadRecord(reader, offsets[i], &name);
        if (path == nullptr) {
            Path_Free();
            return false;
        }
        Path_Store(static_cast<int32_t>(i), path, name);
    }
    return true;
}
