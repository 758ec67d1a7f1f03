// The texture-stage built-ins: filtering, repeat, mip settings and anisotropy of one stage or of all eight.
#include "Files/Builtins/GpuStateBuiltins.h"

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Platform/Console.h"

#include <bit>
#include <initializer_list>

namespace {

// Setters put this into result before checking anything, so the script gets -1 whether or not the
// setting was written.
constexpr double kSetterResult = -1.0;
// The mip, bias, anisotropy and mip-enable getters start from -1, the switches from 0.
constexpr double kValuePreset = -1.0;
constexpr double kSwitchPreset = 0.0;
constexpr int32_t kMinAniso = 1;
constexpr int32_t kMaxAniso = 16;
constexpr uint32_t kLinear = 1;
// Repeat is the zero value of the clamp fields, so switching repeat on writes 0 and switching it
// off writes 1. That is why the switch helpers take their on and off words from the caller.
constexpr uint32_t kWrap = 0;
constexpr uint32_t kClamp = 1;

RenderStateManager& Manager()
{
    return g_RenderStateManager;
}

// Reports the message as a script error on a mismatch. Callers must test the answer and stop
// before they read any argument.
bool CountIs(int argc, int expected, const char* message)
{
    if (argc == expected) return true;
    VM_ErrorText(message);
    return false;
}

// Also turns away the -1 that GetterStage gives after a wrong count, so getters need only this one
// check.
bool IsStage(int32_t stage)
{
    return stage >= 0 && stage < kSamplerStages;
}

// The stage a getter reads: 0, or the _ext form's argument; -1 after a wrong count.
int32_t GetterStage(int argc, RValue* args, bool ext, const char* message)
{
    // The count comes first, as args[0] may be read only when the _ext form really received it.
    if (!CountIs(argc, ext ? 1 : 0, message)) return -1;
    return ext ? KVGetInt32(args, 0) : 0;
}

// A field's value: floats for the mip levels and the bias, the unsigned word for the others.
double FieldValue(int32_t stage, int field, bool isFloat)
{
    // The state is kept as 32-bit words, so float fields need their bits reinterpreted, not
    // converted: a bias of -0.5 is the word 0xBF000000, which as a number would read 3204448256.
    const uint32_t word = Manager().GetSamplerState(stage, field);
    return isFloat ? static_cast<double>(std::bit_cast<float>(word)) : static_cast<double>(word);
}

// Shared body of the value getters. The preset stays in result after a wrong count and also,
// without any message, for a stage out of range such as 9.
void GetField(RValue& result, int argc, RValue* args, bool ext, int field, bool isFloat, const char* message)
{
    Script_ReturnReal(result, kValuePreset);
    const int32_t stage = GetterStage(argc, args, ext, message);
    if (IsStage(stage)) Script_ReturnReal(result, FieldValue(stage, field, isFloat));
}

// 1 when the stage's field holds the value, else 0.
void GetSwitch(RValue& result, int argc, RValue* args, bool ext, int field, uint32_t on, const char* message)
{
    Script_ReturnReal(result, kSwitchPreset);
    const int32_t stage = GetterStage(argc, args, ext, message);
    // Compares with one exact word; any other word in the field answers 0.
    if (IsStage(stage)) Script_ReturnReal(result, Manager().GetSamplerState(stage, field) == on ? 1 : 0);
}

// Writes the fields of every stage (first < 0) or of one stage; a stage outside 0..7 changes nothing.
void WriteFields(int32_t first, std::initializer_list<int> fields, uint32_t value)
{
    // A first of -1 runs over 0 to 7, a first of 3 over stage 3 alone.
    const int32_t from = first < 0 ? 0 : first;
    const int32_t to = first < 0 ? kSamplerStages : first + 1;
    if (first >= 0 && !IsStage(first)) return;
    for (int32_t stage = from; stage < to; ++stage) {
        for (int field : fields) Manager().SetSamplerState(stage, field, value);
    }
}

// The value argument of a setter: the first, or the second of an _ext form.
int ValueIndex(bool ext)
{
    return ext ? 1 : 0;
}

// The plain forms use -1, which WriteFields takes as all stages. A negative stage passed to an
// _ext form has the same effect.
int32_t SetterStage(RValue* args, bool ext)
{
    return ext ? KVGetInt32(args, 0) : -1;
}

// Shared body of the value setters. The number goes to the manager without a range check here,
// which is why anisotropy has its own helper.
void SetField(RValue& result, int argc, RValue* args, bool ext, int field, bool isFloat, const char* message)
{
    Script_ReturnReal(result, kSetterResult);
    if (!CountIs(argc, ext ? 2 : 1, message)) return;
    const int32_t stage = SetterStage(args, ext);
    // Must mirror FieldValue: a float field stores the bits (1.0 becomes 0x3F800000), the others
    // the integer, so that a getter reads back what was set.
    const uint32_t value = isFloat ? std::bit_cast<uint32_t>(KVGetFloat(args, ValueIndex(ext)))
                                   : static_cast<uint32_t>(KVGetInt32(args, ValueIndex(ext)));
    WriteFields(stage, {field}, value);
}

// Shared body of the on/off setters. It takes several fields, because filtering and repeat each
// consist of two that have to change together.
void SetSwitch(RValue& result, int argc, RValue* args, bool ext, std::initializer_list<int> fields, uint32_t on,
               uint32_t off, const char* message)
{
    Script_ReturnReal(result, kSetterResult);
    if (!CountIs(argc, ext ? 2 : 1, message)) return;
    const int32_t stage = SetterStage(args, ext);
    WriteFields(stage, fields, KVGetBool(args, ValueIndex(ext)) ? on : off);
}

// Out-of-range anisotropy only goes to the error console; the value is checked before the stage.
void SetAniso(RValue& result, int argc, RValue* args, bool ext, const char* message)
{
    Script_ReturnReal(result, kSetterResult);
    if (!CountIs(argc, ext ? 2 : 1, message)) return;
    const int32_t value = KVGetInt32(args, ValueIndex(ext));
    // Both ends are allowed. Returning here leaves every stage as it was, and the script still
    // gets -1.
    if (value < kMinAniso || value > kMaxAniso) {
        ErrorConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return;
    }
    // The stage is read only now, so a bad value is reported even if the stage is out of range
    // too; a bad stage alone is dropped silently by WriteFields.
    WriteFields(SetterStage(args, ext), {SF_MaxAniso}, static_cast<uint32_t>(value));
}

}  // namespace

