// The room drawing pass on a real device: event order, instances through views and the application surface, the surface-stack check, walks that lose their layer, tiles and the path and self drawing built-ins.
#include "Graphics/DrawingTestSupport.h"
#include "Harness/BuiltinRowCall.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Graphics/RoomDrawFixture.h"
#include "Harness/FilterTestShaders.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Background/CBackground.h"
#include "Files/Debug/Profiler.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Font/Font_Main.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Layer/Builtins/LayerFamily.h"
#include "Files/Layer/LayerTilemapDraw.h"
#include "Files/Layer/LayerViewSpace.h"
#include "Files/Layer/RoomDrawEvents.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Object/ObjectLists.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Shader/CShader.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Support/GameData.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Files/Sprite/SpriteDraw.h"
#include "Files/Support/Support_Time.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The sprite's one colour, as the read-back words show it.
constexpr uint32_t kSpriteTexel = 0xFF2040C0;
// Opaque black. Background pixels are compared as whole words, so the alpha byte counts too.
constexpr uint32_t kBlack = 0xFF000000;
constexpr int32_t kSpriteSize = 4;

// Adds to the room fixture one layer at depth 0, a sprite with a single 4 x 4 frame of one colour,
// and a font made from that sprite. Page entry and frame list are members of the fixture, and the
// sprite merely points at them. They must therefore stay alive as long as the sprite can be drawn,
// and TearDown unhooks them.
class RoomDrawTest : public RoomDrawFixture {
protected:
    void SetUp() override
    {
        RoomDrawFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would create textures on a device that never started a frame.
        if (HasFatalFailure()) {
            return;
        }
        m_layer = Layer_Create(m_room, 0, "Instances", LAYER_KIND_ROOM);
        // Sixteen texels of 4 bytes, 64 bytes in all. With a single colour, a pixel test needs no
        // knowledge of which texel landed where.
        std::vector<uint32_t> texels(kSpriteSize * kSpriteSize, kSpriteTexel);
        m_page = GR_Texture_Create(kSpriteSize, kSpriteSize, reinterpret_cast<const uint8_t*>(texels.data()),
                                   static_cast<uint32_t>(texels.size() * 4), 6, 0);
        ASSERT_GE(m_page, 0);
        // The entry covers the whole page from (0, 0) without trimming, so the source, target and
        // original sizes are all 4 x 4.
        m_entry = TPageEntry{0, 0, kSpriteSize, kSpriteSize, 0, 0, kSpriteSize, kSpriteSize, kSpriteSize, kSpriteSize,
                             static_cast<int16_t>(m_page)};
        m_list[0] = &m_entry;
        m_sprite = Sprite_AddNew("spr_block");
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->tpes = m_list;
        sprite->frameCount = 1;
        sprite->width = sprite->height = kSpriteSize;
        // Needs the width and height set just before it.
        sprite->ComputeBoundingRadius();
        // Texts are drawn in a sprite font whose "#" is the block (the built-in font outlives devices).
        Font_Init();
        m_font = Font_AddSprite(m_sprite, '#', false, 0);
        ASSERT_GE(m_font, 0);
    }
    void TearDown() override
    {
        // The font was built from the sprite, so it goes first. The sprite then loses its frame
        // list, which is fixture memory and must not be left for the base teardown to find.
        Font_Free();
        Sprite_Get(m_sprite)->tpes = nullptr;
        RoomDrawFixture::TearDown();
    }

    // An instance of the object on the layer, visible, drawing the block sprite by default.
    CInstance* Place(CLayer* layer, float x, float y, int32_t object)
    {
        CInstance* instance = MakeInstance(x, y, object);
        // MakeInstance may already have put the instance on a layer. Taking it off first keeps it
        // on one layer, so it is not drawn twice.
        if (instance->HasFlag(INSTANCE_FLAG_ON_LAYER)) {
            Layer_RemoveInstance(m_room, instance);
        }
        Layer_AddInstanceToLayer(m_room, layer, instance, 0);
        instance->instanceFlags |= INSTANCE_FLAG_VISIBLE;
        instance->spriteIndex = m_sprite;
        return instance;
    }

    // View i shows the room rectangle through its own camera in the port.
    void ShowView(int32_t i, float x, float y, float w, float h, int32_t portX, int32_t portY, int32_t portW,
                  int32_t portH)
    {
        // A repeated call for the same view gives it a new camera and leaves the earlier one with
        // the manager until the fixture resets it. The views' master switch is turned on and stays
        // on, so a test that goes back to drawing without views must clear viewsEnabled itself.
        CCamera* camera = g_CameraManager.CreateCamera();
        Camera_SetViewRect(x, y, w, h, 0.0f, camera);
        RoomView* view = m_room->views[i];
        view->visible = true;
        view->portX = portX;
        view->portY = portY;
        view->portWidth = portW;
        view->portHeight = portH;
        view->cameraId = camera->GetID();
        m_room->viewsEnabled = true;
    }

    // The block's 4 x 4 pixels at (x, y) on the back buffer.
    void ExpectBlockAt(const std::vector<uint32_t>& pixels, int32_t x, int32_t y, const std::string& name)
    {
        // Pixels are stored row by row: on the 64-pixel-wide device a block at (8, 8) starts at
        // word 8 * 64 + 8 = 520. ASSERT_EQ leaves this helper at the first mismatch, but the
        // calling test goes on.
        for (int32_t dy = 0; dy < kSpriteSize; ++dy) {
            for (int32_t dx = 0; dx < kSpriteSize; ++dx) {
                ASSERT_EQ(pixels[static_cast<size_t>(y + dy) * HeldDevice::Width() + x + dx], kSpriteTexel)
                    << name << " at " << x + dx << "," << y + dy;
            }
        }
    }

    // Reduces the notes to their subtypes in the order the events ran, which lets a whole pass be
    // compared with one list.
    std::vector<int32_t> NotedSubtypes() const
    {
        std::vector<int32_t> subtypes;
        for (const EventNote& note : g_eventNotes) {
            subtypes.push_back(note.event.subtype);
        }
        return subtypes;
    }

    // A registered built-in called with self and other = self.
    RValue Call(const char* name, CInstance* self, std::vector<RValue> args)
    {
        return Builtin_CallRow(name, std::move(args), self, self);
    }

    // Layer at depth 0, owned by the room. The ids below stay -1 until SetUp has created what they
    // name.
    CLayer* m_layer = nullptr;
    int32_t m_page = -1;
    TPageEntry m_entry{};
    TPageEntry* m_list[1]{};
    int32_t m_sprite = -1;
    int32_t m_font = -1;
};

