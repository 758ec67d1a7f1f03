// The matrix built-ins: script arrays of 16 numbers to and from the renderer's float matrices, and the script matrix stack.
#include "Files/Builtins/MatrixBuiltins.h"

#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Support/Support_Assert.h"

#include <cmath>

namespace {

constexpr int32_t kMatrixElements = 16;
constexpr int32_t kVertexElements = 4;
constexpr float kDegreesToRadians = 0.017453292f;
// Slots 0..50: fifty pushes above the base.
constexpr int32_t kStackSlots = 51;

struct MatrixStack {
    Matrix4 slots[kStackSlots];
    int32_t top = 0;
};

MatrixStack g_Stack;

// The array record of a value, or null for any other kind.
RefArray* ArrayOf(const RValue& value)
{
    return value.Kind() == KIND_ARRAY ? value.arr : nullptr;
}

// A number element as it is, any other through the value-to-number conversion (its errors are its own).
float ElementFloat(RefArray* array, int32_t i)
{
    const RValue* e = RefArray_ElementAt(array, i);
    return static_cast<float>(e->Kind() == KIND_NUMBER ? e->real : RValue_ToReal(e));
}

// The first 16 elements of an array of at least 16 (callers check the exact length they need).
Matrix4 ToMatrix(RefArray* array)
{
    SUPPORT_ASSERT(RefArray_Length(array) >= kMatrixElements);
    Matrix4 m;
    for (int32_t i = 0; i < kMatrixElements; ++i) m.m[i] = ElementFloat(array, i);
    return m;
}

// The matrix of an argument that must be an array of exactly 16; false after the message fitting the fault.
bool ReadMatrix(RValue* args, int index, const char* typeMessage, const char* lengthMessage, Matrix4* out)
{
    RefArray* array = ArrayOf(args[index]);
    if (array == nullptr) {
        VM_ErrorText(typeMessage);
        return false;
    }
    if (RefArray_Length(array) != kMatrixElements) {
        VM_ErrorText(lengthMessage);
        return false;
    }
    *out = ToMatrix(array);
    return true;
}

// Writes the values over the elements of the array, each becoming a number.
void WriteElements(RefArray* array, const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        RValue* e = RefArray_ElementAt(array, i);
        RValue_Free(e);
        *e = RValue_MakeReal(values[i]);
    }
}

void ReturnFloats(RValue& result, const float* values, int32_t count)
{
    double wide[kMatrixElements];
    SUPPORT_ASSERT(count <= kMatrixElements);
    for (int32_t i = 0; i < count; ++i) wide[i] = values[i];
    Script_ReturnRealArray(result, wide, count);
}

// The finished values: into the result array when the call has one at resultIndex (it must hold exactly
// count elements, else "<name>::Illegal result matrix, ..."), otherwise as a new array.
void Deliver(RValue& result, int argc, RValue* args, int resultIndex, const float* values, int32_t count,
             const char* name)
{
    if (argc <= resultIndex) {
        ReturnFloats(result, values, count);
        return;
    }
    RefArray* target = ArrayOf(args[resultIndex]);
    if (target == nullptr || RefArray_Length(target) != count) {
        VM_Error("%s::Illegal result matrix, expecting an array with %d elements", name, count);
        return;
    }
    WriteElements(target, values, count);
}

// The argument-count check of the builders: "<name>::Illegal argument count expected a or b got n".
bool CountIs(int argc, int a, int b, const char* name)
{
    if (argc == a || argc == b) return true;
    VM_Error("%s::Illegal argument count expected %d or %d got %d", name, a, b, argc);
    return false;
}

void ReadFloats(RValue* args, int first, int count, float* out)
{
    for (int i = 0; i < count; ++i) out[i] = KVGetFloat(args, first + i);
}

// Translation, rotation (about y, then x, then z, in degrees) and scale, the scale multiplying the columns.
Matrix4 BuildTransform(const float v[9])
{
    const float ax = -v[3] * kDegreesToRadians;
    const float ay = -v[4] * kDegreesToRadians;
    const float az = -v[5] * kDegreesToRadians;
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    const float xs = v[6], ys = v[7], zs = v[8];
    return {{(cz * cy - sx * sz * sy) * xs, (sz * cy + sx * cz * sy) * ys, -sy * cx * zs, 0,
             -sz * cx * xs, cz * cx * ys, sx * zs, 0,
             (sx * sz * cy + cz * sy) * xs, (sz * sy - sx * cz * cy) * ys, cy * cx * zs, 0,
             v[0], v[1], v[2], 1}};
}

bool IsMatrixKind(int32_t kind)
{
    return kind == kMatrixView || kind == kMatrixProjection || kind == kMatrixWorld;
}

