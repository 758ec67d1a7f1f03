// The overlay drawn on a real device and read back: window alpha over the clear, scissors, long lists and commands, the state put back, the overlay texture, fonts merged into the atlas, and plot lines within forced limits.
#include "Overlay/OverlayTestSupport.h"

// The vector arithmetic of the library's internal header.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/OverlayFonts.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Debug/Overlay/OverlayPlot.h"
#include "Files/Debug/Overlay/OverlayRender.h"
#include "Files/Debug/Overlay/TDDebugWindowBase.h"
#include "Files/Graphics/Device/DebugDraw2D.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Graphics/GraphicsTestSupport.h"
#include "Harness/ConsoleCapture.h"
#include "Platform/Console.h"

#include <cmath>
#include <cstring>

namespace {

// Draws rectangles, text, windows and plots through overlay frames, then reads single screen
// pixels back and compares them with the clear colour or the expected colour. A callback given to
// Frame issues the drawing, and the checks follow once Frame returns. Some tests look beyond
// pixels, at the library's draw data, the render states and matrices, or the font atlas and its
// texture. The plot fixture also records where the plot landed, so plot coordinates can be turned
// into screen pixels.
constexpr ImU32 kRed = IM_COL32(255, 0, 0, 255);
constexpr ImU32 kGreen = IM_COL32(0, 255, 0, 255);
constexpr ImU32 kBlue = IM_COL32(0, 0, 255, 255);
// Without title bar, scroll bars or resize grip the sampled pixels show background or content, and
// no saved settings can move the window.
constexpr ImGuiWindowFlags kBare = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;

// An overlay window with no flag of its own: what the base's slots do, drawn at a fixed place.
class PlainWindow : public TDDebugWindowBase {
public:
    PlainWindow() : TDDebugWindowBase("Plain", 0) {}
    void Draw() override
    {
        // The window covers x 40 to 160 and y 60 to 160: the pixel (100, 110) is its centre and
        // (200, 110) lies outside.
        ImGui::SetNextWindowPos(ImVec2(40, 60));
        ImGui::SetNextWindowSize(ImVec2(120, 100));
        ImGui::Begin(name.c_str(), nullptr, kBare);
        // Called between Begin and End, while this window is the library's current one.
        RecordCollapsed();
        ImGui::End();
    }
};

// A blend of the style's window colour at alpha over the clear colour, one channel.
int Over(float source, uint32_t clearPixel, int shift, float alpha)
{
    // The shift picks the channel from 0xAABBGGRR: 0 red, 8 green, 16 blue. A source of 0.1 over
    // 200 at alpha 0.5 gives 12.75 + 100, rounded to 113.
    const float destination = static_cast<float>((clearPixel >> shift) & 0xFF);
    return static_cast<int>(std::lround(source * 255.0f * alpha + destination * (1.0f - alpha)));
}

// Shows the overlay without any window flag and draws one frame, so a test starts with a cleared
// screen and a working library context.
class OverlayDrawTest : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        Show(0);
        Frame();
    }
};

TEST_F(OverlayDrawTest, WindowBackgroundsTakeTheOverlaysAlphaOverTheGame)
{
    ASSERT_EQ(ScreenPixel(300, 230), kClearPixel) << "the cleared screen";
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    PlainWindow window;
    // At 1.0 the clear colour drops out of the blend; the lower values show that it really comes
    // through.
    for (float alpha : {DEBUG_OVERLAY_DEFAULT_ALPHA, 0.5f, 1.0f}) {
        SCOPED_TRACE(alpha);
        g_DebugOverlayState.alpha = alpha;
        // Draw sets no alpha of its own, so the blend seen below does not come from this window's
        // code. BeforeDraw has to run ahead of it in the same frame.
        Frame([&] {
            window.BeforeDraw();
            window.Draw();
        });
        const uint32_t expected = 0xFF000000u | static_cast<uint32_t>(Over(background.z, kClearPixel, 16, alpha)) << 16 |
                                  static_cast<uint32_t>(Over(background.y, kClearPixel, 8, alpha)) << 8 |
                                  static_cast<uint32_t>(Over(background.x, kClearPixel, 0, alpha));
        // The alpha byte is forced to FF on both sides so that colours alone are compared; the
        // tolerance of 2 allows for rounding on the device.
        EXPECT_TRUE(ColoursNear(ScreenPixel(100, 110) | 0xFF000000u, expected, 2))
            << std::hex << ScreenPixel(100, 110) << " against " << expected;
        EXPECT_EQ(ScreenPixel(200, 110), kClearPixel) << "outside the window";
    }
}

