// SequenceMatrix: composing the local transform of an evaluated track.
#include "Files/Sequence/SequenceMatrix.h"

namespace {

// Row-vector convention: the translation sits in the last row.
constexpr int kTranslateX = 12;
constexpr int kTranslateY = 13;

}  // namespace

Matrix4 SequenceMatrix_Translation(float x, float y)
{
    Matrix4 m = Matrix_Identity();
    m.m[kTranslateX] = x;
    m.m[kTranslateY] = y;
    return m;
}

void SequenceMatrix_Compose(Matrix4* matrix, float posx, float posy, float scalex, float scaley, float rotation,
                            float xorigin, float yorigin)
{
    Matrix4 scale = Matrix_Identity();
    scale.m[0] = scalex;
    scale.m[5] = scaley;
    Matrix4 local = Matrix_Multiply(SequenceMatrix_Translation(-xorigin, -yorigin), scale);
    local = Matrix_Multiply(local, Matrix_BuildRotationZ(rotation));
    local = Matrix_Multiply(local, SequenceMatrix_Translation(posx, posy));
    *matrix = Matrix_Multiply(*matrix, local);
}
