// Sequence and curve chunks (SEQN, ACRV): the loader keeps the payload until the loader that reads it is built.
#include "Files/Sequence/SequenceChunks.h"

#include "Files/Runner/ChunkLoaders.h"

namespace {

KeptChunk s_sequenceChunk{};
KeptChunk s_animcurveChunk{};

}  // namespace

bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_sequenceChunk = KeptChunk{payload, length};
    return true;
}

bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_animcurveChunk = KeptChunk{payload, length};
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

int32_t AnimCurve_Find(const char* /*name*/)
{
    return -1;
}

const char* AnimCurve_GetName(int32_t /*index*/)
{
    return nullptr;
}

void AnimCurve_ListIds(std::vector<int32_t>& /*ids*/)
{
}
