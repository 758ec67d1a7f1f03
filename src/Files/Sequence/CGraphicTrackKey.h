// CGraphicTrackKey: the sprite a graphic keyframe shows.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CGraphicTrackKey : public CTrackKeyBase {
public:
    CGraphicTrackKey();

    int32_t spriteIndex = -1;
};
