// LayerTextDraw: a text element drawn in its font, colour and layout box under its origin, scale, angle and position.
#pragma once

class CLayer;
struct CLayerTextElement;

// Nothing without text. The anchor (origin 1..8) moves the origin by halves of the box (the frame
// with wrapping on, else the measured text); the world matrix is restored afterwards.
void Layer_DrawText(const float* bounds, const CLayer* layer, const CLayerTextElement* element);
// The text laid out in the font, colour and alpha (each restored after) into the frame box.
void TextItem_Draw(const CLayerTextElement& element);
