// Sequence and curve chunks (SEQN, ACRV): the curve records read into the curve table; the sequence payload kept until its reader is built.
#include "Files/Sequence/SequenceChunks.h"

#include <cstring>

#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"

namespace {

KeptChunk s_sequenceChunk{};

// ACRV payload: an unread word, then the slot list (count, record offsets; 0 leaves a slot empty).
constexpr uint64_t kCurveListOffset = 4;
// Curve record: name reference, an unread word, then the channel count and channels.
constexpr uint64_t kCurveChannelsOffset = 8;

// One curve record; null when damaged (reported through the reader).
CAnimCurve* LoadCurve(DataReader& reader, uint32_t offset)
{
    const uint32_t nameOffset = reader.U32(offset, "the curve name");
    const char* name = reader.Ok() ? reader.Name(nameOffset, "the curve name") : nullptr;
    if (!reader.Ok()) {
        return nullptr;
    }
    auto* curve = new CAnimCurve();
    curve->SetName(name);
    curve->fromGameFile = 1;
    if (!curve->LoadChannels(reader, offset + kCurveChannelsOffset)) {
        return nullptr;
    }
    return curve;
}

}  // namespace

bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_sequenceChunk = KeptChunk{payload, length};
    return true;
}

bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("ACRV", payload, length);
    const DataWords offsets = chunk.List(kCurveListOffset, "the curve list");
    if (!chunk.Ok() || !AnimCurveTable_SetSlots(static_cast<int32_t>(offsets.count))) {
        return false;
    }
    DataReader reader("ACRV");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        if (offsets[i] == 0) {
            continue;
        }
        reader.SetRecord("curve", i);
        CAnimCurve* curve = LoadCurve(reader, offsets[i]);
        if (curve == nullptr) {
            // The half-read curve and the curves placed so far are left to the collector.
            AnimCurveTable_Clear();
            return false;
        }
        AnimCurveTable_Place(static_cast<int32_t>(i), curve);
    }
    return true;
}

int32_t Sequence_Find(const char* /*name*/)
{
    return -1;
}

const char* Sequence_GetName(int32_t /*index*/)
{
    return nullptr;
}

void Sequence_ListIds(std::vector<int32_t>& /*ids*/)
{
}

int32_t AnimCurve_Find(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < AnimCurveTable_Capacity(); ++i) {
        const CAnimCurve* curve = AnimCurveTable_Get(i);
        if (curve != nullptr && curve->name != nullptr && std::strcmp(curve->name, name) == 0) {
            return curve->index;
        }
    }
    return -1;
}

const char* AnimCurve_GetName(int32_t index)
{
    const CAnimCurve* curve = AnimCurveTable_Get(index);
    return curve != nullptr ? curve->name : nullptr;
}

void AnimCurve_ListIds(std::vector<int32_t>& ids)
{
    for (int32_t i = 0; i < AnimCurveTable_Capacity(); ++i) {
        if (AnimCurveTable_Get(i) != nullptr) {
            ids.push_back(i);
        }
    }
}