TEST_F(OverlayDrawTest, EachCommandDrawsOnlyInsideItsClipRectangle)
{
    // The foreground list belongs to no window, so no window's clip rectangle narrows what is
    // drawn here.
    Frame([] {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        // Passing false makes this rectangle replace the current clip instead of being intersected
        // with it.
        list->PushClipRect(ImVec2(50, 100), ImVec2(70, 130), false);
        list->AddRectFilled(ImVec2(0, 40), ImVec2(320, 240), kRed);
        list->PopClipRect();
        list->AddRectFilled(ImVec2(200, 100), ImVec2(210, 110), kGreen);
    });
    // The clip covers x 50 to 69 and y 100 to 129. Its first and last pixels are red, and the four
    // samples one pixel outside each edge must stay clear.
    EXPECT_EQ(ScreenPixel(50, 100), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(69, 129), 0xFF0000FFu);
    for (const auto& [x, y] : {std::pair{49, 110}, std::pair{70, 110}, std::pair{60, 99}, std::pair{60, 130}}) {
        EXPECT_EQ(ScreenPixel(x, y), kClearPixel) << x << ", " << y;
    }
    // This rectangle lies wholly outside the earlier clip, so a scissor left over from the first
    // command would hide it.
    EXPECT_EQ(ScreenPixel(205, 105), 0xFF00FF00u) << "the next command's own rectangle";
    // After the frame the scissor's right and bottom edges are back at the full screen, or later
    // drawing would be cut.
    const int32_t* scissor = GR_D3D_Device().scissorRect;
    EXPECT_EQ(scissor[2], kWidth);
    EXPECT_EQ(scissor[3], kHeight);
}

TEST_F(OverlayDrawTest, LongListsAndLongCommandsDrawEveryRectangle)
{
    struct Case {
        const char* what;
        int rectangles;  // 4 vertices and 6 indices each
    };
    // 3,000 rectangles make 18,000 indices but 12,000 vertices, so one limit is passed alone.
    // 17,000 make 68,000 vertices, more than a 16-bit index can reach.
    const Case cases[] = {
        {"one command past 16,384 indices", 3000},
        {"a list past 65,535 vertices", 17000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame([&] {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            // Stops one short of the count, leaving room for the green rectangle: 2,999 blue ones
            // and 1 green make 3,000.
            for (int k = 0; k + 1 < c.rectangles; ++k) {
                list->AddRectFilled(ImVec2(200, 150), ImVec2(204, 154), kBlue);
            }
            // Drawn last and in a place of its own, so losing the end of the list would leave its
            // pixel clear; the blue ones cover each other and could not show it.
            list->AddRectFilled(ImVec2(230, 150), ImVec2(240, 160), kGreen);
        });
        bool longCommand = false;
        bool vertexOffset = false;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int n = 0; n < data->CmdListsCount; ++n) {
            // Checks that the library really produced the shape named by the case; otherwise the
            // pixels could pass without the limit being reached.
            for (const ImDrawCmd& command : data->CmdLists[n]->CmdBuffer) {
                longCommand = longCommand || command.ElemCount > static_cast<unsigned>(kMaxVertsPerRequest);
                // When 16-bit indices run out, the library starts a command whose indices count
                // from a later vertex. Ignoring that offset would draw from the wrong vertices.
                vertexOffset = vertexOffset || command.VtxOffset > 0;
            }
        }
        EXPECT_TRUE(longCommand);
        // 12,000 vertices must need no offset and 68,000 must need one.
        EXPECT_EQ(vertexOffset, c.rectangles * 4 > 65535);
        EXPECT_EQ(ScreenPixel(202, 152), 0xFFFF0000u);
        EXPECT_EQ(ScreenPixel(235, 155), 0xFF00FF00u) << "the last rectangle";
    }
}

