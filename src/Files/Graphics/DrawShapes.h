// Shapes drawn into the vertex batch: points, lines, arrows, rectangles, rounded rectangles, ellipses, triangles, buttons and health bars.
#pragma once

#include <cstdint>

// Colours of the colour variants are engine colours (0x00BBGGRR); each takes the draw alpha.
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
// The variants without colour arguments use the draw colour and its alpha as they stand at the
// call; a later change doesn't touch vertices already written.
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// The width is spread evenly to both sides of the line. Two equal end points draw nothing.
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
// size is the length of the head, cut to the length of the line; the head is two thirds as wide as
// it is long.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
// The corners may come in any order.
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// The colours run clockwise from the top left: top left, top right, bottom right, bottom left.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline);
// The radii are the full width and height of the corner ellipse, so 10 rounds off 5 units at each
// side.
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                             uint32_t edge, bool outline);
// Colours here are whole vertex colour words.
void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                           uint32_t edge, bool outline);
// The coordinates are the corners of the bounding box, not a centre and radii.
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Circle(float x, float y, float radius, bool outline);
// centre only shows in the filled form; an outline is drawn wholly in edge.
void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline);
// up puts the light colour on the top and left edges; otherwise the two edge colours change
// places.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100; direction 0 right, 1 left, 2 down, 3 up (others as 0).
void GR_Draw_HealthBar(float x1, float y1, float x2, float y2, double amount, uint32_t backColour, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);
