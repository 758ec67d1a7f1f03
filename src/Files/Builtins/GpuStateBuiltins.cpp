// The GPU render-state built-ins: script values to the render-state manager's codes and back, sprite culling and depth.
#include "Files/Builtins/GpuStateBuiltins.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/SpriteCulling.h"

#include <bit>
#include <initializer_list>

namespace {

// What every setter returns.
constexpr double kSetterResult = -1.0;
// Comparison functions and stencil operations scripts may give: the constants 1..8.
constexpr int32_t kFirstCode = 1;
// Both ends are accepted, so 1 and 8 pass while 0 and 9 are refused. SetCode is what applies the
// range, for the stencil function and the three stencil operations.
constexpr int32_t kLastCode = 8;
// Colour write mask bits in the order red, green, blue, alpha.
constexpr uint32_t kWriteBits[4] = {1, 2, 4, 8};
// The fog colour always gets alpha 255.
constexpr uint32_t kOpaque = 0xFF000000u;

// Script blend equations 1..5 and the manager's operation codes they stand for (index = equation - 1).
constexpr uint32_t kEquationCodes[] = {BO_Add, BO_Max, BO_DestMinusSrc, BO_Min, BO_SrcMinusDest};
// Taken from the table's size, 20 bytes over 4 giving 5, so a code added to the table is picked up
// by both EquationCode and EquationOf.
constexpr int32_t kEquationCount = static_cast<int32_t>(sizeof kEquationCodes / sizeof kEquationCodes[0]);

RenderStateManager& Manager()
{
    return g_RenderStateManager;
}

// False after the row's message when the call has another argument count.
bool CountIs(int argc, int expected, const char* message)
{
    // Callers must test the result: the false is what keeps them from reading arguments or
    // touching a state after the message.
    if (argc == expected) return true;
    VM_ErrorText(message);
    return false;
}

// Gives the raw 32-bit word, whether the state is a flag, a code, a colour or a float's bits. The
// caller has to know which and pick State or FloatState.
uint32_t State(int id)
{
    return Manager().GetRenderState(id);
}

// Takes the word as the manager keeps it, so a float must arrive as its bits: 1.0 is passed as
// 0x3F800000, not as the integer 1.
void Store(int id, uint32_t value)
{
    Manager().SetRenderState(id, value);
}

// Reinterprets the bits instead of converting the number: the word 0x3F800000 reads as 1.0, where
// a plain cast would give 1065353216.
float FloatState(int id)
{
    return std::bit_cast<float>(State(id));
}

// Getters start from 0: a call with the wrong count returns it.
void GetValue(RValue& result, int argc, int id, const char* message)
{
    Script_ReturnReal(result, 0);
    if (CountIs(argc, 0, message)) Script_ReturnReal(result, State(id));
}

// Any word other than 0 reads as 1. This matters for blending and the depth test, whose setters
// store the script's integer as given, so a stored 5 is still reported as 1.
void GetFlag(RValue& result, int argc, int id, const char* message)
{
    Script_ReturnReal(result, 0);
    if (CountIs(argc, 0, message)) Script_ReturnReal(result, State(id) != 0 ? 1 : 0);
}

// Setters return -1 whatever happens; an integer is stored unchanged, a boolean as 0 or 1.
void SetValue(RValue& result, int argc, RValue* args, int id, const char* message)
{
    Script_ReturnReal(result, kSetterResult);
    // The argument is converted only after the count is known to be 1, so args[0] exists. A
    // negative integer wraps in the cast: -1 is stored as 0xFFFFFFFF.
    if (CountIs(argc, 1, message)) Store(id, static_cast<uint32_t>(KVGetInt32(args, 0)));
}

void SetFlag(RValue& result, int argc, RValue* args, int id, const char* message)
{
    Script_ReturnReal(result, kSetterResult);
    if (CountIs(argc, 1, message)) Store(id, KVGetBool(args, 0) ? 1 : 0);
}

// A comparison function or stencil operation in 1..8, else the error and nothing stored.
void SetCode(RValue& result, int argc, RValue* args, int id, const char* countMessage, const char* rangeMessage)
{
    // Set before the checks so that both error paths below leave the same result as success.
    Script_ReturnReal(result, kSetterResult);
    if (!CountIs(argc, 1, countMessage)) return;
    const int32_t code = KVGetInt32(args, 0);
    // The check is made on the signed value, so a negative argument is refused here instead of
    // wrapping to a large unsigned code.
    if (code < kFirstCode || code > kLastCode) {
        VM_ErrorText(rangeMessage);
        return;
    }
    Store(id, static_cast<uint32_t>(code));
}

// Shares one range message between the three stencil operation setters; only the count message
// differs, since it names the built-in that was called.
void SetStencilOp(RValue& result, int argc, RValue* args, int id, const char* countMessage)
{
    SetCode(result, argc, args, id, countMessage, "Invalid argument stencil_op - should be one of the stencilop_* constants");
}

// The values of a setter with an array form: its arguments when there are count of them, else the
// elements of one array argument (exactly count, or at least count when atLeast); null after the
// row's count or array message.
RValue* SetterValues(int argc, RValue* args, int count, bool atLeast, const char* countMessage,
                     const char* arrayMessage)
{
    // The argument count alone picks the form. With a count of 4, four arguments are used
    // directly, a single one must be an array, and two or three get the count message.
    if (argc == count) return args;
    if (argc != 1) {
        VM_ErrorText(countMessage);
        return nullptr;
    }
    // A single argument that is not an array becomes null here and gets length -1 below, so a
    // wrong type and a wrong length end in the same array message.
    RefArray* array = args[0].Kind() == KIND_ARRAY ? args[0].arr : nullptr;
    const int32_t length = array != nullptr ? RefArray_Length(array) : -1;
    // With a count of 2 and atLeast, an array of 3 passes and its last element is never read;
    // without atLeast, a count of 4 takes arrays of 4 only.
    if (array == nullptr || (atLeast ? length < count : length != count)) {
        VM_ErrorText(arrayMessage);
        return nullptr;
    }
    // Callers index onwards from this pointer just as they do with args, which relies on the
    // elements lying next to each other. The pointer is borrowed from the array, so it is for use
    // within the call.
    return RefArray_ElementAt(array, 0);
}

// Equation 3 gives index 2, BO_DestMinusSrc. Anything outside 1..5, such as 0 or 6, gives code 0
// without a message.
uint32_t EquationCode(int32_t equation)
{
    return (equation >= 1 && equation <= kEquationCount) ? kEquationCodes[equation - 1] : 0;
}

// The inverse of EquationCode, by searching the same table: BO_Min sits at index 3 and reads as 4.
// A code that is not in the table reads as equation 1.
double EquationOf(uint32_t code)
{
    for (int32_t i = 0; i < kEquationCount; ++i) {
        if (kEquationCodes[i] == code) return i + 1;
    }
    return 1;
}

// The blend mode the four factors describe; the operations are not consulted.
double RecognisedBlendMode()
{
    const uint32_t src = State(RS_SrcBlend);
    const uint32_t dest = State(RS_DestBlend);
    // A mode is recognised only when colour and alpha use the same factor pair, so differing alpha
    // factors give -1 whatever the colour pair is.
    if (src != State(RS_SrcBlendAlpha) || dest != State(RS_DestBlendAlpha)) return -1;
    // Has to come before the source test below, which would turn this pair into -1 because its
    // source is not BF_SrcAlpha.
    if (src == BF_Zero && dest == BF_InvSrcColour) return 3;
    if (src != BF_SrcAlpha) return -1;
    // The source is known to be BF_SrcAlpha from here on, so the destination alone decides.
    // BF_InvSrcColour means 2 here, but 3 with the BF_Zero source above.
    switch (dest) {
    case BF_One: return 1;
    case BF_InvSrcColour: return 2;
    case BF_InvSrcAlpha: return 0;
    default: return -1;
    }
}

// Returns the words in the order of ids. On a wrong count the result stays the real 0 and no array
// is made.
void ReturnStates(RValue& result, int argc, const char* message, std::initializer_list<int> ids)
{
    Script_ReturnReal(result, 0);
    if (!CountIs(argc, 0, message)) return;
    // Room for four, so ids must not be longer than that; the callers pass two or four.
    double values[4];
    int32_t n = 0;
    for (int id : ids) values[n++] = State(id);
    Script_ReturnRealArray(result, values, n);
}

}  // namespace

