// CCurvePoint: one point of an animation-curve channel, with the Bezier handles read from the data file.
#pragma once

#include "Files/Sequence/CSequenceBaseClass.h"

class CCurvePoint : public CSequenceBaseClass {
public:
    // At (0, 0) with flat handles, of the script class "CurvePoint" with its properties posx and value.
    CCurvePoint();

    float posx = 0.0f;
    float value = 0.0f;
    // Handle offsets relative to the point; only Bezier channels use them.
    float inDx = 0.0f;
    float inDy = 0.0f;
    float outDx = 0.0f;
    float outDy = 0.0f;
};