TEST_F(RoomDrawTest, TheEventsRunInPassOrderOncePerView)
{
    CObject* object = AddObject(0, "obj_trace");
    for (int32_t subtype : {EVENT_DRAW_PRE, EVENT_DRAW_BEGIN, EVENT_DRAW_NORMAL, EVENT_DRAW_END, EVENT_DRAW_POST,
                            EVENT_DRAW_GUI_BEGIN, EVENT_DRAW_GUI, EVENT_DRAW_GUI_END}) {
        AddHandler(object, EVENT_DRAW, subtype);
    }
    // The lists are built from the handlers that exist at this moment, so this has to follow the
    // AddHandler calls.
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    GR_ApplicationSurface_Enable(true);

    Room_DrawAllViews();
    const std::vector<int32_t> whole = {76, 72, 0, 73, 77, 74, 64, 75};
    EXPECT_EQ(NotedSubtypes(), whole) << "without views";

    // Drops the notes of the first pass, or the second comparison would see both passes in a row.
    g_eventNotes.clear();
    ShowView(0, 0, 0, 32, 48, 0, 0, 32, 48);
    ShowView(1, 0, 0, 32, 48, 32, 0, 32, 48);
    Room_DrawAllViews();
    // Two views repeat the three events 72, 0 and 73 and leave the other five single: 5 + 2 * 3 =
    // 11 entries.
    const std::vector<int32_t> twoViews = {76, 72, 0, 73, 72, 0, 73, 77, 74, 64, 75};
    EXPECT_EQ(NotedSubtypes(), twoViews) << "begin, draw and end per view";
    EXPECT_EQ(GR_Surface_StackCount(), 0);
}

TEST_F(RoomDrawTest, AnInstanceSpriteReachesTheBackBufferThroughViewsAndTheApplicationSurface)
{
    AddObject(0, "obj_block");
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    struct Case {
        const char* name;
        bool applicationSurface;
        bool views;
    };
    // The four cases cross the two switches, because either one changes the route the block takes
    // to the back buffer while the resulting pixels must stay the same.
    const Case cases[] = {{"surface, no views", true, false},
                          {"back buffer, no views", false, false},
                          {"surface, two views", true, true},
                          {"back buffer, two views", false, true}};
    for (const Case& c : cases) {
        GR_ApplicationSurface_Enable(c.applicationSurface);
        // ShowView leaves the views switched on, so a case without views has to switch them off,
        // whatever ran before it.
        m_room->viewsEnabled = false;
        if (c.views) {
            ShowView(0, 0, 0, 32, 48, 0, 0, 32, 48);
            ShowView(1, 0, 0, 32, 48, 32, 0, 32, 48);
        }
        // Wipes the block of the previous case, which would otherwise satisfy the checks of this
        // one.
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        // Drawing brings the surface in line with the switch: when off, it is neither in use nor
        // existing after the pass.
        EXPECT_EQ(GR_ApplicationSurface_Get()->inUse, c.applicationSurface) << c.name;
        EXPECT_EQ(GR_Surface_Exists(GR_ApplicationSurface_Get()->id), c.applicationSurface) << c.name;
        const std::vector<uint32_t> pixels = m_device.Pixels();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(HeldDevice::Width() * HeldDevice::Height()));
        ExpectBlockAt(pixels, 8, 8, c.name);
        if (c.views) {
            // Both views show the same room rectangle. The second port starts at x 32, so the
            // block at room x 8 appears again at 32 + 8 = 40.
            ExpectBlockAt(pixels, 40, 8, c.name);
        }
        // Pixel (20, 30) lies outside both copies of the block and catches a sprite that was
        // smeared or stretched over the target.
        EXPECT_NE(pixels[static_cast<size_t>(30) * HeldDevice::Width() + 20], kSpriteTexel) << c.name;
        EXPECT_EQ(GR_Surface_StackCount(), 0) << c.name;
    }
}

TEST_F(RoomDrawTest, AnEffectLayerFiltersWhatTheFartherLayersDrewIntoTheApplicationSurface)
{
    // The shader image is kept in a local for the whole test, and the game data's image is reset
    // at the end before this vector is destroyed.
    const std::vector<uint8_t> image = FilterTest_LoadShaders({{"_filter_x_shader", "invert"}});
    AddObject(0, "obj_block");
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    // Depth -10 is nearer than the block's layer at 0, so the filter runs after the block has been
    // drawn and can see it.
    CLayer* effects = Layer_Create(m_room, -10, "filter_x", LAYER_KIND_ROOM);
    g_EffectsManager.SetupLayerEffect(m_room, effects);
    ASSERT_EQ(m_room->effectLayerCount, 1);
    struct Case {
        bool applicationSurface;
        uint32_t block;
        uint32_t background;
    };
    // The surface's transparent background inverts to white and keeps its alpha 0. Straight to the back
    // buffer there is no surface to filter.
    const Case cases[] = {{true, 0xFFDFBF3F, 0x00FFFFFF}, {false, kSpriteTexel, kBlack}};
    for (const Case& c : cases) {
        GR_ApplicationSurface_Enable(c.applicationSurface);
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        const std::vector<uint32_t> pixels = m_device.Pixels();
        // Pixel (9, 9) is inside the block, which covers 8 to 11 in both directions; (40, 30) is
        // clear of it.
        EXPECT_EQ(pixels[9 * HeldDevice::Width() + 9], c.block) << std::hex << c.applicationSurface;
        EXPECT_EQ(pixels[30 * HeldDevice::Width() + 40], c.background) << std::hex << c.applicationSurface;
        EXPECT_EQ(GR_Surface_StackCount(), 0);
    }
    // The effect set up on the layer uses the shaders, so the effects manager is shut down before
    // they are freed.
    g_EffectsManager.Shutdown();
    g_EffectsManager.FreeInfos();
    Shader_FreeAll();
    GR_Shader_FreeAll();
    GameData_SetImage(nullptr, 0);
}

TEST_F(RoomDrawTest, AResizeOfTheApplicationSurfaceWaitsForTheNextFrameAndKeepAspectCentresIt)
{
    AddObject(0, "obj_block");
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 0, 0, 0);
    // The room is narrower than the window, yet the surface's first size follows the 64-pixel
    // window and not the 32-pixel room.
    m_room->width = 32;
    GR_ApplicationSurface_Enable(true);
    Room_DrawAllViews();
    ASSERT_EQ(GR_Surface_GetWidth(GR_ApplicationSurface_Get()->id), HeldDevice::Width());
    // A 32 x 48 room on a 32 x 48 surface in the 64 x 48 window: bars of 16 pixels left and right, the room drawn
    // at full scale into it.
    GR_ApplicationSurface_RequestResize(32, 48);
    EXPECT_EQ(GR_Surface_GetWidth(GR_ApplicationSurface_Get()->id), HeldDevice::Width()) << "not at once";
    // The flag sits on the global device, so it is on for this one frame and put back before
    // anything is checked.
    GR_D3D_Device().keepAspect = 1;
    GR_Draw_Clear(kBlack);
    Room_DrawAllViews();
    GR_D3D_Device().keepAspect = 0;
    EXPECT_EQ(GR_Surface_GetWidth(GR_ApplicationSurface_Get()->id), 32);
    const std::vector<uint32_t> pixels = m_device.Pixels();
    // Centring gives (64 - 32) / 2 = 16, which moves the block from room x 0 to window x 16
    // without changing its size.
    ExpectBlockAt(pixels, 16, 0, "fitted");
    EXPECT_EQ(pixels[static_cast<size_t>(2) * HeldDevice::Width() + 2], kBlack) << "the left bar";

    // Switched off it is freed and the room draws to the back buffer; back on it has its old size.
    GR_ApplicationSurface_Enable(false);
    Room_DrawAllViews();
    EXPECT_EQ(GR_ApplicationSurface_Get()->id, kNoApplicationSurface);
    GR_ApplicationSurface_Enable(true);
    Room_DrawAllViews();
    EXPECT_EQ(GR_Surface_GetWidth(GR_ApplicationSurface_Get()->id), 32);
}

