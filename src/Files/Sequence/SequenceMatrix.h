// SequenceMatrix: the local transform of an evaluated track from its position, scale, rotation and origin.
#pragma once

#include "Files/Graphics_API/DirectX11/Matrix.h"

// matrix = matrix x T(-xorigin, -yorigin) x S(scalex, scaley) x R(rotation) x T(posx, posy), row vectors
// (the left factor applies first), the rotation in degrees.
void SequenceMatrix_Compose(Matrix4* matrix, float posx, float posy, float scalex, float scaley, float rotation,
                            float xorigin, float yorigin);
