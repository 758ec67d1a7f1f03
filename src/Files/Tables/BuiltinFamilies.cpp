// The ordered list of built-in families and the start-up step that registers them.
#include "Files/Tables/BuiltinFamilies.h"

#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/Builtins/VertexBufferBuiltins.h"
#include "Files/Builtins/CameraBuiltins.h"
#include "Files/Builtins/FileFamily.h"
#include "Files/Builtins/GameFamily.h"
#include "Files/Builtins/Graphics3DFamily.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Builtins/InteractionFamily.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Builtins/MiscFamily.h"
#include "Files/Builtins/PhysicsFamily.h"
#include "Files/Builtins/PlatformServiceFamily.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/SoundFamily.h"
#include "Files/Builtins/TimeFamily.h"
#include "Files/Code/Script.h"
#include "Files/DS/Builtins/DsFamily.h"
#include "Files/IO/Builtins/GamepadFamily.h"
#include "Files/IO/Builtins/GestureFamily.h"
#include "Files/Layer/Builtins/LayerFamily.h"
#include "Files/Networking/Builtins/NetworkFamily.h"
#include "Files/Particle/Builtins/ParticleFamily.h"
#include "Files/Shader/Builtins/ShaderFamily.h"
#include "Platform/Console.h"
#include "UILayers/FlexPanelFunctions.h"
#include "multiplayer/MultiplayerFunctions.h"
#include "wallpaper/WallpaperFunctions.h"

namespace {

// Each array below holds the registrars of one row in kFamilies, run from left to right. Built-in
// indexes follow registration order, so swapping two entries, or adding one anywhere but at the
// very end, shifts the index of every built-in registered after that point. The arrays sit at
// namespace scope because the rows keep only spans over them, and that storage must last as long
// as the table.
constexpr BuiltinRegistrar kGame[] = {&Function_Game_Register};
constexpr BuiltinRegistrar kMath[] = {&Math_RegisterFunctions};
constexpr BuiltinRegistrar kGraphic[] = {&Function_Graphics_Init};
constexpr BuiltinRegistrar kFile[] = {&File_RegisterBuiltins};
constexpr BuiltinRegistrar kResource[] = {&Function_Resource_Register};
// Gestures have no label of their own: they register second here, under "Interaction..", so their
// indexes come right after the interaction built-ins.
constexpr BuiltinRegistrar kInteraction[] = {&Function_Interaction_Register, &Gesture_RegisterFunctions};
constexpr BuiltinRegistrar k3D[] = {&Function_3D_Init};
constexpr BuiltinRegistrar kParticle[] = {&Particle_Register};
constexpr BuiltinRegistrar kMisc[] = {&Function_FlexPanel_Register, &Function_Misc_Register};
constexpr BuiltinRegistrar kTime[] = {&Time_RegisterBuiltins};
constexpr BuiltinRegistrar kDS[] = {&DS_RegisterFunctions};
constexpr BuiltinRegistrar kSound[] = {&Function_Sound_Init};
constexpr BuiltinRegistrar kPhysics[] = {&Function_Physics_Register};
constexpr BuiltinRegistrar kGamepad[] = {&Gamepad_RegisterFunctions};
constexpr BuiltinRegistrar kBuffers[] = {&Buffer_RegisterFunctions, &VertexBuffer_RegisterBuiltins};
constexpr BuiltinRegistrar kNetworking[] = {&Network_Init};
constexpr BuiltinRegistrar kShaders[] = {&Shader_RegisterFunctions, &VertexFormat_RegisterBuiltins};
// The script core's internal "@@" family follows the platform services it has always been listed with.
constexpr BuiltinRegistrar kKavo[] = {&Kavo_RegisterFunctions, &InternalBuiltins_Register, &Win8_RegisterFunctions,
                                      &Platform_RegisterFunctions, &Function_Layer_Register};
// The wallpaper registrar runs last of all, so a new registrar placed after it leaves the existing
// indexes unchanged.
constexpr BuiltinRegistrar kMultiplayer[] = {&Multiplayer_RegisterFunctions, &Wallpaper_RegisterFunctions};

// Row order is both the log order and the index order. Each span takes its length from its array,
// so a longer array needs no change here, while a new array has no effect until a row names it.
constexpr BuiltinFamilyRow kFamilies[] = {
    {"Game..", kGame},
    {"Math..", kMath},
    {"Graphic..", kGraphic},
    {"File..", kFile},
    {"Resource..", kResource},
    {"Interaction..", kInteraction},
    {"3D..", k3D},
    {"Particle..", kParticle},
    {"Misc..", kMisc},
    {"Time..", kTime},
    {"DS..", kDS},
    {"Sound..", kSound},
    {"Physics..", kPhysics},
    {"Gamepad..", kGamepad},
    {"Buffers..", kBuffers},
    {"Networking..", kNetworking},
    {"Shaders..", kShaders},
    {"Kavo..", kKavo},
    {"Multiplayer..", kMultiplayer},
};

}  // namespace

// The view covers static storage and stays valid for the whole process. The camera registrar is
// not among the rows, so a caller that adds up the listed families misses it.
std::span<const BuiltinFamilyRow> BuiltinFamilies_List()
{
    return kFamilies;
}

void InitTDLFunctions()
{
    // The camera family is registered ahead of the others, as the start-up always has.
    Camera_RegisterFunctions();
    // Labels carry no line break, so they join into one line, "Game..Math..Graphic..". Each is
    // written before its registrars run, which leaves the family in progress as the last one named
    // if start-up stops midway.
    for (const BuiltinFamilyRow& family : kFamilies) {
        DebugConsole->Output("%s", family.label);
        for (BuiltinRegistrar registrar : family.registrars) {
            registrar();
        }
    }
    DebugConsole->Output("Fini\n");
}
