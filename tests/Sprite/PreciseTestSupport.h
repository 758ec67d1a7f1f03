// Fixtures for the precise-test checks: painted one-frame masks, placements, and the pieces of the slow per-sample references.
#pragma once

#include <string>
#include <vector>

#include "Files/AssetModel/Sprite/CSprite.h"

// A one-frame sprite whose mask is the picture ('#' solid) over a box of the whole frame, or over
// box {left, top, right, bottom} (whole numbers inside the frame) when one is given.
void Paint(CSprite& sprite, const std::vector<std::string>& picture, int32_t xorigin = 0, int32_t yorigin = 0,
           const float* box = nullptr);
// The lookup every precise test ends in, for a sprite without nine-slice: u and v floored first when
// asked, then truncated toward zero, then read inside the box (outside and not finite: clear).
bool MaskLookup(const CSprite& sprite, double u, double v, bool floorFirst);

struct Pose {
    float x, y, xs, ys, angle;
};

// The placed instance's box over its whole frame (float mode: half-open, so right is exclusive).
void BoxOf(const CSprite& sprite, const Pose& p, float* box);
// The same box widened to whole numbers, as integer mode hands it (right and bottom inclusive), and
// then by pad on every side (a mask sprite's box may reach past the drawn one).
void WholeBoxOf(const CSprite& sprite, const Pose& p, float* box, float pad = 0.0f);

// Where a room point lands in the placed sprite's frame, in double precision; unturned skips the rotation.
void MapToFrame(const CSprite& sprite, const Pose& p, bool turned, double px, double py, double& u, double& v);

// Whether the room point lies on a solid pixel of the placed sprite (box of the whole frame), in double
// precision; unturned skips the rotation.
bool SolidAt(const CSprite& sprite, const Pose& p, double px, double py, bool turned = true);

// One sample of a reference: sure either way, or unsure when it lies within a hair of an edge where
// single and double precision may part.
enum class Sample { Clear, Solid, Unsure };

// Asks solid at the room point and at its neighbours mx and my away (0: exact along that axis).
template <typename Solid>
Sample Probe(Solid solid, double px, double py, double mx, double my)
{
    const bool centre = solid(px, py);
    for (double dx : {-mx, 0.0, mx}) {
        for (double dy : {-my, 0.0, my}) {
            if (solid(px + dx, py + dy) != centre) {
                return Sample::Unsure;
            }
        }
    }
    return centre ? Sample::Solid : Sample::Clear;
}

// Whether ((px - cx) / rx)^2 + ((py - cy) / ry)^2 is not above 1 (0/0 on a zero radius's centre line
// counts inside); unsure within a hair of 1.
Sample InEllipse(double px, double py, double cx, double cy, double rx, double ry);

// A reference's answer over its samples: a sure hit decides; otherwise any unsure sample leaves it unsure.
struct Verdict {
    bool hit = false;
    bool unsure = false;
    void Add(Sample s)
    {
        hit = hit || s == Sample::Solid;
        unsure = unsure || s == Sample::Unsure;
    }
    void Add(Sample a, Sample b)
    {
        if (a == Sample::Clear || b == Sample::Clear) {
            return;
        }
        Add(a == Sample::Solid && b == Sample::Solid ? Sample::Solid : Sample::Unsure);
    }
    bool Sure() const { return hit || !unsure; }
};
