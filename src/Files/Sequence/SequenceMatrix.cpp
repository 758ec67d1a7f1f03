// SequenceMatrix: composing the local transform of an evaluated track.
#include "Files/Sequence/SequenceMatrix.h"

// Builds a transform in which the origin point lands exactly on the position: with origin (10, 0),
// scale 2, no rotation and position (100, 50), point (15, 0) goes to (110, 50).
void SequenceMatrix_Compose(Matrix4* matrix, float posx, float posy, float scalex, float scaley, float rotation,
                            float xorigin, float yorigin)
{
    Matrix4 local = Matrix_Multiply(Matrix_BuildTranslation(-xorigin, -yorigin), Matrix_BuildScaling(scalex, scaley));
    local = Matrix_Multiply(local, Matrix_BuildRotationZ(rotation));
    local = Matrix_Multiply(local, Matrix_BuildTranslation(posx, posy));
    *matrix = Matrix_Multiply(*matrix, local);
}
