// Graphics_ResetForTests: the drawing level's resets first, then the device layer's beneath them.
#include "Files/Graphics/GraphicsTestReset.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

// Returns the graphics code's global state to its starting values by running each module's own
// reset in turn. Surfaces and textures go first, then drawing and loading state, then the device
// layer's caches and records.
void Graphics_ResetForTests()
{
    GR_Surface_ResetForTest();
    GR_Texture_ResetForTest();
    GR_Draw_ResetStateForTest();
    TextureLoadManager_ResetForTest();
    TextureGroup_ResetForTest();
    EmbeddedImage_Reset();
    GR_D3D_ResetFrameStateForTest();
    GR_D3D_ResetTexturesForTest();
    VertexFormat_ResetForTest();
    GR_Matrix_ResetForTest();
    g_RenderStateManager.ResetForTest();
    // The getter returns a reference, so assigning a default-constructed cache overwrites the
    // shared one in place. The dirty-group mask below is cleared the same way, which leaves no
    // group marked from an earlier test.
    DeviceStateCache_Get() = DeviceStateCache();
    StateManager_DirtyGroups() = 0;
    GR_D3D_ResetDeviceRecordForTest();
    SharedRunnerBlock_ResetForTest();
}
