// CCamera: the camera's matrices kept in step with its view rectangle.
#include "Files/Graphics/CCamera.h"

#include <cmath>
#include <numbers>

CCamera::CCamera()
    : projMat(Matrix_Identity()),
      viewMat(Matrix_Identity()),
      viewProjMat(Matrix_Identity()),
      invProjMat(Matrix_Identity()),
      invViewMat(Matrix_Identity()),
      invViewProjMat(Matrix_Identity())
{
    beginScript = RValue_MakeReal(CAMERA_NO_HOOK);
    endScript = RValue_MakeReal(CAMERA_NO_HOOK);
    updateScript = RValue_MakeReal(CAMERA_NO_HOOK);
}

CCamera::~CCamera()
{
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&updateScript);
}

void CCamera::UpdateProducts()
{
    viewProjMat = Matrix_Multiply(viewMat, projMat);
    invViewProjMat = viewProjMat;
    Matrix_Inverse(&invViewProjMat);
}

void CCamera::Apply()
{
    if (needsRebuild) {
        RebuildMatrices();
    }
    GR_Matrix_SetViewProj(nullptr, &viewMat, &projMat);
}

void CCamera::SetViewMat(const Matrix4& m)
{
    viewMat = m;
    invViewMat = m;
    Matrix_Inverse(&invViewMat);
    UpdateProducts();
}

void CCamera::SetProjMat(const Matrix4& m)
{
    projMat = m;
    invProjMat = m;
    Matrix_Inverse(&invProjMat);
    UpdateProducts();
}

void CCamera::BuildOrthoMatrices(float cx, float cy)
{
    const float radians = -angle * std::numbers::pi_v<float> / 180.0f;
    const float eye[3] = {cx, cy, -CAMERA_EYE_DISTANCE};
    const float target[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    SetViewMat(Matrix_BuildLookAt(eye, target, up));
    SetProjMat(Matrix_BuildOrtho(viewWidth, viewHeight, 0.0f, CAMERA_FAR_PLANE));
    needsRebuild = false;
}

void CCamera::RebuildMatrices()
{
    // A perspective camera keeps its matrices until the perspective builder exists.
    if (projMat.m[11] != 0.0f) {
        needsRebuild = false;
        return;
    }
    BuildOrthoMatrices(viewX + viewWidth * 0.5f, viewY + viewHeight * 0.5f);
}