TEST_F(RoomDrawTest, ALeftSurfaceIsReportedWithItsDepthAndTheNextFrameIsBalanced)
{
    CObject* object = AddObject(0, "obj_target");
    const int32_t surface = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_GE(surface, 0);
    bool setTarget = true;
    // The action takes setTarget by reference, so one handler can leave a target set in the first
    // frame and behave in the second.
    const int32_t action = AddAction([&](CInstance*, CInstance*) {
        if (setTarget) {
            GR_Surface_SetTarget(0, surface, -1);
        }
    });
    AddHandler(object, EVENT_DRAW, EVENT_DRAW_NORMAL, action);
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    // The reported depth is 1 in both modes: the level that the pass pushes for the application
    // surface is not counted against the game.
    for (bool applicationSurface : {true, false}) {
        GR_ApplicationSurface_Enable(applicationSurface);
        setTarget = true;
        ScriptErrorCapture errors;
        Room_DrawAllViews();
        EXPECT_EQ(errors.LastError(), "Unbalanced surface stack. You MUST use surface_reset_target() for each set. {1}\n")
            << applicationSurface;
        EXPECT_EQ(GR_Surface_StackCount(), 0) << "emptied, so later frames do not lose a level each";
        // The first error is cleared so that the balanced frame has to be silent by itself.
        errors.Clear();
        setTarget = false;
        Room_DrawAllViews();
        EXPECT_TRUE(errors.Errors().empty()) << applicationSurface;
        EXPECT_EQ(GR_Surface_StackCount(), 0);
    }
}

// The handler throws in the middle of the pass and the exception travels out of Room_DrawAllViews.
// What the pass had set by then, namely the surface stack, the running flag, the active camera and
// the viewport, has to be undone on that way out, or the next frame would start from it.
TEST_F(RoomDrawTest, AnErrorInsideThePassLeavesNoPassStateBehind)
{
    CObject* object = AddObject(0, "obj_fail");
    const int32_t action = AddAction([](CInstance*, CInstance*) { throw ScriptErrorThrown{"inside"}; });
    AddHandler(object, EVENT_DRAW, EVENT_DRAW_BEGIN, action);
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    GR_ApplicationSurface_Enable(true);
    EXPECT_THROW(Room_DrawAllViews(), ScriptErrorThrown);
    EXPECT_EQ(GR_Surface_StackCount(), 0) << "the application surface was popped";
    EXPECT_FALSE(Room_IsViewPassRunning());
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    // Elements 2 and 3 are the viewport's width and height.
    const int32_t* viewport = GR_D3D_Device().viewport;
    EXPECT_EQ(viewport[2], HeldDevice::Width());
    EXPECT_EQ(viewport[3], HeldDevice::Height());
}

TEST_F(RoomDrawTest, ADrawEventThatDestroysItsLayerEndsThatLayersWalkOnly)
{
    // The larger depth is drawn first, so the layer at 100 is walked and destroyed before the walk
    // reaches the one at -100.
    CLayer* first = Layer_Create(m_room, 100, "Far", LAYER_KIND_ROOM);
    CLayer* second = Layer_Create(m_room, -100, "Near", LAYER_KIND_ROOM);
    CObject* object = AddObject(0, "obj_note");
    // The id is copied because the layer pointer is no longer usable once the action has destroyed
    // the layer; the lookup at the end needs the id too.
    const int32_t firstId = first->id;
    const int32_t destroy = AddAction([&](CInstance* self, CInstance*) {
        if (self->layer == firstId) {
            Layer_Destroy(m_room, firstId);
        }
    });
    AddHandler(object, EVENT_DRAW, EVENT_DRAW_NORMAL, destroy);
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    CInstance* a = Place(first, 0, 0, 0);
    CInstance* b = Place(first, 0, 0, 0);
    CInstance* c = Place(second, 0, 0, 0);
    Room_DrawAllViews();
    std::vector<CInstance*> drawn;
    for (const EventNote& note : g_eventNotes) {
        drawn.push_back(note.self);
    }
    ASSERT_EQ(drawn.size(), 2u);
    // Which of the two instances is visited first is left open. What matters is that the other one
    // is not drawn after its layer has gone. The pointers are compared here and not followed, as
    // the layer's destruction may have taken the instances along.
    EXPECT_TRUE(drawn[0] == a || drawn[0] == b);
    EXPECT_EQ(drawn[1], c) << "the next layer still draws";
    EXPECT_EQ(Layer_FindByID(m_room, firstId), nullptr);
}

// The scale is the surface size divided by the extent of the visible ports: 64 / 32 = 2 across and
// 48 / 24 = 2 down. An empty port offers nothing to divide by, so the scale stays at 1, and the
// port is still registered because its view is visible.
TEST_F(RoomDrawTest, ViewScalesStretchTheVisiblePortsOverTheSurfaceAndStayOneForEmptyPorts)
{
    struct Case {
        const char* name;
        int32_t portW, portH;
        float scale;
    };
    const Case cases[] = {{"half-size ports", 32, 24, 2.0f}, {"empty port", 0, 0, 1.0f}};
    for (const Case& c : cases) {
        GR_ApplicationSurface_SetSize(HeldDevice::Width(), HeldDevice::Height());
        ShowView(0, 0, 0, 32, 24, 0, 0, c.portW, c.portH);
        Room_UpdateViews();
        EXPECT_EQ(Room_GetViewScaleX(), c.scale) << c.name;
        EXPECT_EQ(Room_GetViewScaleY(), c.scale) << c.name;
        ASSERT_NE(Window_GetViewPort(0), nullptr);
        EXPECT_TRUE(Window_GetViewPort(0)->registered) << c.name;
    }
    // With its view hidden, the port loses its registration and the scale returns to 1.
    m_room->views[0]->visible = false;
    Room_UpdateViews();
    EXPECT_EQ(Room_GetViewScaleX(), 1.0f) << "no visible port";
    EXPECT_FALSE(Window_GetViewPort(0)->registered);
}

