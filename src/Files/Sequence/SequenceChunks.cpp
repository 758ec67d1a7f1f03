// Sequence and curve chunks (SEQN, ACRV): their records read into the sequence and curve tables, and the asset queries over both.
#include "Files/Sequence/SequenceChunks.h"

#include <cstring>

#include "Files/Runner/DataReader.h"
#include "Files/Sequence/AnimCurveTable.h"
#include "Files/Sequence/CAnimCurve.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceTable.h"

namespace {

// SEQN and ACRV payloads: an unread word, then the slot list (count, record offsets; 0 leaves a slot
// empty).
constexpr uint64_t kSlotListOffset = 4;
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
    DataReader chunk("SEQN", payload, length);
    const DataWords offsets = chunk.List(kSlotListOffset, "the sequence list");
    if (!chunk.Ok() || !SequenceTable_SetSlots(static_cast<int32_t>(offsets.count))) {
        return false;
    }
    DataReader reader("SEQN");
    for (uint32_t i = 0; i < offsets.count; ++i) {
        if (offsets[i] == 0) {
            continue;
        }
        reader.SetRecord("sequence", i);
        auto* sequence = new CSequence();
        sequence->fromGameFile = 1;
        if (!sequence->LoadFromChunk(reader, offsets[i])) {
            // The half-read sequence and the sequences placed so far are left to the collector.
            SequenceTable_Clear();
            return false;
        }
        SequenceTable_Place(static_cast<int32_t>(i), sequence);
    }
    return true;
}

bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("ACRV", payload, length);
    const DataWords offsets = chunk.List(kSlotListOffset, "the curve list");
    // The chunk's curves take the slots of their own numbers, which keys name them by.
    if (!chunk.Ok() || !AnimCurveTable_ReserveLeading(static_cast<int32_t>(offsets.count))) {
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

int32_t Sequence_Find(const char* name)
{
    const CSequence* sequence = SequenceTable_FindByName(name);
    return sequence != nullptr ? sequence->index : -1;
}

const char* Sequence_GetName(int32_t index)
{
    const CSequence* sequence = SequenceTable_Get(index);
    return sequence != nullptr ? sequence->name : nullptr;
}

void Sequence_ListIds(std::vector<int32_t>& ids)
{
    for (int32_t i = 0; i < SequenceTable_Capacity(); ++i) {
        if (SequenceTable_Get(i) != nullptr) {
            ids.push_back(i);
        }
    }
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