// A new view or projection also moves the renderer's view area used for culling.
void SetRendererMatrix(int32_t kind, const Matrix4& m)
{
    if (kind == kMatrixView) {
        Matrix4 projection;
        GR_Matrix_Get(kMatrixProjection, &projection);
        if (GR_ProjectionFlipY != -1) {
            for (int i = 4; i < 8; ++i) projection.m[i] = -projection.m[i];
        }
        GR_Matrix_Set(kMatrixView, m);
        GR_UpdateViewAreaFromMatrices(m, projection, nullptr, nullptr);
    } else if (kind == kMatrixProjection) {
        Matrix4 view;
        GR_Matrix_Get(kMatrixView, &view);
        GR_Matrix_Set(kMatrixProjection, m);
        GR_UpdateViewAreaFromMatrices(view, m, nullptr, nullptr);
    } else {
        GR_Matrix_Set(kMatrixWorld, m);
    }
}

bool StackIsFull()
{
    if (g_Stack.top < kStackSlots - 1) return false;
    VM_ErrorText("matrix_stack_push() - stack is full");
    return true;
}

}  // namespace

void MatrixBuiltins_ResetStack()
{
    g_Stack.top = 0;
    g_Stack.slots[0] = Matrix_Identity();
}

BUILTIN_FUNCTION(F_MatrixGet)
{
    if (argc != 1 && argc != 2) {
        VM_Error("matrix_get::Illegal argument count expected 1 or 2 got %d", argc);
        return;
    }
    const int32_t kind = KVGetInt32(args, 0);
    if (!IsMatrixKind(kind)) {
        VM_ErrorText("Illegal matrix type");
        return;
    }
    Matrix4 m;
    GR_Matrix_Get(kind, &m);
    Deliver(result, argc, args, 1, m.m, kMatrixElements, "matrix_get");
}

BUILTIN_FUNCTION(F_MatrixSet)
{
    if (argc < 2) {
        VM_Error("matrix_set::Illegal argument count expected 2 got %d", argc);
        return;
    }
    const int32_t kind = KVGetInt32(args, 0);
    if (!IsMatrixKind(kind)) {
        VM_ErrorText("Illegal matrix type");
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(args, 1, "Illegal argument type, expecting matrix", "Illegal matrix", &m)) return;
    SetRendererMatrix(kind, m);
}

BUILTIN_FUNCTION(F_MatrixBuildIdentity)
{
    const Matrix4 m = Matrix_Identity();
    ReturnFloats(result, m.m, kMatrixElements);
}

BUILTIN_FUNCTION(F_MatrixBuild)
{
    if (!CountIs(argc, 9, 10, "matrix_build")) return;
    float v[9];
    ReadFloats(args, 0, 9, v);
    const Matrix4 m = BuildTransform(v);
    Deliver(result, argc, args, 9, m.m, kMatrixElements, "matrix_build");
}

BUILTIN_FUNCTION(F_MatrixBuildLookAt)
{
    if (!CountIs(argc, 9, 10, "matrix_build_lookat")) return;
    float v[9];
    ReadFloats(args, 0, 9, v);
    const Matrix4 m = Matrix_BuildLookAt(v, v + 3, v + 6);
    Deliver(result, argc, args, 9, m.m, kMatrixElements, "matrix_build_lookat");
}

BUILTIN_FUNCTION(F_MatrixBuildProjectionOrtho)
{
    if (!CountIs(argc, 4, 5, "matrix_build_projection_ortho")) return;
    float v[4];
    ReadFloats(args, 0, 4, v);
    const Matrix4 m = Matrix_BuildOrtho(v[0], v[1], v[2], v[3]);
    Deliver(result, argc, args, 4, m.m, kMatrixElements, "matrix_build_projection_ortho");
}