TEST_F(RoomDrawTest, ABackgroundFillsTheTargetInItsColourOrStretchesItsSpriteOverTheRoom)
{
    auto* element = Layer_NewBackgroundElement();
    // Zeroed memory, so the options this test does not set, such as tiling, start out switched
    // off.
    element->data = static_cast<CLayerBackgroundData*>(MEMORY_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
    CLayerBackgroundData* data = element->data;
    data->visible = 1;
    data->spriteIndex = -1;
    data->xscale = data->yscale = 1.0f;
    data->blend = 0x00FF00;
    data->alpha = 1.0f;
    ASSERT_GE(Layer_AddElement(m_room, m_layer, element, true), 0);
    struct Case {
        const char* name;
        int32_t sprite;
        uint8_t stretch;
        uint32_t blend;
        uint32_t expected;
    };
    // The fill colour is pure green, which reads the same in either red-blue order. The sprite
    // case blends with white, which leaves its texels unchanged.
    const Case cases[] = {{"colour fill", -1, 0, 0x00FF00, 0xFF00FF00},
                          {"stretched sprite", m_sprite, 1, 0xFFFFFF, kSpriteTexel}};
    for (const Case& c : cases) {
        data->spriteIndex = c.sprite;
        data->stretch = c.stretch;
        data->blend = c.blend;
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        const std::vector<uint32_t> pixels = m_device.Pixels();
        ASSERT_FALSE(pixels.empty());
        // First pixel, one near the middle and the last. For 64 x 48 the middle one is 3072 / 2 +
        // 7 = 1543, column 7 of row 24, which is well away from the corners.
        for (size_t at : {size_t{0}, pixels.size() / 2 + 7, pixels.size() - 1}) {
            EXPECT_EQ(pixels[at], c.expected) << c.name << " at " << at;
        }
    }
    // Stretched over a room of 640 x 480, a 64 x 64 frame scales by 10 and 7.5: its 4 x 4 frame here
    // covers the 40 x 30 room from (0, 0) with one quad.
    m_room->width = 40;
    m_room->height = 30;
    const float bounds[4] = {0, 0, 64, 48};
    const WrittenVertices stretched = Drawing_Capture([&] { Layer_DrawBackground(bounds, m_layer, element); });
    // Six vertices are two triangles, so the sprite is one enlarged quad and not a row of repeated
    // ones.
    ASSERT_EQ(stretched.textured.size(), 6u);
    // The largest coordinates give the quad's far corner. A 4 x 4 frame reaches 40 and 30 at
    // scales of 40 / 4 = 10 and 30 / 4 = 7.5.
    float right = 0.0f, bottom = 0.0f;
    for (const VertexTextured& v : stretched.textured) {
        right = std::max(right, v.x);
        bottom = std::max(bottom, v.y);
    }
    EXPECT_FLOAT_EQ(right, 40.0f);
    EXPECT_FLOAT_EQ(bottom, 30.0f);
}

// A negative width means that the rectangle extends to the left of x. From 80 with width -8 it
// covers 72 to 80 and misses a view ending at 64, while from 66 it covers 58 to 66 and touches it.
// A shared edge counts as touching, so the tile starting at exactly 64 is kept.
TEST_F(RoomDrawTest, TilesAreCulledByTheRectangleTheyAreDrawnOver)
{
    const float view[4] = {0, 0, 64, 48};
    struct Case {
        const char* name;
        float x, y, w, h;
        bool touches;
    };
    const Case cases[] = {{"inside", 10, 10, 8, 8, true},
                          {"left of the view, shifted in by a layer offset of 100", -100 + 100 - 4, 0, 8, 8, true},
                          {"left of the view", -20, 0, 8, 8, false},
                          {"mirrored, wholly past the right edge", 80, 0, -8, 8, false},
                          {"mirrored, from just past the edge", 66, 0, -8, 8, true},
                          {"touching the right edge", 64, 0, 8, 8, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Layer_RectTouchesBounds(view, c.x, c.y, c.w, c.h), c.touches) << c.name;
    }
}

TEST_F(RoomDrawTest, AViewSpaceLayerDrawsInItsPortsPixelsAndPutsTheCameraBack)
{
    // The fractional width makes visible which steps keep a float and which go through an integer.
    ShowView(0, 10, 20, 300.6f, 200, 100, 50, 320, 240);
    Room_SetCurrentView(0);
    Room_SetViewScales(2.0f, 2.0f);
    CLayer* ui = Layer_Create(m_room, 0, "ViewUI", LAYER_KIND_VIEW_UI);
    CCamera* camera = g_CameraManager.GetCamera(m_room->views[0]->cameraId);
    g_CameraManager.SetActiveCamera(camera->GetID());
    // Four different small numbers, so the restored viewport cannot be mistaken for a default.
    GR_D3D_SetViewport(1, 2, 3, 4);

    Layer_BeginViewSpaceDraw(m_layer);
    EXPECT_EQ(GR_D3D_Device().viewport[0], 1) << "an ordinary layer changes nothing";
    Layer_BeginViewSpaceDraw(ui);
    // This points at the device's own array, not at a copy, so the checks after the end call see
    // the restored values through the same pointer.
    const int32_t* viewport = GR_D3D_Device().viewport;
    // The view scale of 2 applies to position and size alike: the port (100, 50, 320, 240) becomes
    // (200, 100, 640, 480).
    EXPECT_EQ(viewport[0], 200);
    EXPECT_EQ(viewport[1], 100);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    // Inside the bracket the camera's view starts at 0 but keeps its width, so positions on the
    // layer count from the view's corner instead of from the room's.
    EXPECT_EQ(camera->GetViewX(), 0.0f);
    EXPECT_FLOAT_EQ(camera->GetViewWidth(), 300.6f);
    Layer_EndViewSpaceDraw(ui);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 4);
    EXPECT_EQ(camera->GetViewX(), 10.0f);
    EXPECT_EQ(camera->GetViewWidth(), 300.0f) << "the saved size comes back truncated";
    // The current view and the active camera are global, so they are put back here. The fixture's
    // teardown restores the view scales.
    Room_SetCurrentView(0);
    g_CameraManager.SetActiveCamera(-1);
}

TEST_F(RoomDrawTest, ImmediateTileDrawingWarnsOfMissingTileSetsAndTilemaps)
{
    int32_t found = -1;
    // The registry outlives a single test, so the layer functions are registered only if an
    // earlier test has not done it.
    if (!Function_Find("draw_tile", &found)) {
        Function_Layer_Register();
    }
    auto* background = Layer_NewBackgroundElement();
    background->data = static_cast<CLayerBackgroundData*>(MEMORY_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
    const int32_t backgroundId = Layer_AddElement(m_room, m_layer, background, true);
    ScriptErrorCapture errors;
    // No tile set has the index 77. The call warns and returns -1, and it does not raise an error
    // that would end the script.
    RValue tile = Call("draw_tile", nullptr,
                       {RValue_MakeReal(77), RValue_MakeReal(1), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0)});
    EXPECT_EQ(RValue_ToReal(&tile), -1.0);
    ASSERT_FALSE(errors.Warnings().empty());
    EXPECT_NE(errors.Warnings().back().find("draw_tile() - couldn't find specified tilemap"), std::string::npos);
    // The id belongs to an existing element of another type, so finding an element is not enough:
    // its type has to be checked as well.
    Call("draw_tilemap", nullptr, {RValue_MakeReal(backgroundId), RValue_MakeReal(0), RValue_MakeReal(0)});
    EXPECT_NE(errors.Warnings().back().find("draw_tilemap() - couldn't find specified tilemap"), std::string::npos)
        << "a background element is no tilemap";
    // A wrong number of arguments is an error and not a warning, which is why the other capture is
    // read here.
    Call("draw_tilemap", nullptr, {RValue_MakeReal(1)});
    EXPECT_EQ(errors.LastError(), "draw_tilemap() - wrong number of arguments");
}

