// CStringTrackKey: a text parameter's value at a keyframe.
#pragma once

#include <cstdint>

#include "Files/Sequence/CTrackKeyBase.h"

class CStringTrackKey : public CTrackKeyBase {
public:
    CStringTrackKey();
    ~CStringTrackKey() override;

    char* value = nullptr;
};
