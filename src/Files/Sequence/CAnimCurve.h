// CAnimCurve: a named set of curve channels, from the data file or made by a script.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sequence/CSequenceBaseClass.h"

class CAnimCurveChannel;
class CSequenceParameterTrack;
class DataReader;

class CAnimCurve : public CSequenceBaseClass {
public:
    // Unnamed, outside the curve table (index -1), no channels, of the script class "AnimationCurve"
    // with its properties name and channels.
    CAnimCurve();
    ~CAnimCurve() override;

    void SetName(const char* text);
    // Appends a channel (write barrier applied).
    void AddChannel(CAnimCurveChannel* channel);
    // Reads a channel count and the channel records at the image offset, *end (when given) moved
    // behind the last point; false (reported through the reader) when they do not lie inside the image
    // or a count is negative.
    bool LoadChannels(DataReader& reader, uint64_t offset, uint64_t* end = nullptr);

    // Lays the samples of one channel (x from 0 to 1) over [xOffset, xOffset + xScale] of a parameter
    // track's list, y times yScale; the channel's samples rebuilt first when stale. The caller
    // bounds the channel.
    void AppendSamplesToTrack(CSequenceParameterTrack* track, int32_t channel, int32_t list, float xOffset,
                              float xScale, float yScale);

    // The newest stamp of the changed channels.
    void RefreshModified() override;
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // Leaves the curve table first when it still holds the curve.
    void Free(bool keepSmallMap) override;
    // Leaves the curve table when it still holds the curve.
    void DetachWeakRefs() override;

    int32_t index = -1;
    char* name = nullptr;
    std::vector<CAnimCurveChannel*> channels;
    uint8_t fromGameFile = 0;
};

// Reads a curve embedded in a track or key record at the image offset (an unread word, then the
// channels), *end moved behind it. Unnamed and not from the data file's curve list; with
// registerCurve it takes a slot of the curve table as a created curve does. Null when damaged.
CAnimCurve* AnimCurve_LoadEmbedded(DataReader& reader, uint64_t offset, bool registerCurve, uint64_t* end);