// Draws the same scene twice, first by the short walk and then by the layer-by-layer walk, and
// compares the whole back buffer. The two walks are separate routes through the pass, so a change
// to one must keep the other's result.
TEST_F(RoomDrawTest, TheFastAndTheFullWayOfADrawEventDrawTheSamePixels)
{
    CObject* object = AddObject(0, "obj_begin");
    const int32_t action = AddAction([&](CInstance* self, CInstance*) {
        // The handler draws a second block 20 pixels to the right of the instance, at 8 + 20 = 28,
        // so the event's own drawing can be told from the instance's sprite at 8.
        Sprite_Draw(*Sprite_Get(m_sprite), 0.0f, self->x + 20.0f, self->y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    });
    AddHandler(object, EVENT_DRAW, EVENT_DRAW_BEGIN, action);
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    std::vector<uint32_t> ways[2];
    for (int full = 0; full < 2; ++full) {
        if (full == 1) {
            // A layer script set anywhere makes the walks go layer by layer.
            Layer_EnsureScriptInstance();
        }
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        ways[full] = m_device.Pixels();
        ExpectBlockAt(ways[full], 28, 8, full == 1 ? "full way" : "fast way");
    }
    // The script instance is global state. Left in place, it would push later tests onto the full
    // walk.
    Layer_ReleaseScriptInstance();
    EXPECT_EQ(ways[0], ways[1]);
    // One handler ran in each of the two passes, so the walks agree on the number of events as
    // well as on the pixels.
    EXPECT_EQ(g_eventNotes.size(), 2u);
}

TEST_F(RoomDrawTest, LayerScriptNumbersThatNameNoScriptRunNothing)
{
    // Covers negative numbers, an index far past the scripts, and 5.0e9, which does not fit a
    // 32-bit integer and so must not wrap into a valid index.
    for (double number : {-1.0, -5.0, 99999.0, 5.0e9}) {
        Layer_RunScript(m_layer->id, RValue_MakeReal(number), EVENT_DRAW, EVENT_DRAW_NORMAL);
        // No script instance may be created for a number that names no script; otherwise the draw
        // walks would change to the full way.
        EXPECT_EQ(Layer_GetScriptInstance(), nullptr) << number;
    }
}

TEST_F(RoomDrawTest, AHiddenElementIsPassedOverAndItsNeighboursStillDraw)
{
    struct Placed {
        float x;
        bool visible;
    };
    // The elements are 12 pixels apart and 4 wide, so they cannot cover each other. The hidden one
    // is in the middle, which shows that the walk continues after it.
    const Placed placed[] = {{4.0f, true}, {16.0f, false}, {28.0f, true}};
    for (const Placed& p : placed) {
        CLayerSpriteElement* element = Layer_NewSpriteElement();
        element->spriteIndex = m_sprite;
        element->x = p.x;
        element->y = 8.0f;
        element->visible = p.visible ? 1 : 0;
        ASSERT_GE(Layer_AddElement(m_room, m_layer, element, true), 0);
    }
    GR_ApplicationSurface_Enable(false);
    GR_Draw_Clear(kBlack);
    Room_DrawAllViews();
    const std::vector<uint32_t> pixels = m_device.Pixels();
    for (const Placed& p : placed) {
        // Samples two pixels in from the corner: for x 4 and y 8 that is pixel (6, 10).
        const uint32_t centre = pixels[static_cast<size_t>(8 + kSpriteSize / 2) * HeldDevice::Width() +
                                       static_cast<size_t>(p.x) + kSpriteSize / 2];
        EXPECT_EQ(centre, p.visible ? kSpriteTexel : kBlack) << "the element at x " << p.x;
    }
}

TEST_F(RoomDrawTest, ATextElementCentredOnItsFrameDrawsAroundItsPositionAndRestoresTheWorld)
{
    auto* text = Layer_NewTextElement();
    // Two characters and the terminator. The element is given its own block from the memory
    // manager instead of a pointer to the literal.
    char* copy = static_cast<char*>(MEMORY_ALLOC(3));
    std::memcpy(copy, "##", 3);
    text->text = copy;
    text->font = m_font;
    text->x = 32.0f;
    text->y = 24.0f;
    // Origin 4 places the frame's centre on the position. Half of 20 x 10 is subtracted from (32,
    // 24), which gives the corner (22, 19) that the lit pixels are checked against.
    text->origin = 4;
    text->wrap = 1;
    text->frameWidth = 20.0f;
    text->frameHeight = 10.0f;
    ASSERT_GE(Layer_AddElement(m_room, m_layer, text, true), 0);
    GR_ApplicationSurface_Enable(false);
    GR_Draw_Clear(kBlack);
    Room_DrawAllViews();
    const std::vector<uint32_t> pixels = m_device.Pixels();
    // The frame's centre sits on (32, 24): the box runs from (22, 19).
    int lit = 0;
    // The minimums start past the far edges, so a screen without a lit pixel also fails the
    // comparisons below.
    int32_t minX = HeldDevice::Width();
    int32_t minY = HeldDevice::Height();
    for (int32_t y = 0; y < HeldDevice::Height(); ++y) {
        for (int32_t x = 0; x < HeldDevice::Width(); ++x) {
            if (pixels[static_cast<size_t>(y) * HeldDevice::Width() + x] == kBlack) {
                continue;
            }
            ++lit;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            EXPECT_GE(x, 22) << y;
            EXPECT_GE(y, 19) << x;
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_LT(minX, 32) << "moved left by half the frame";
    EXPECT_LT(minY, 24) << "moved up by half the frame";
    // The text is placed through the world matrix, and leaving it moved would shift whatever is
    // drawn next. The comparison is by bytes, so the matrix has to be exactly the identity.
    Matrix4 world;
    GR_Matrix_Get(kMatrixWorld, &world);
    EXPECT_EQ(std::memcmp(world.m, Matrix_Identity().m, sizeof world.m), 0);
}

TEST_F(RoomDrawTest, AFramedTextWiderThanItsFrameIsClippedToIt)
{
    auto* text = Layer_NewTextElement();
    // Sixteen glyphs of 4 pixels come to 64, far over the frame's 10, and the text holds no space
    // at which it could be broken.
    const char kLong[] = "################";
    char* copy = static_cast<char*>(MEMORY_ALLOC(sizeof kLong));
    std::memcpy(copy, kLong, sizeof kLong);
    text->text = copy;
    text->font = m_font;
    text->x = 8.0f;
    text->y = 8.0f;
    text->wrap = 1;
    text->frameWidth = 10.0f;
    text->frameHeight = 10.0f;
    ASSERT_GE(Layer_AddElement(m_room, m_layer, text, true), 0);
    // Drawn into the application surface, whose depth buffer holds the stencil, cleared black.
    GR_ApplicationSurface_Enable(true);
    // Clearing to black makes a pixel with any colour in it one that the text has lit.
    m_room->clearDisplayBuffer = true;
    Window_SetColour(0);
    // The second frame shows that the clip works again after its own leftovers in the stencil.
    for (int frame = 0; frame < 2; ++frame) {
        Room_DrawAllViews();
        const std::vector<uint32_t> pixels = m_device.Pixels();
        int lit = 0;
        for (int32_t y = 0; y < HeldDevice::Height(); ++y) {
            for (int32_t x = 0; x < HeldDevice::Width(); ++x) {
                // Alpha is masked out: it says nothing about whether a glyph was drawn here, and
                // black pixels may differ in it.
                if ((pixels[static_cast<size_t>(y) * HeldDevice::Width() + x] & 0xFFFFFF) != 0) {
                    ++lit;
                    // The frame (0, 0) to (11, 11) in the element's space.
                    EXPECT_LE(x, 19) << frame << " " << y;
                    EXPECT_LE(y, 19) << frame << " " << x;
                }
            }
        }
        EXPECT_GT(lit, 0) << frame;
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_StencilEnable), 0u) << "put back after the clip";
    }
}

TEST_F(RoomDrawTest, ADeactivatedInstanceOnARoomLayerEndsItsDrawing)
{
    AddObject(0, "obj_block");
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    CInstance* asleep = Place(m_layer, 40, 8, 0);
    // The flags are set by hand and the element is reordered afterwards, so that the layer takes
    // note of the new state before it is drawn.
    asleep->instanceFlags |= INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ACTIVATION_LISTED;
    Layer_ReorderInstanceElement(m_room, asleep);
    GR_ApplicationSurface_Enable(false);
    GR_Draw_Clear(kBlack);
    Room_DrawAllViews();
    const std::vector<uint32_t> pixels = m_device.Pixels();
    ExpectBlockAt(pixels, 8, 8, "the active one");
    EXPECT_EQ(pixels[static_cast<size_t>(9) * HeldDevice::Width() + 41], kBlack) << "the deactivated one";
    // The flags are taken back because they were set directly, without the instance being entered
    // in the lists they refer to.
    asleep->instanceFlags &= ~(INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ACTIVATION_LISTED);
}

// A 4 x 2 image of two 2 x 2 tiles; tile 1 shows the right one.
class TileDrawTest : public DeviceTest {
protected:
    // Stored by rows of four, so tile 1 is made of the texels 2, 3, 6 and 7. The eight colours
    // differ, which makes a wrong texel visible by its value.
    static constexpr uint32_t kTexels[8] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF,
                                            0xFFFF00FF, 0xFFFFFF00, 0xFF808080, 0xFF4080C0};
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_Texture_SetInterpolation(false);
        m_texture = GR_Texture_Create(4, 2, reinterpret_cast<const uint8_t*>(kTexels), sizeof kTexels, 6, 0);
        ASSERT_GE(m_texture, 0);
        m_entry = TPageEntry{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, static_cast<int16_t>(m_texture)};
        // Both sets describe the same two tiles. They differ in where the image comes from, a
        // texture of its own or an entry on a texture page, because drawing has a separate quad
        // mode for each.
        for (CBackground* set : {&m_wholeTexture, &m_page}) {
            set->width = 4;
            set->height = 2;
            set->tileWidth = set->tileHeight = 2;
            set->tileColumns = 2;
            set->frameCount = 1;
            set->tileCount = 2;
            set->frames = reinterpret_cast<const uint8_t*>(kFrames);
        }
        m_wholeTexture.texture = m_texture;
        m_page.pageEntry = &m_entry;
        m_page.ownsPageEntry = 1;
    }
    void TearDown() override
    {
        // The sets point at memory that belongs to the fixture, although one of them is marked as
        // owning its page entry. The pointers are cleared before the sets are destroyed, so that
        // their cleanup finds nothing to free.
        for (CBackground* set : {&m_wholeTexture, &m_page}) {
            set->frames = nullptr;
            set->pageEntry = nullptr;
            set->texture = -1;
        }
        GR_D3D_FinishFrame(false);
        DeviceTest::TearDown();
    }

    // One entry per tile for a single animation frame: tile 0 shows picture 0 and tile 1 shows
    // picture 1.
    static constexpr uint32_t kFrames[2] = {0, 1};
    int32_t m_texture = -1;
    TPageEntry m_entry{};
    CBackground m_wholeTexture;
    CBackground m_page;
};

