// CMomentEventKey: the script function a moment keyframe calls, named until the preparation binds it.
#pragma once

#include "Files/Sequence/CTrackKeyBase.h"

class CMomentEventKey : public CTrackKeyBase {
public:
    // No name; the variable "event" holds -1.
    CMomentEventKey();
    ~CMomentEventKey() override;

    // Keeps a copy of the name (none for null).
    void SetFunctionName(const char* name);

    char* functionName = nullptr;
};
