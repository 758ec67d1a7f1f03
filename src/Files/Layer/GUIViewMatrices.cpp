// GUIViewMatrices: the kept inverse of the GUI view matrix.
#include "Files/Layer/GUIViewMatrices.h"

#include <cstring>

namespace {

constexpr int kMatrixFloats = 16;
constexpr float kIdentity[kMatrixFloats] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct GUIViewMatricesState {
    float inverse[kMatrixFloats];
};

GUIViewMatricesState& State()
{
    static GUIViewMatricesState state = [] {
        GUIViewMatricesState initial{};
        std::memcpy(initial.inverse, kIdentity, sizeof kIdentity);
        return initial;
    }();
    return state;
}

}  // namespace

const float* GUI_GetInverseViewMatrix()
{
    return State().inverse;
}

void GUI_SetInverseViewMatrix(const float* matrix)
{
    std::memcpy(State().inverse, matrix, sizeof(float) * kMatrixFloats);
}

void GUI_ResetViewMatricesForTest()
{
    GUI_SetInverseViewMatrix(kIdentity);
}