TEST_F(TileDrawTest, MirroredFlippedAndTurnedTilesShowTheirTexelsInBothQuadModes)
{
    struct Case {
        const char* name;
        uint32_t bits;
        // The texel (row, column of the tile) that lands on tile pixel (x, y).
        int (*row)(int x, int y);
        int (*column)(int x, int y);
    };
    // The turned case is a quarter turn clockwise. Pixel (0, 0) takes row 1 and column 0, texel 1
    // * 4 + 2 + 0 = 6, and the tile's top left texel, number 2, ends up at the top right.
    const Case cases[] = {
        {"plain", 0, [](int, int y) { return y; }, [](int x, int) { return x; }},
        {"mirrored", TILE_MIRROR_BIT, [](int, int y) { return y; }, [](int x, int) { return 1 - x; }},
        {"flipped", TILE_FLIP_BIT, [](int, int y) { return 1 - y; }, [](int x, int) { return x; }},
        {"turned", TILE_ROTATE_BIT, [](int x, int) { return 1 - x; }, [](int, int y) { return y; }},
    };
    const float bounds[4] = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    // White at full alpha leaves the texels as they are; a colour left over from another test
    // would tint them.
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0);
    for (const Case& c : cases) {
        for (const CBackground* set : {&m_wholeTexture, &m_page}) {
            const char* mode = set == &m_page ? "page" : "texture";
            GR_Draw_Clear(0xFF000000);
            // The flag bits share one word with the tile index, so the index 1 is joined with the
            // case's bit.
            Tile_Draw(bounds, set, 1u | c.bits, 0.0f, 8.0f, 8.0f, 0.0f);
            const std::vector<uint32_t> pixels = ScreenPixels();
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 2; ++x) {
                    // Four texels make a row, and the 2 skips tile 0 to reach the columns of tile
                    // 1.
                    const uint32_t texel = kTexels[c.row(x, y) * 4 + 2 + c.column(x, y)];
                    EXPECT_EQ(pixels[static_cast<size_t>(8 + y) * kWidth + 8 + x], texel)
                        << c.name << " " << mode << " at " << x << "," << y;
                }
            }
        }
    }
    // Tile indexes past the set and empty frames draw nothing.
    const WrittenVertices none = Drawing_Capture([&] {
        // The set has two tiles, so index 7 is past its end, and index 0 is the empty cell.
        Tile_Draw(bounds, &m_page, 7u, 0.0f, 8.0f, 8.0f, 0.0f);
        Tile_Draw(bounds, &m_page, 0u, 0.0f, 8.0f, 8.0f, 0.0f);
    });
    EXPECT_EQ(none.total, 0);
}

// The set has one animation frame, so -1, 3 and -7.5 all have to wrap to frame 0 and give one quad
// of six vertices. A NaN cannot be wrapped to a frame and draws nothing.
TEST_F(TileDrawTest, AnAnimationFrameWrapsAlsoBelowZero)
{
    const float bounds[4] = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    for (float frame : {-1.0f, 3.0f, -7.5f}) {
        const WrittenVertices drawn = Drawing_Capture([&] { Tile_Draw(bounds, &m_page, 1u, frame, 0, 0, 0); });
        EXPECT_EQ(drawn.total, 6) << frame;
    }
    const WrittenVertices nan = Drawing_Capture(
        [&] { Tile_Draw(bounds, &m_page, 1u, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0); });
    EXPECT_EQ(nan.total, 0);
}