TEST_F(OverlayDrawTest, DrawingPutsTheStatesMatricesAndStackBack)
{
    // These four states get known values before the frame and are compared after it, so a state
    // changed by the overlay and not put back is found.
    g_RenderStateManager.SetRenderState(RS_DepthTest, 1);
    g_RenderStateManager.SetRenderState(RS_CullMode, 2);
    g_RenderStateManager.SetRenderState(RS_FogEnable, 1);
    g_RenderStateManager.SetRenderState(RS_Lighting, 1);
    Matrix4 view = Matrix_Identity();
    // Makes the view matrix differ from the identity, so putting back an identity instead of the
    // saved matrix fails the comparison.
    view.m[12] = 7.0f;
    GR_Matrix_Set(kMatrixView, view);
    Matrix4 projection{};
    GR_Matrix_Get(kMatrixProjection, &projection);
    // An unequal number of pushes and pops during drawing would show as a changed depth, even if
    // the current values happened to match.
    const int depth = g_RenderStateManager.StackDepth();
    Frame([&] { ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(10, 200), ImVec2(20, 210), kRed); });
    EXPECT_EQ(ScreenPixel(15, 205), 0xFF0000FFu) << "drawn under the overlay's own state";
    EXPECT_EQ(g_RenderStateManager.StackDepth(), depth);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DepthTest), 1u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_CullMode), 2u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_FogEnable), 1u);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_Lighting), 1u);
    // The test does not set blending itself; 1 is the value expected to stand outside the overlay.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_BlendEnable), 1u);
    Matrix4 after{};
    GR_Matrix_Get(kMatrixView, &after);
    // A byte comparison is enough because the matrix must come back as the same floats, not merely
    // close ones.
    EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0);
    GR_Matrix_Get(kMatrixProjection, &after);
    EXPECT_EQ(std::memcmp(&after, &projection, sizeof projection), 0);
    EXPECT_FALSE(DebugView_InDraw2D());
}

TEST_F(OverlayDrawTest, AnEmptyFramebufferDrawsNothing)
{
    // Built by hand on the context's shared data, so the renderer can be called directly. The
    // reset gives the list its first command before anything is added.
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.AddRectFilled(ImVec2(10, 200), ImVec2(20, 210), kRed);
    // The draw data holds a pointer to this array, so array and list must outlive the render calls
    // below.
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.FramebufferScale = ImVec2(1, 1);
    // Zero width, zero height, then a full size. The last one proves that the same list does draw
    // when there is something to draw on.
    for (const ImVec2& size : {ImVec2(0, kHeight), ImVec2(kWidth, 0), ImVec2(static_cast<float>(kWidth), kHeight)}) {
        GR_D3D_BeginScene();
        GR_Draw_ClearAlpha(kClearColour, 1.0);
        data.DisplaySize = size;
        // A clear pixel alone cannot tell skipping from drawing into nothing, so the test also
        // compares the number of vertex requests before and after.
        const uint32_t requests = VertexBuilder_Stats().allocCalls;
        DebugView_RenderDrawData(&data);
        const bool empty = size.x == 0 || size.y == 0;
        EXPECT_EQ(VertexBuilder_Stats().allocCalls == requests, empty);
        EXPECT_EQ(ScreenPixel(15, 205), empty ? kClearPixel : 0xFF0000FFu);
        GR_D3D_EndScene();
    }
}