BUILTIN_FUNCTION(F_GpuGetBlendEnable)
{
    GetFlag(result, argc, RS_BlendEnable, "gpu_get_blendenable() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetZTestEnable)
{
    GetFlag(result, argc, RS_DepthTest, "gpu_get_ztestenable() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetZFunc)
{
    GetValue(result, argc, RS_DepthFunc, "gpu_get_zfunc() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetZWriteEnable)
{
    GetFlag(result, argc, RS_DepthWrite, "gpu_get_zwriteenable() - shouldn't take any arguments");
}

// Does not look at argc, so arguments are ignored. The array holds enable, colour, start and end,
// the order in which F_GpuSetFog takes them.
BUILTIN_FUNCTION(F_GpuGetFog)
{
    // The colour is returned as the whole word, alpha byte included, so 0xFF0000FF comes back as
    // 4278190335. The distances need FloatState because their words hold float bits.
    const double values[4] = {State(RS_FogEnable) != 0 ? 1.0 : 0.0, static_cast<double>(State(RS_FogColour)),
                              FloatState(RS_FogStart), FloatState(RS_FogEnd)};
    Script_ReturnRealArray(result, values, 4);
}

BUILTIN_FUNCTION(F_GpuGetCullMode)
{
    GetValue(result, argc, RS_CullMode, "gpu_get_cullmode() - shouldn't take any arguments");
}

// Works the mode out from the current factors, so factors set one by one can also be reported as a
// mode, and a combination without one gives -1.
BUILTIN_FUNCTION(F_GpuGetBlendMode)
{
    Script_ReturnReal(result, 0);
    if (CountIs(argc, 0, "gpu_get_blendmode() - shouldn't take any arguments")) {
        Script_ReturnReal(result, RecognisedBlendMode());
    }
}

// Reports the colour pair alone, even when the alpha factors differ; F_GpuGetBlendModeExtSepAlpha
// gives all four.
BUILTIN_FUNCTION(F_GpuGetBlendModeExt)
{
    ReturnStates(result, argc, "gpu_get_blendmode_ext() - shouldn't take any arguments", {RS_SrcBlend, RS_DestBlend});
}

// Source and destination for colour come first, then the same for alpha, matching the argument
// order of F_GpuSetBlendModeExtSepAlpha.
BUILTIN_FUNCTION(F_GpuGetBlendModeExtSepAlpha)
{
    ReturnStates(result, argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments",
                 {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha});
}

BUILTIN_FUNCTION(F_GpuGetBlendModeSrc)
{
    GetValue(result, argc, RS_SrcBlend, "gpu_get_blendmode_src() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetBlendModeDest)
{
    GetValue(result, argc, RS_DestBlend, "gpu_get_blendmode_dest() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetBlendModeSrcAlpha)
{
    GetValue(result, argc, RS_SrcBlendAlpha, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetBlendModeDestAlpha)
{
    GetValue(result, argc, RS_DestBlendAlpha, "gpu_get_blendmode_destalpha() - shouldn't take any arguments");
}

// Reads the colour operation only, so a different alpha operation does not show here.
BUILTIN_FUNCTION(F_GpuGetBlendEquation)
{
    Script_ReturnReal(result, 0);
    if (CountIs(argc, 0, "gpu_get_blendequation() - shouldn't take any arguments")) {
        Script_ReturnReal(result, EquationOf(State(RS_BlendOp)));
    }
}

BUILTIN_FUNCTION(F_GpuGetBlendEquationSepAlpha)
{
    Script_ReturnReal(result, 0);
    if (!CountIs(argc, 0, "gpu_get_blendequation_sepalpha() - shouldn't take any arguments")) return;
    const double values[2] = {EquationOf(State(RS_BlendOp)), EquationOf(State(RS_BlendOpAlpha))};
    Script_ReturnRealArray(result, values, 2);
}

BUILTIN_FUNCTION(F_GpuGetColourWriteEnable)
{
    Script_ReturnReal(result, 0);
    if (!CountIs(argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
    const uint32_t mask = State(RS_ColourWriteMask);
    double values[4];
    // Splits the mask into one 0 or 1 per channel: mask 5 is red plus blue and gives 1, 0, 1, 0.
    for (int i = 0; i < 4; ++i) values[i] = (mask & kWriteBits[i]) != 0 ? 1 : 0;
    Script_ReturnRealArray(result, values, 4);
}

BUILTIN_FUNCTION(F_GpuGetAlphaTestEnable)
{
    GetFlag(result, argc, RS_AlphaTest, "gpu_get_alphatestenable() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetAlphaTestRef)
{
    GetValue(result, argc, RS_AlphaRef, "gpu_get_alphatestref() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilEnable)
{
    GetFlag(result, argc, RS_StencilEnable, "gpu_get_stencil_enable() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilFunc)
{
    GetValue(result, argc, RS_StencilFunc, "gpu_get_stencil_func() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilRef)
{
    GetValue(result, argc, RS_StencilRef, "gpu_get_stencil_ref() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilReadMask)
{
    GetValue(result, argc, RS_StencilReadMask, "gpu_get_stencil_read_mask() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilWriteMask)
{
    GetValue(result, argc, RS_StencilWriteMask, "gpu_get_stencil_write_mask() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilFail)
{
    GetValue(result, argc, RS_StencilFail, "gpu_get_stencil_fail() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilDepthFail)
{
    GetValue(result, argc, RS_StencilDepthFail, "gpu_get_stencil_depth_fail() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetStencilPass)
{
    GetValue(result, argc, RS_StencilPass, "gpu_get_stencil_pass() - shouldn't take any arguments");
}

// Sprite culling is kept outside the render-state manager, so this asks the culling module and not
// State.
BUILTIN_FUNCTION(F_GpuGetSpriteCull)
{
    Script_ReturnReal(result, 0);
    if (CountIs(argc, 0, "gpu_get_sprite_cull() - shouldn't take any arguments")) {
        Script_ReturnReal(result, GR_SpriteCulling_IsOn() ? 1 : 0);
    }
}

BUILTIN_FUNCTION(F_GpuGetDepth)
{
    Script_ReturnReal(result, 0);
    if (CountIs(argc, 0, "gpu_get_depth() - shouldn't take any arguments")) Script_ReturnReal(result, GR_GetDrawDepth());
}

// Stores the script's integer itself, not a 0 or 1; F_GpuGetBlendEnable reduces it to a flag on
// reading.
BUILTIN_FUNCTION(F_GpuSetBlendEnable)
{
    SetValue(result, argc, args, RS_BlendEnable,
             "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)");
}

BUILTIN_FUNCTION(F_GpuSetZTestEnable)
{
    SetValue(result, argc, args, RS_DepthTest,
             "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)");
}

BUILTIN_FUNCTION(F_GpuSetZFunc)
{
    SetValue(result, argc, args, RS_DepthFunc, "gpu_set_zfunc() - should be passed a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetZWriteEnable)
{
    SetFlag(result, argc, args, RS_DepthWrite,
            "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)");
}

// Takes four arguments or one array of exactly four. All four are required even when fog is being
// switched off, since the count is checked before the enable value is read.
BUILTIN_FUNCTION(F_GpuSetFog)
{
    Script_ReturnReal(result, kSetterResult);
    RValue* v = SetterValues(argc, args, 4, false,
                             "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                             "gpu_set_fog() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    const int32_t enable = KVGetInt32(v, 0);
    Store(RS_FogEnable, static_cast<uint32_t>(enable));
    // Switching fog off keeps the colour and distances for the next time it is on.
    if (enable == 0) return;
    // The script's top byte is dropped and replaced by 255: 0x120000FF is stored as 0xFF0000FF.
    Store(RS_FogColour, kOpaque | (static_cast<uint32_t>(KVGetInt32(v, 1)) & ~kOpaque));
    Store(RS_FogStart, std::bit_cast<uint32_t>(KVGetFloat(v, 2)));
    Store(RS_FogEnd, std::bit_cast<uint32_t>(KVGetFloat(v, 3)));
}

BUILTIN_FUNCTION(F_GpuSetCullMode)
{
    SetValue(result, argc, args, RS_CullMode, "gpu_set_cullmode() - should be passed a single parameter");
}

// The mode number goes to GR_SetBlendMode and is not stored here. F_GpuGetBlendMode later works
// from the factors, not from this number.
BUILTIN_FUNCTION(F_GpuSetBlendMode)
{
    Script_ReturnReal(result, kSetterResult);
    if (CountIs(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) {
        GR_SetBlendMode(KVGetInt32(args, 0));
    }
}

BUILTIN_FUNCTION(F_GpuSetBlendModeExt)
{
    Script_ReturnReal(result, kSetterResult);
    RValue* v = SetterValues(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                             "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (v == nullptr) return;
    // Both values are converted before the first store, so a conversion that raises leaves all the
    // factors as they were.
    const uint32_t src = static_cast<uint32_t>(KVGetInt32(v, 0));
    const uint32_t dest = static_cast<uint32_t>(KVGetInt32(v, 1));
    Store(RS_SrcBlend, src);
    Store(RS_DestBlend, dest);
    // Alpha gets the colour pair too, which is what lets RecognisedBlendMode match the factors to
    // a mode afterwards.
    Store(RS_SrcBlendAlpha, src);
    Store(RS_DestBlendAlpha, dest);
    // The factor setters and the equation setters share this one flag, so whichever ran last
    // decides it.
    Store(RS_SeparateAlpha, 0);
}

BUILTIN_FUNCTION(F_GpuSetBlendModeExtSepAlpha)
{
    Script_ReturnReal(result, kSetterResult);
    RValue* v = SetterValues(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                             "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    // The order must match the script's value order, because value i is stored in kIds[i].
    constexpr int kIds[4] = {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha};
    for (int i = 0; i < 4; ++i) Store(kIds[i], static_cast<uint32_t>(KVGetInt32(v, i)));
    // Set even when the alpha pair equals the colour pair; the values are not compared.
    Store(RS_SeparateAlpha, 1);
}

BUILTIN_FUNCTION(F_GpuSetBlendEquation)
{
    Script_ReturnReal(result, kSetterResult);
    if (!CountIs(argc, 1, "gpu_set_blendequation() - should be passed a single parameter")) return;
    // Converted once and used for both operations, so colour and alpha cannot end up with
    // different equations here.
    const uint32_t code = EquationCode(KVGetInt32(args, 0));
    Store(RS_BlendOp, code);
    Store(RS_BlendOpAlpha, code);
    Store(RS_SeparateAlpha, 0);
}

// Needs two separate arguments, colour first; unlike the blend factor setters it has no array
// form.
BUILTIN_FUNCTION(F_GpuSetBlendEquationSepAlpha)
{
    Script_ReturnReal(result, kSetterResult);
    if (!CountIs(argc, 2, "gpu_set_blendequation() - should be passed two parameters")) return;
    Store(RS_BlendOp, EquationCode(KVGetInt32(args, 0)));
    Store(RS_BlendOpAlpha, EquationCode(KVGetInt32(args, 1)));
    Store(RS_SeparateAlpha, 1);
}

BUILTIN_FUNCTION(F_GpuSetColourWriteEnable)
{
    Script_ReturnReal(result, kSetterResult);
    RValue* v = SetterValues(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                             "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // Any value other than 0, negative ones included, turns the channel on: 1, 0, 1, 0 builds
        // 1 + 4 = 5, and four zeros build 0, which writes no channel.
        if (KVGetInt32(v, i) != 0) mask |= kWriteBits[i];
    }
    Store(RS_ColourWriteMask, mask);
}

BUILTIN_FUNCTION(F_GpuSetAlphaTestEnable)
{
    SetFlag(result, argc, args, RS_AlphaTest,
            "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)");
}

BUILTIN_FUNCTION(F_GpuSetAlphaTestRef)
{
    SetValue(result, argc, args, RS_AlphaRef,
             "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)");
}

BUILTIN_FUNCTION(F_GpuSetStencilEnable)
{
    SetFlag(result, argc, args, RS_StencilEnable, "gpu_set_stencil_enable() - should be passed a single parameter");
}

// A code outside 1..8 is reported and the previous stencil function stays in force.
BUILTIN_FUNCTION(F_GpuSetStencilFunc)
{
    SetCode(result, argc, args, RS_StencilFunc, "gpu_set_stencil_func() - should be given a single parameter",
            "Invalid argument cmp_func - should be one of the cmpfunc_* constants");
}

BUILTIN_FUNCTION(F_GpuSetStencilRef)
{
    SetValue(result, argc, args, RS_StencilRef, "gpu_set_stencil_ref() - should be given a single parameter");
}

// The integer is used as a bit pattern, so one that converts to -1 becomes 0xFFFFFFFF, a mask with
// every bit set.
BUILTIN_FUNCTION(F_GpuSetStencilReadMask)
{
    SetValue(result, argc, args, RS_StencilReadMask, "gpu_set_stencil_read_mask() - should be given a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetStencilWriteMask)
{
    SetValue(result, argc, args, RS_StencilWriteMask,
             "gpu_set_stencil_write_mask() - should be given a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetStencilFail)
{
    SetStencilOp(result, argc, args, RS_StencilFail, "gpu_set_stencil_fail() - should be passed a single parameter");
}

// Each of the three stencil outcomes has its own state, so setting this one leaves the operations
// for fail and pass alone.
BUILTIN_FUNCTION(F_GpuSetStencilDepthFail)
{
    SetStencilOp(result, argc, args, RS_StencilDepthFail,
                 "gpu_set_stencil_depth_fail() - should be passed a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetStencilPass)
{
    SetStencilOp(result, argc, args, RS_StencilPass, "gpu_set_stencil_pass() - should be passed a single parameter");
}

// Goes to the culling module that F_GpuGetSpriteCull asks; no render state is written.
BUILTIN_FUNCTION(F_GpuSetSpriteCull)
{
    Script_ReturnReal(result, kSetterResult);
    if (CountIs(argc, 1, "gpu_set_sprite_cull() - should be given a single parameter")) {
        GR_SpriteCulling_SetOn(KVGetBool(args, 0));
    }
}

BUILTIN_FUNCTION(F_GpuSetDepth)
{
    Script_ReturnReal(result, kSetterResult);
    if (CountIs(argc, 1, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)")) {
        // Narrowed from double to float, which keeps 24 significant bits, so a depth of 16777217
        // becomes 16777216.
        GR_SetDrawDepth(static_cast<float>(KVGetReal(args, 0)));
    }
}
