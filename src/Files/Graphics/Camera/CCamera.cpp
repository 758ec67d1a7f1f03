// CCamera: construction and release of a camera's hook values.
#include "Files/Graphics/Camera/CCamera.h"

namespace {

// A hook that runs nothing.
constexpr double kNoHook = -1.0;

}  // namespace

CCamera::CCamera()
{
    for (Matrix4& m : matrices) {
        m = Matrix_Identity();
    }
    beginScript = RValue_MakeReal(kNoHook);
    endScript = RValue_MakeReal(kNoHook);
    updateScript = RValue_MakeReal(kNoHook);
}

CCamera::~CCamera()
{
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&updateScript);
}