TEST_F(OverlayDrawTest, TheOverlayTextureIsEntryFifteenBoundWhileDrawingAndForgottenByTheDrawingReset)
{
    D3DTexture* texture = DebugView_GetOverlayTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 256u);
    EXPECT_EQ(texture->height, 128u);
    GR_D3D_BeginScene();
    // The overlay texture is bound to stage 0 between Begin and End; after End the stage must be
    // empty so later drawing does not sample it.
    DebugView_BeginDraw2D();
    EXPECT_EQ(g_RenderStateManager.GetTexture(0), texture);
    DebugView_EndDraw2D();
    EXPECT_EQ(g_RenderStateManager.GetTexture(0), nullptr);
    GR_D3D_EndScene();
    GR_Draw_ResetState();
    // Once the reset has run, the pointer fetched at the top must not be used any more.
    EXPECT_EQ(DebugView_GetOverlayTexture(), nullptr);
}

// Loads two fonts of the host before each test. A failed assertion in SetUp keeps the test body
// from running, so the tests can rely on both being present.
class OverlayFontTest : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        m_sans = OverlayTest_ReadHostFont("DejaVuSans.ttf");
        m_mono = OverlayTest_ReadHostFont("DejaVuSansMono.ttf");
        ASSERT_FALSE(m_sans.empty()) << "fonts-dejavu-core";
        ASSERT_FALSE(m_mono.empty()) << "fonts-dejavu-core";
        Show(0);
    }
    std::vector<uint8_t> m_sans;
    std::vector<uint8_t> m_mono;
};

TEST_F(OverlayFontTest, TwoRequestsInAFrameMergeIntoTheDefaultFontWithOneNewTexture)
{
    // The first request comes before the atlas holds anything: the default font goes first.
    DebugView_AddFontGlyphs(m_sans.data(), m_sans.size(), 16, 5);
    DebugView_AddFontGlyphs(m_mono.data(), m_mono.size(), 14, 0);
    // Both requests are still open when this frame starts, so they are merged together.
    Frame();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas.ConfigData.Size, 3);
    EXPECT_FALSE(atlas.ConfigData[0].MergeMode) << "the default font";
    EXPECT_TRUE(atlas.ConfigData[1].MergeMode && atlas.ConfigData[2].MergeMode);
    EXPECT_TRUE(atlas.ConfigData[1].FontDataOwnedByAtlas) << "the atlas reads the data at every rebuild";
    // The 14-pixel request came second but stands directly after the default font; the 16-pixel
    // one follows it.
    EXPECT_EQ(atlas.ConfigData[1].SizePixels, 14.0f) << "newest first";
    // Merged sources add glyphs to an existing font and create none, so three sources still give
    // one font.
    ASSERT_EQ(atlas.Fonts.Size, 1);
    const ImFont* font = atlas.Fonts[0];
    // The lookup without fallback returns null for a missing glyph; the ordinary one would hand
    // out a replacement and hide the gap.
    EXPECT_NE(font->FindGlyphNoFallback(0x0416), nullptr) << "Cyrillic Zhe";
    EXPECT_NE(font->FindGlyphNoFallback(0x03A9), nullptr) << "Greek Omega";
    EXPECT_EQ(font->FindGlyphNoFallback(0x4E00), nullptr);

    // A later request rebuilds the atlas: the old texture goes, the new one is the atlas's.
    const int32_t textures = GR_Texture_Count();
    const int32_t before = DebugView_FontTexture();
    const int32_t height = atlas.TexHeight;
    // Glyphs of 40 pixels need more room than those of 14 and 16, so the atlas grows and a stale
    // texture would have the wrong height.
    DebugView_AddFontGlyphs(m_sans.data(), m_sans.size(), 40, 7);
    Frame();
    const int32_t after = DebugView_FontTexture();
    ASSERT_GE(after, 0);
    const CTexture* record = GR_Texture_Find(after);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(atlas.TexHeight, height);
    EXPECT_EQ(record->height, atlas.TexHeight);
    // Draw commands carry TexID, so it must name the new device texture and not the freed one.
    EXPECT_EQ(static_cast<void*>(atlas.TexID), static_cast<void*>(record->deviceTexture));
    // The freed index may be handed out again, so the same index is fine; with a different one,
    // the old must no longer be found.
    EXPECT_TRUE(after == before || GR_Texture_Find(before) == nullptr) << "the old texture is freed";
    EXPECT_EQ(GR_Texture_Count(), textures);

    // The merged glyph draws: "Ж" in white over the clear.
    Frame([&] { ImGui::GetForegroundDrawList()->AddText(ImVec2(100, 100), IM_COL32_WHITE, "\xD0\x96"); });
    int lit = 0;
    for (int y = 100; y < 116; ++y) {
        for (int x = 100; x < 114; ++x) {
            // Smooth glyph edges blend with the clear colour, so any pixel that differs from it
            // counts as lit.
            lit += ScreenPixel(x, y) != kClearPixel ? 1 : 0;
        }
    }
    // The two bytes D0 96 are UTF-8 for U+0416, the glyph looked up above. More than 10 changed
    // pixels in the 14 by 16 box show it was drawn.
    EXPECT_GT(lit, 10);
}

