// CTextTrackKey: the text a text keyframe shows with its wrapping, alignment, origin and font.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CTextTrackKey : public CTrackKeyBase {
public:
    CTextTrackKey();
    ~CTextTrackKey() override;

    char* text = nullptr;
    uint8_t wrap = 0;
    int32_t wrapMode = 0;
    uint8_t alignmentH = 0;
    uint8_t alignmentV = 0;
    int32_t origin = 0;
    int32_t fontIndex = -1;
};
