// CPhysicsDebugCanvas: what a body's debug drawing draws on: lines and ellipse outlines in room pixels, in the current draw colour (the drawing level implements it).
#pragma once

class CPhysicsDebugCanvas {
public:
    virtual ~CPhysicsDebugCanvas() = default;

    virtual void Line(float x1, float y1, float x2, float y2) = 0;
    // The outline of the ellipse in the box (x1, y1) to (x2, y2).
    virtual void EllipseOutline(float x1, float y1, float x2, float y2) = 0;
};