TEST_F(OverlayFontTest, RequestsWithoutASizeOrWithoutAFontAreRefusedAndTheAtlasStays)
{
    // The frame gives the atlas its usual sources first, so the count taken next is settled.
    Frame();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const int configs = atlas.ConfigData.Size;
    const std::vector<uint8_t> garbage(4096, 0x5A);
    // The first 2,000 bytes keep the font's genuine beginning, so a check of the header alone
    // would accept it.
    const std::vector<uint8_t> truncated(m_sans.begin(), m_sans.begin() + 2000);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        int32_t size;
    };
    const Case cases[] = {
        {"a pixel size of 0", &m_sans, 0},
        {"a negative pixel size", &m_sans, -12},
        {"bytes that are no font", &garbage, 16},
        {"a font cut short", &truncated, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the message has to come from this request and not from
        // an earlier one.
        ConsoleCapture console(&DebugConsole);
        DebugView_AddFontGlyphs(c.bytes->data(), c.bytes->size(), c.size, 5);
        // The frame is drawn before checking, so a request put off until the next frame would be
        // caught as well.
        Frame();
        EXPECT_EQ(atlas.ConfigData.Size, configs);
        EXPECT_TRUE(console.Contains("Debug overlay: font glyphs refused")) << console.Text();
    }
}

