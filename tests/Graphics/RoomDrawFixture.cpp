// RoomDrawFixture: setting up and putting back a device and the room drawing state.
#include "Graphics/RoomDrawFixture.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerViewSpace.h"
#include "Files/Room/CRoom.h"
#include "Files/Sprite/SpriteDefault.h"

// Builds a room ready to be drawn on a real device and takes it apart again. The dispatch fixture
// comes first because it supplies the room that is sized at the end, and the device must have
// started a frame before drawing state is set. A failed frame start returns from here early, so
// derived fixtures have to check for a fatal failure.
void RoomDrawFixture::SetUp()
{
    DispatchTest::SetUp();
    m_device.Start();
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_Texture_SetInterpolation(false);
    Sprite_ListenForDeletes();
    Layer_InitPools();
    Layer_ResetIds();
    Camera_ResetManager();
    g_CameraManager.StartRoom();
    GR_ApplicationSurface_Reset();
    m_room->width = HeldDevice::Width();
    m_room->height = HeldDevice::Height();
}

void RoomDrawFixture::TearDown()
{
    // Surfaces are freed and the frame is finished while the device still runs; stopping it comes
    // after both.
    GR_Surface_FreeAll();
    GR_D3D_FinishFrame(false);
    m_device.Stop();
    g_CameraManager.EndRoom();
    Camera_ResetManager();
    GR_ApplicationSurface_Reset();
    Room_SetViewScales(1.0f, 1.0f);
    DispatchTest::TearDown();
    Layer_DropHeldUILayers();
}