BUILTIN_FUNCTION(F_MatrixBuildProjectionPerspective)
{
    if (!CountIs(argc, 4, 5, "matrix_build_projection_perspective")) return;
    float v[4];
    ReadFloats(args, 0, 4, v);
    if (v[0] == 0.0f || v[1] == 0.0f) {
        VM_ErrorText("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    const Matrix4 m = Matrix_BuildPerspective(v[0], v[1], v[2], v[3]);
    Deliver(result, argc, args, 4, m.m, kMatrixElements, "matrix_build_projection_perspective");
}

BUILTIN_FUNCTION(F_MatrixBuildProjectionPerspectiveFov)
{
    if (!CountIs(argc, 4, 5, "matrix_build_projection_perspective_fov")) return;
    float v[4];
    ReadFloats(args, 0, 4, v);
    if (v[0] == 0.0f || v[1] == 0.0f) {
        VM_ErrorText("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    const Matrix4 m = Matrix_BuildPerspectiveFov(v[0] * kDegreesToRadians, v[1], v[2], v[3]);
    Deliver(result, argc, args, 4, m.m, kMatrixElements, "matrix_build_projection_perspective_fov");
}

BUILTIN_FUNCTION(F_MatrixMultiply)
{
    if (argc != 2 && argc != 3) {
        VM_Error("Illegal argument count expected 2 or 3 got %d", argc);
        return;
    }
    constexpr const char* kType = "Illegal argument type expected array";
    constexpr const char* kLength = "Illegal matrix expected array with 16 elements";
    if (ArrayOf(args[0]) == nullptr || ArrayOf(args[1]) == nullptr) {
        VM_ErrorText(kType);
        return;
    }
    Matrix4 a, b;
    if (!ReadMatrix(args, 0, kType, kLength, &a) || !ReadMatrix(args, 1, kType, kLength, &b)) return;
    const Matrix4 m = Matrix_Multiply(a, b);
    Deliver(result, argc, args, 2, m.m, kMatrixElements, "matrix_multiply");
}

BUILTIN_FUNCTION(F_MatrixInverse)
{
    if (argc != 1 && argc != 2) {
        VM_Error("matrix_inverse: Illegal argument count expected 1 got %d", argc);
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(args, 0, "matrix_inverse: Illegal argument type expected array",
                    "matrix_inverse: Illegal matrix expected array with 16 elements", &m)) {
        return;
    }
    // A singular matrix (determinant exactly 0) leaves the result undefined and any result array as it was.
    if (!Matrix_Inverse(&m)) return;
    Deliver(result, argc, args, 1, m.m, kMatrixElements, "matrix_inverse");
}

BUILTIN_FUNCTION(F_MatrixTransformVertex)
{
    if (argc < 4 || argc > 6) return;
    RefArray* array = ArrayOf(args[0]);
    if (array == nullptr) {
        VM_ErrorText("Illegal argument type");
        return;
    }
    if (RefArray_Length(array) < kMatrixElements) {
        VM_ErrorText("Illegal matrix");
        return;
    }
    const Matrix4 m = ToMatrix(array);
    float v[4] = {KVGetFloat(args, 1), KVGetFloat(args, 2), KVGetFloat(args, 3), 1.0f};
    if (argc >= 5 && args[4].Kind() != KIND_UNDEFINED) v[3] = KVGetFloat(args, 4);
    float out[4];
    for (int c = 0; c < 4; ++c) out[c] = v[0] * m.m[c] + v[1] * m.m[4 + c] + v[2] * m.m[8 + c] + v[3] * m.m[12 + c];
    if (argc == 4) {
        ReturnFloats(result, out, 3);
        return;
    }
    // With five arguments the last one is w; only a sixth that is an array receives the result.
    const int resultIndex = (argc == 6 && ArrayOf(args[5]) != nullptr) ? 5 : argc;
    Deliver(result, argc, args, resultIndex, out, kVertexElements, "matrix_transform_vertex");
}

BUILTIN_FUNCTION(F_MatrixStackPush)
{
    if (StackIsFull()) return;
    const Matrix4& below = g_Stack.slots[g_Stack.top];
    if (argc == 0) {
        g_Stack.slots[g_Stack.top + 1] = below;
        ++g_Stack.top;
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(args, 0, "matrix_stack_push() - argument must be matrix", "matrix_stack_push() - matrix not valid",
                    &m)) {
        return;
    }
    // The pushed matrix applies before everything already on the stack (child before parent).
    g_Stack.slots[g_Stack.top + 1] = Matrix_Multiply(m, below);
    ++g_Stack.top;
}

BUILTIN_FUNCTION(F_MatrixStackPop)
{
    if (g_Stack.top > 0) {
        --g_Stack.top;
        return;
    }
    g_Stack.slots[0] = Matrix_Identity();
}

BUILTIN_FUNCTION(F_MatrixStackSet)
{
    constexpr const char* kExpects = "matrix_stack_set() - expects matrix";
    if (argc != 1) {
        VM_ErrorText(kExpects);
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(args, 0, kExpects, "matrix_stack_set() - Illegal matrix", &m)) return;
    g_Stack.slots[g_Stack.top] = m;
}

BUILTIN_FUNCTION(F_MatrixStackClear)
{
    MatrixBuiltins_ResetStack();
}

BUILTIN_FUNCTION(F_MatrixStackTop)
{
    ReturnFloats(result, g_Stack.slots[g_Stack.top].m, kMatrixElements);
}

BUILTIN_FUNCTION(F_MatrixStackIsEmpty)
{
    Script_ReturnReal(result, g_Stack.top == 0 ? 1.0 : 0.0);
}