class OverlayPlotTest : public OverlayDrawTest {
protected:
    // Screen pixel of a plot point inside the area the plot reported.
    ImVec2 At(double x, double y) const
    {
        // The plot spans 0 to 10 in x and 0 to 1 in y, and screen y grows downwards. With the area
        // at (20, 40) and 280 by 170 in size, the point (5, 0.25) lands at (160, 167.5).
        return ImVec2(m_pos.x + static_cast<float>(x / 10.0) * m_size.x, m_pos.y + m_size.y - static_cast<float>(y) * m_size.y);
    }
    uint32_t PixelAt(double x, double y)
    {
        const ImVec2 p = At(x, y);
        return ScreenPixel(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
    }
    ImVec2 m_pos;
    // Filled while the plot is drawn. The size checks after the frames catch a plot that never
    // began and left zeros here.
    ImVec2 m_size;
};

// Takes thresholds instead of pure red, because smoothed line edges are mixed with the background.
bool LooksRed(uint32_t pixel)
{
    return (pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 80 && ((pixel >> 16) & 0xFF) < 80;
}

TEST_F(OverlayPlotTest, LinesStayWithinForcedLimitsAndARingIsReadOldestFirst)
{
    // The ring's newest point sits at index 0; its oldest at the offset.
    const float xs[] = {10.0f, 0.0f, 5.0f};
    // With the offset of 1 the points are read as (0, 0.25), (5, 0.25), (10, 0.75): flat to the
    // middle, then rising.
    const float ys[] = {0.75f, 0.25f, 0.25f};
    // A line across the whole plot and past it at 0.9, and one that leaves upwards at x = 5.
    const float wide[] = {0.9f, 0.9f};
    // Starts at x = 5 and y = 0.6; the next value is so large that the line runs practically
    // straight up from there.
    const float away[] = {0.6f, 1.0e30f};
    // The second frame overwrites m_pos and m_size, so they match the frame that is on the screen
    // when pixels are read.
    for (int frame = 0; frame < 2; ++frame) {
        Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 30));
            ImGui::SetNextWindowSize(ImVec2(320, 210));
            // An opaque background keeps the clear colour from mixing into the sampled pixels.
            ImGui::SetNextWindowBgAlpha(1.0f);
            ImGui::Begin("plot test", nullptr, kBare);
            if (ImPlot::BeginPlot("##test", ImVec2(300, 190), ImPlotFlags_NoTitle | ImPlotFlags_NoLegend)) {
                const ImPlotAxisFlags axes = ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoTickLabels | ImPlotAxisFlags_NoGridLines;
                ImPlot::SetupAxes(nullptr, nullptr, axes, axes);
                // Forced on each frame; fitting the axes to the data would stretch y to 1e30 and
                // flatten the other lines.
                ImPlot::SetupAxesLimits(0, 10, 0, 1, ImPlotCond_Always);
                // Asking for the position ends the plot's setup phase, so it must follow the axis
                // calls.
                m_pos = ImPlot::GetPlotPos();
                m_size = ImPlot::GetPlotSize();
                ImPlot::SetNextLineStyle(ImVec4(1, 0, 0, 1), 3.0f);
                ImPlot::PlotLine("ring", xs, ys, 3, ImPlotLineFlags_None, 1);
                // A line style applies to the next item alone, so it is set again before each
                // line.
                ImPlot::SetNextLineStyle(ImVec4(1, 0, 0, 1), 3.0f);
                // Scale 20 and start -5 put the two points at x = -5 and x = 15, beyond both ends
                // of the axis.
                ImPlot::PlotLine("wide", wide, 2, 20.0, -5.0);
                ImPlot::SetNextLineStyle(ImVec4(1, 0, 0, 1), 3.0f);
                ImPlot::PlotLine("away", away, 2, 10.0, 5.0);
                ImPlot::EndPlot();
            }
            ImGui::End();
        });
    }
    ASSERT_GT(m_size.x, 100.0f);
    ASSERT_GT(m_size.y, 100.0f);
    EXPECT_TRUE(LooksRed(PixelAt(2.5, 0.25))) << std::hex << PixelAt(2.5, 0.25);
    // Halfway between (5, 0.25) and (10, 0.75) the line passes 0.5 at x = 7.5.
    EXPECT_TRUE(LooksRed(PixelAt(7.5, 0.5))) << std::hex << PixelAt(7.5, 0.5);
    // In index order the first segment would run from (10, 0.75) to (0, 0.25) and pass 0.5 at x =
    // 5. The line leaving upwards starts at 0.6, so it does not reach this pixel.
    EXPECT_FALSE(LooksRed(PixelAt(5.0, 0.5))) << "the ring read from index 0 would cross here";
    EXPECT_TRUE(LooksRed(PixelAt(0.2, 0.9)));
    EXPECT_TRUE(LooksRed(PixelAt(9.8, 0.9)));
    const ImVec2 left = At(0.0, 0.9);
    const ImVec2 right = At(10.0, 0.9);
    // Four pixels is more than half the line's width of 3, so the edge's own pixels cannot be
    // mistaken for an unclipped line.
    EXPECT_FALSE(LooksRed(ScreenPixel(static_cast<int32_t>(left.x) - 4, static_cast<int32_t>(left.y))))
        << "clipped at the area's left edge";
    EXPECT_FALSE(LooksRed(ScreenPixel(static_cast<int32_t>(right.x) + 4, static_cast<int32_t>(right.y))))
        << "clipped at the area's right edge";
    EXPECT_TRUE(LooksRed(PixelAt(5.0, 0.75))) << "the line leaving upwards";
    const ImVec2 top = At(5.0, 1.0);
    EXPECT_FALSE(LooksRed(ScreenPixel(static_cast<int32_t>(top.x), static_cast<int32_t>(top.y) - 4)))
        << "clipped at the area's top";
}

}  // namespace