// A clock that moves one microsecond at every reading, so that every timed stretch is seen.
int64_t g_steppingNow = 0;
// Returns 1, 2, 3 and so on, so two readings differ by at least one and a timed stretch cannot
// come out as 0.
int64_t SteppingClock()
{
    return ++g_steppingNow;
}
// Waiting is skipped, as this clock does not advance with real time and a sleep would gain
// nothing.
void NoSleep(int64_t, bool) {}
const TimeTestHook kSteppingClock = {&SteppingClock, &NoSleep};

// The stepping clock and a started profiler for one test, both gone at its end whatever happens.
struct SteppingProfile {
    // The hook is installed in the initialiser, before the body starts the profiler, so the
    // profiler's first reading already comes from the stepping clock.
    SteppingProfile() : previous(Time_SetTestHook(&kSteppingClock))
    {
        g_Profiler.Init(nullptr, 0);
        g_Profiler.SetEnabled(true);
    }
    // Undoes the constructor in reverse order. It also runs when a failed ASSERT leaves the test
    // early.
    ~SteppingProfile()
    {
        g_Profiler.Free();
        Time_SetTestHook(previous);
    }
    // A copy would free the profiler and restore the hook a second time, so copying is ruled out.
    SteppingProfile(const SteppingProfile&) = delete;
    SteppingProfile& operator=(const SteppingProfile&) = delete;
    const TimeTestHook* previous;
};

TEST_F(RoomDrawTest, TheProfilerSeesTheRoomDrawEachViewAndTheTimedSurfaceSwitches)
{
    AddObject(0, "obj_block");
    ObjectLists_Build(EVENT_DRAW, EVENT_DRAW_POST);
    Place(m_layer, 8, 8, 0);
    GR_ApplicationSurface_Enable(true);
    m_room->clearDisplayBuffer = true;
    ShowView(0, 0, 0, 32, 48, 0, 0, 32, 48);
    ShowView(1, 0, 0, 32, 48, 32, 0, 32, 48);
    const SteppingProfile profile;
    // Planted before the frame starts, so that the reset in BeginFrame has something to clear.
    Profiler_AddSurfaceSwitchTime(1000);
    g_Profiler.BeginFrame();
    EXPECT_EQ(Profiler_GetSurfaceSwitchTime(), 0);  // a frame statistic: every frame starts at 0
    Room_DrawAllViews();
    g_Profiler.EndFrame();
    // The application surface's pop and the two views' depth clears, each at least one reading apart.
    EXPECT_GE(Profiler_GetSurfaceSwitchTime(), 3);

    const std::vector<ProfilerNode>& nodes = g_Profiler.Nodes();
    // A node's key packs its kind into the high bits above the section id.
    const auto section = [](uint32_t id) { return (PROFILER_KIND_SECTION << PROFILER_KIND_SHIFT) | id; };
    ASSERT_GE(nodes.size(), 3u);
    // Nodes refer to each other by index into one array: firstChild leads down, nextSibling leads
    // across, and a negative index ends the chain. The first child of the root, node 0, is the
    // room drawing.
    const ProfilerNode& room = nodes[static_cast<size_t>(nodes[0].firstChild)];
    EXPECT_EQ(room.key, section(PROFILER_SECTION_DRAW_ROOM));
    EXPECT_EQ(room.calls, 1u);
    int32_t view = room.firstChild;
    // The view drawing may have siblings under the room, so the chain is searched instead of
    // relying on its position.
    while (view >= 0 && nodes[static_cast<size_t>(view)].key != section(PROFILER_SECTION_DRAW_THE_ROOM)) {
        view = nodes[static_cast<size_t>(view)].nextSibling;
    }
    ASSERT_GE(view, 0) << "no view drawing under the room drawing";
    // Repeated entries under the same parent are merged into one node, which counts both views.
    EXPECT_EQ(nodes[static_cast<size_t>(view)].calls, 2u);  // once per view
    EXPECT_EQ(g_Profiler.OpenEntries(), 0);
}

TEST_F(RoomDrawTest, APathDrawsAVertexEveryFourPixelsFromWhereItStarts)
{
    int32_t found = -1;
    if (!Function_Find("draw_path", &found)) {
        Function_Graphics_Init();
    }
    const int32_t index = Path_Add();
    CPath* path = Path_Get(index);
    path->SetClosed(false);
    path->AddPoint(0, 0, 100);
    path->AddPoint(100, 0, 100);
    GR_Draw_SetColour(0x112233);
    const WrittenVertices moved = Drawing_Capture([&] {
        Call("draw_path", nullptr,
             {RValue_MakeReal(index), RValue_MakeReal(10), RValue_MakeReal(20), RValue_MakeBool(false)});
    });
    // The open path is 100 long and is stepped by 4 from 0 to 96, which makes 25 vertices. The
    // offset (10, 20) is added to them all, so the last one lies at x 106.
    ASSERT_EQ(moved.coloured.size(), 25u);
    EXPECT_EQ(moved.primType, kPrimLineStrip);
    EXPECT_FLOAT_EQ(moved.coloured[0].x, 10.0f);
    EXPECT_FLOAT_EQ(moved.coloured[0].y, 20.0f);
    EXPECT_FLOAT_EQ(moved.coloured[24].x, 10.0f + 96.0f) << "the last vertex stops short of the end";
    const WrittenVertices closed = Drawing_Capture([&] {
        path->SetClosed(true);
        Call("draw_path", nullptr, {RValue_MakeReal(index), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeBool(true)});
    });
    // Closing adds the way back, so the length is 200: 50 steps of 4 and one more vertex at the
    // start point.
    EXPECT_EQ(closed.coloured.size(), 51u) << "a closed path comes back to its start";

    ScriptErrorCapture errors;
    // No path exists at this index. The built-in reports an error, and so does draw_self below,
    // which is called without an instance.
    Call("draw_path", nullptr, {RValue_MakeReal(index + 5), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeBool(true)});
    EXPECT_EQ(errors.LastError(), "Trying to drawn non-existing path.");
    Call("draw_self", nullptr, {});
    EXPECT_EQ(errors.LastError(), "draw_self() can only be called from an instance\n");
}