// Looks at the magnification field only. The setters below write it together with the minification
// field, so one stands for both.
BUILTIN_FUNCTION(F_GpuGetTexFilter)
{
    GetSwitch(result, argc, args, false, SF_MagFilter, kLinear, "gpu_get_texfilter() - shouldn't take any arguments");
}

// A stage out of range answers 0, which a script cannot tell from filtering being off.
BUILTIN_FUNCTION(F_GpuGetTexFilterExt)
{
    GetSwitch(result, argc, args, true, SF_MagFilter, kLinear,
              "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index");
}

// Reads the U direction alone, as the setters give U and V the same word. Reads stage 0, although
// the plain setter writes all stages: after an _ext call on another stage the two can differ.
BUILTIN_FUNCTION(F_GpuGetTexRepeat)
{
    GetSwitch(result, argc, args, false, SF_ClampU, kWrap, "gpu_get_texrepeat() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetTexRepeatExt)
{
    GetSwitch(result, argc, args, true, SF_ClampU, kWrap,
              "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index");
}

// Returns the stored word itself and not a 0 or 1, since the mip filter is not treated as a
// switch.
BUILTIN_FUNCTION(F_GpuGetTexMipFilter)
{
    GetField(result, argc, args, false, SF_MipFilter, false, "gpu_get_texmipfilter() - shouldn't take any arguments");
}

BUILTIN_FUNCTION(F_GpuGetTexMipFilterExt)
{
    GetField(result, argc, args, true, SF_MipFilter, false,
             "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index");
}

// Being a float field, the bias can legitimately be -1, the same number the getter gives on
// failure.
BUILTIN_FUNCTION(F_GpuGetTexMipBias)
{
    GetField(result, argc, args, false, SF_MipBias, true, "gpu_get_texmipbias() - shouldn't take any parameters");
}

BUILTIN_FUNCTION(F_GpuGetTexMipBiasExt)
{
    GetField(result, argc, args, true, SF_MipBias, true,
             "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index");
}

BUILTIN_FUNCTION(F_GpuGetTexMinMip)
{
    GetField(result, argc, args, false, SF_MinLod, true, "gpu_get_texminmip() - shouldn't take any parameters");
}

BUILTIN_FUNCTION(F_GpuGetTexMinMipExt)
{
    GetField(result, argc, args, true, SF_MinLod, true,
             "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index");
}

BUILTIN_FUNCTION(F_GpuGetTexMaxMip)
{
    GetField(result, argc, args, false, SF_MaxLod, true, "gpu_get_texmaxmip() - shouldn't take any parameters");
}

BUILTIN_FUNCTION(F_GpuGetTexMaxMipExt)
{
    GetField(result, argc, args, true, SF_MaxLod, true, "gpu_get_texmaxmip_ext() - should take stage index");
}

// Valid settings made through SetAniso lie in 1 to 16, so -1 stands apart as the failure answer.
BUILTIN_FUNCTION(F_GpuGetTexMaxAniso)
{
    GetField(result, argc, args, false, SF_MaxAniso, false, "gpu_get_texmaxaniso() - shouldn't take any parameters");
}

BUILTIN_FUNCTION(F_GpuGetTexMaxAnisoExt)
{
    GetField(result, argc, args, true, SF_MaxAniso, false, "gpu_get_texmaxaniso_ext() - should take stage index");
}

// Goes through GetField, so despite sounding like a switch it returns the stored word, and -1
// rather than 0 when the call fails.
BUILTIN_FUNCTION(F_GpuGetTexMipEnable)
{
    GetField(result, argc, args, false, SF_MipMode, false, "gpu_get_texmipenable() - shouldn't take any parameters");
}

BUILTIN_FUNCTION(F_GpuGetTexMipEnableExt)
{
    GetField(result, argc, args, true, SF_MipMode, false, "gpu_get_texmipenable_ext() - should take stage index");
}

// Sets magnification and minification together on every stage; the mip filter is a separate
// setting and stays untouched.
BUILTIN_FUNCTION(F_GpuSetTexFilter)
{
    SetSwitch(result, argc, args, false, {SF_MagFilter, SF_MinFilter}, kLinear, 0,
              "gpu_set_texfilter() - should be passed a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetTexFilterExt)
{
    SetSwitch(result, argc, args, true, {SF_MagFilter, SF_MinFilter}, kLinear, 0,
              "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
}

// A true argument writes kWrap (0) to U and V of all eight stages, a false one kClamp (1).
BUILTIN_FUNCTION(F_GpuSetTexRepeat)
{
    SetSwitch(result, argc, args, false, {SF_ClampU, SF_ClampV}, kWrap, kClamp,
              "gpu_set_texrepeat() - should be passed a single parameter");
}

// For (2, false) only stage 2 changes, its U and V fields both becoming 1.
BUILTIN_FUNCTION(F_GpuSetTexRepeatExt)
{
    SetSwitch(result, argc, args, true, {SF_ClampU, SF_ClampV}, kWrap, kClamp,
              "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
}

// The argument is stored as an integer, so a fraction does not survive.
BUILTIN_FUNCTION(F_GpuSetTexMipFilter)
{
    SetField(result, argc, args, false, SF_MipFilter, false, "gpu_set_texmipfilter() - should be passed a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetTexMipFilterExt)
{
    SetField(result, argc, args, true, SF_MipFilter, false,
             "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)");
}

// The bias is stored in single precision, so a value such as 0.1 reads back slightly changed.
BUILTIN_FUNCTION(F_GpuSetTexMipBias)
{
    SetField(result, argc, args, false, SF_MipBias, true, "gpu_set_texmipbias() - should be passed a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetTexMipBiasExt)
{
    SetField(result, argc, args, true, SF_MipBias, true,
             "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)");
}

// Writes the lower mip limit only; it is not compared with the upper limit here, and the two may
// be set in either order.
BUILTIN_FUNCTION(F_GpuSetTexMinMip)
{
    SetField(result, argc, args, false, SF_MinLod, true, "gpu_set_texminmip() - should be passed a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetTexMinMipExt)
{
    SetField(result, argc, args, true, SF_MinLod, true,
             "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)");
}

BUILTIN_FUNCTION(F_GpuSetTexMaxMip)
{
    SetField(result, argc, args, false, SF_MaxLod, true, "gpu_set_texmaxmip() - should be passed a single parameter");
}

// The second argument is the limit, the first the stage; the count check makes sure both are
// there.
BUILTIN_FUNCTION(F_GpuSetTexMaxMipExt)
{
    SetField(result, argc, args, true, SF_MaxLod, true,
             "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)");
}

BUILTIN_FUNCTION(F_GpuSetTexMaxAniso)
{
    SetAniso(result, argc, args, false, "gpu_set_texmaxaniso() - should be passed a single parameter");
}

// The error text for a bad value is the same as in the plain form and does not name the stage.
BUILTIN_FUNCTION(F_GpuSetTexMaxAnisoExt)
{
    SetAniso(result, argc, args, true, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)");
}

// The integer is stored whole, not reduced to a bool, so the matching getter answers the same
// number again.
BUILTIN_FUNCTION(F_GpuSetTexMipEnable)
{
    SetField(result, argc, args, false, SF_MipMode, false, "gpu_set_texmipenable() - should be passed a single parameter");
}

BUILTIN_FUNCTION(F_GpuSetTexMipEnableExt)
{
    SetField(result, argc, args, true, SF_MipMode, false,
             "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)");
}
