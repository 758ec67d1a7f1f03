// Channel and byte counts of the sample formats.
#include "KVAL/src/RUZizeDO/FormatTable.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"

namespace {

// Answers channel and sample size questions from one constant table, which both lookups search
// through Find.
struct FormatRow {
    uint32_t Format;
    int32_t Channels;
    int32_t Bytes;
};

constexpr FormatRow kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1},           {AL_FORMAT_MONO16, 1, 2},         {AL_FORMAT_STEREO8, 2, 1},
    {AL_FORMAT_STEREO16, 2, 2},        {AL_FORMAT_MONO_FLOAT32, 1, 4},   {AL_FORMAT_STEREO_FLOAT32, 2, 4},
    {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8}, {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8}, {AL_FORMAT_QUAD8, 4, 1},
    {AL_FORMAT_QUAD16, 4, 2},          {AL_FORMAT_QUAD32, 4, 4},         {AL_FORMAT_51CHN8, 6, 1},
    {AL_FORMAT_51CHN16, 6, 2},         {AL_FORMAT_51CHN32, 6, 4},        {AL_FORMAT_61CHN8, 7, 1},
    {AL_FORMAT_61CHN16, 7, 2},         {AL_FORMAT_61CHN32, 7, 4},        {AL_FORMAT_71CHN8, 8, 1},
    {AL_FORMAT_71CHN16, 8, 2},         {AL_FORMAT_71CHN32, 8, 4},
};

// A linear search that compares exact values; null means the format is not in the table.
const FormatRow* Find(uint32_t format)
{
    for (const FormatRow& row : kFormats) {
        if (row.Format == format) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// The 0 for an unknown format makes a frame size computed from it 0 too, so a caller has to reject
// such formats before dividing by it, as kvalBufferData does with AcceptedFormat.
int32_t Format_Channels(uint32_t format)
{
    const FormatRow* row = Find(format);
    return row ? row->Channels : 0;
}

int32_t Format_BytesPerSample(uint32_t format)
{
    const FormatRow* row = Find(format);
    return row ? row->Bytes : 0;
}