TEST_F(TileDrawTest, ATilemapVisitsOnlyTheCellsInTheViewUnlessCullingIsOff)
{
    CLayerTilemapElement map;
    map.width = map.height = 100;
    // Every cell holds tile 1, so the number of quads drawn equals the number of cells visited.
    std::vector<uint32_t> cells(static_cast<size_t>(map.width * map.height), 1u);
    map.cells = cells.data();
    const float bounds[4] = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    struct Case {
        const char* name;
        float x;
        bool culling;
        int32_t quads;
    };
    // 2 x 2 tiles: 33 columns (the view's 32 and the one its right edge touches) by 25 rows.
    const Case cases[] = {{"at the origin", 0, true, 33 * 25},
                          {"far to the left", -100000, true, 0},
                          {"beyond the int range", -1e30f, true, 0},
                          {"culling off", 0, false, 100 * 100}};
    for (const Case& c : cases) {
        GR_SpriteCulling_SetOn(c.culling);
        const WrittenVertices drawn =
            Drawing_Capture([&] { Tilemap_DrawWithSet(bounds, &m_page, nullptr, &map, c.x, 0.0f, 0.0f); });
        // Six vertices make a quad, so the 33 * 25 = 825 visible cells give 4950.
        EXPECT_EQ(drawn.total, c.quads * 6) << c.name;
        // Quads are written in runs of limited size. The division rounds up, giving the smallest
        // number of vertex requests that can hold them.
        EXPECT_GE(drawn.requests, (c.quads + Tilemap_QuadsPerRun() - 1) / Tilemap_QuadsPerRun()) << c.name;
    }
    // Culling is a global switch, so it is put back for the checks below and for later tests.
    GR_SpriteCulling_SetOn(true);
    // Tiles past the set, a frame past the animation and a non-finite frame draw nothing.
    std::fill(cells.begin(), cells.end(), 9u);
    EXPECT_EQ(Drawing_Capture([&] { Tilemap_DrawWithSet(bounds, &m_page, nullptr, &map, 0, 0, 0); }).total, 0);
    // The cells are valid again, so the frame alone can be the reason that nothing is drawn.
    std::fill(cells.begin(), cells.end(), 1u);
    // A tilemap does not wrap its own frame: 5 is past the single frame and draws nothing, whereas
    // Tile_Draw wraps the 3 it is given.
    for (float frame : {5.0f, std::numeric_limits<float>::infinity()}) {
        map.frame = frame;
        EXPECT_EQ(Drawing_Capture([&] { Tilemap_DrawWithSet(bounds, &m_page, nullptr, &map, 0, 0, 0); }).total, 0)
            << frame;
    }
    // The cells belong to the vector, which is destroyed before the map because it was declared
    // later. The pointer must not outlive it.
    map.cells = nullptr;
}

// Without a layer the arguments give the place and the element's own (10, 10) is ignored. With a
// layer it is the other way round: x is 50 + 10 = 60, y is 0 + 10 = 10, and the given (4, 6) has
// no effect.
TEST_F(TileDrawTest, ATilemapWithoutLayerSitsAtTheGivenPlaceAndOnALayerAtBothOffsets)
{
    CLayerTilemapElement map;
    map.width = map.height = 1;
    uint32_t cell = 1u;
    map.cells = &cell;
    map.x = 10.0f;
    map.y = 10.0f;
    CLayer layer;
    layer.x = 50.0f;
    const float bounds[4] = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
    const WrittenVertices given =
        Drawing_Capture([&] { Tilemap_DrawWithSet(bounds, &m_page, nullptr, &map, 4.0f, 6.0f, 0.0f); });
    ASSERT_EQ(given.textured.size(), 6u);
    EXPECT_EQ(given.textured[0].x, 4.0f);
    EXPECT_EQ(given.textured[0].y, 6.0f);
    const WrittenVertices layered =
        Drawing_Capture([&] { Tilemap_DrawWithSet(bounds, &m_page, &layer, &map, 4.0f, 6.0f, 0.0f); });
    ASSERT_EQ(layered.textured.size(), 6u);
    EXPECT_EQ(layered.textured[0].x, 60.0f);
    EXPECT_EQ(layered.textured[0].y, 10.0f);
    // The cell is a local variable, so the map lets go of it before its own destruction.
    map.cells = nullptr;
}

}  // namespace

TEST_F(RoomDrawTest, TheCursorPlaysItsSpritesFramesAndANewCursorStartsAtTheFirst)
{
    // Two 4 x 4 frames side by side on one page: red, then green.
    constexpr uint32_t kRed = 0xFFFF0000;
    constexpr uint32_t kGreen = 0xFF00FF00;
    // Two frames of 16 texels form one image 8 wide and 4 high; the left half of a row is red, the
    // right half green.
    std::vector<uint32_t> texels(2 * kSpriteSize * kSpriteSize);
    for (int32_t y = 0; y < kSpriteSize; ++y) {
        for (int32_t x = 0; x < 2 * kSpriteSize; ++x) {
            texels[static_cast<size_t>(y * 2 * kSpriteSize + x)] = x < kSpriteSize ? kRed : kGreen;
        }
    }
    const int32_t page = GR_Texture_Create(2 * kSpriteSize, kSpriteSize, reinterpret_cast<const uint8_t*>(texels.data()),
                                           static_cast<uint32_t>(texels.size() * 4), 6, 0);
    ASSERT_GE(page, 0);
    // The entries differ in their source x, 0 and 4, and share the page.
    TPageEntry frames[2] = {
        {0, 0, kSpriteSize, kSpriteSize, 0, 0, kSpriteSize, kSpriteSize, kSpriteSize, kSpriteSize, static_cast<int16_t>(page)},
        {kSpriteSize, 0, kSpriteSize, kSpriteSize, 0, 0, kSpriteSize, kSpriteSize, kSpriteSize, kSpriteSize,
         static_cast<int16_t>(page)}};
    TPageEntry* list[2] = {&frames[0], &frames[1]};
    const int32_t animated = Sprite_AddNew("spr_cursor");
    CSprite* sprite = Sprite_Get(animated);
    sprite->tpes = list;
    sprite->frameCount = 2;
    sprite->width = sprite->height = kSpriteSize;
    // One animation frame per game frame, so a drawn frame moves the cursor on by exactly one
    // picture.
    sprite->playbackSpeed = 1.0f;
    sprite->playbackSpeedType = SPRITE_SPEED_PER_GAME_FRAME;
    sprite->ComputeBoundingRadius();
    GR_ApplicationSurface_Enable(false);
    // The mouse is placed at (20, 12), and the colour is read one pixel further in, at (21, 13),
    // away from the sprite's edge.
    RawMouse_SetDevice(0, 20, 12);
    const auto cursorColour = [&](int32_t cursor) {
        Run_GetGameValues().cursorSprite = cursor;
        GR_Draw_Clear(kBlack);
        Room_DrawAllViews();
        return m_device.Pixels()[static_cast<size_t>(13) * HeldDevice::Width() + 21];
    };
    EXPECT_EQ(cursorColour(animated), kRed);
    EXPECT_EQ(cursorColour(animated), kGreen);
    EXPECT_EQ(cursorColour(animated), kRed) << "the animation wraps";
    // Showing another sprite in between ends the first animation. The red that follows proves the
    // restart, because continuing after the previous red would have shown green.
    EXPECT_EQ(cursorColour(m_sprite), kSpriteTexel);
    EXPECT_EQ(cursorColour(animated), kRed) << "a new cursor sprite starts at its first frame";
    // The cursor sprite and the mouse position are global, so both are put back for later tests.
    Run_GetGameValues().cursorSprite = -1;
    RawMouse_SetDevice(0, 0, 0);
    // The frame list is a local array, so the sprite, which lives on, must stop pointing at it
    // before the test returns.
    sprite->tpes = nullptr;
}
