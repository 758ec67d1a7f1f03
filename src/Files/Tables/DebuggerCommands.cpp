// The debugger's command table: a row per command the debugger sends beyond pause, resume, restart, pick and quit, and what the rows read from the renderer and the UI layers.
//
// Reply rows (status, instances, structs, watches, execution state, arrays, data structures,
// buffers, data-structure values, textures, references) append their fields to the link's framed
// reply; packet rows (game data, step, breakpoints, debug information) answer a whole packet.
#include "Files/Tables/DebuggerCommands.h"

#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Graphics/DebuggerTextures.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "UILayers/UILayerChunkReader.h"

namespace {

int WriteRenderState(IBuffer* buffer)
{
    return GR_State_WriteToBuffer(&g_RenderStateManager, buffer);
}

constexpr DebugCommandRow kRows[] = {
    {DEBUG_COMMAND_STATUS, &Debug_WriteStatus, nullptr},
    {DEBUG_COMMAND_GAME_DATA, nullptr, &Debug_SendGameData},
    {DEBUG_COMMAND_STEP, nullptr, &Debug_StepFromPacket},
    {DEBUG_COMMAND_INSTANCES, &Debug_WriteInstances, nullptr},
    {DEBUG_COMMAND_STRUCTS, &Debug_WriteStructs, nullptr},
    {DEBUG_COMMAND_BREAKPOINTS, nullptr, &Debug_SetBreakpoints},
    {DEBUG_COMMAND_WATCHES, &Debug_EvaluateWatches, nullptr},
    {DEBUG_COMMAND_EXECUTION_STATE, &Debug_WriteExecutionState, nullptr},
    {DEBUG_COMMAND_ARRAYS, &Debug_WriteArrays, nullptr},
    {DEBUG_COMMAND_DATA_STRUCTURES, &Debug_ReadDataStructures, nullptr},
    {DEBUG_COMMAND_BUFFERS, &Debug_SendBuffers, nullptr},
    {DEBUG_COMMAND_SET_DS_VALUE, &Debug_SetDataStructureValue, nullptr},
    {DEBUG_COMMAND_TEXTURES, &Debug_SendTextures, nullptr},
    {DEBUG_COMMAND_DEBUG_INFO, nullptr, &Debug_SendDebugInfo},
    {DEBUG_COMMAND_REFERENCES, &Debug_WriteReferences, nullptr},
};

constexpr DebugCommandTable kCommands{
    kRows, DebugDataHooks{&WriteRenderState, &UILayer_DumpCreationCodes, &GR_Debug_ReadTexture, &GR_Debug_ListTextures}};

}  // namespace

const DebugCommandTable& DebuggerCommands_Get()
{
    return kCommands;
}
