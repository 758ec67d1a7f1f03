// The debugger's textures command on a real device: a surface's pixels read back with what is still in the batch, its texture by id, ids that name nothing, and the texture list.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugCommandTable.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugPacketReader.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Tables/DebuggerCommands.h"
#include "Harness/PacketDecoder.h"

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Colours are words of 0xAABBGGRR: the lowest byte is red, so 0xFF0000FF is opaque red.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr int kTolerance = 2;
constexpr int32_t kSide = 8;
// Stands for no texture and also for no surface in a reply entry.
constexpr int32_t kNoTexture = -1;
// The surface format of 4 bytes a pixel.
constexpr uint32_t kSurfaceRGBA8 = 6;

// One textures request's fields: a count, then per entry the id and the texture flag.
std::vector<uint8_t> Request(const std::vector<std::pair<int32_t, uint32_t>>& entries)
{
    // The count comes first, then two words per entry. A single entry of id 5 and flag 0 becomes
    // the words 1, 5, 0, which is 12 bytes. Casting an id to unsigned keeps its bits, so a
    // negative id would arrive unchanged.
    std::vector<uint32_t> words = {static_cast<uint32_t>(entries.size())};
    for (const auto& [id, isTexture] : entries) {
        words.push_back(static_cast<uint32_t>(id));
        words.push_back(isTexture);
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// One entry of the reply. The defaults stay in place for an id that names nothing, because the
// reply then holds the texture field alone.
struct SentTexture {
    int32_t texture = kNoTexture;
    int32_t surface = kNoTexture;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Installs the debugger's command table, a reply buffer and an open frame with a view area, so a
// test can draw and then send the textures command through Ask.
class DebuggerTexturesTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The table is global. The previous one is kept, and TearDown puts it back.
        m_previousTable = Debug_SetCommandTable(&DebuggerCommands_Get());
        m_reply = Buffer_Create(1024, buffer_grow, 1);
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_D3D_SetViewArea(0, 0, kWidth, kHeight, 0);
    }
    void TearDown() override
    {
        // The frame is closed before the surfaces it may have drawn to are freed, and both come
        // before the device goes in the base TearDown.
        GR_D3D_FinishFrame(false);
        GR_Surface_FreeAll();
        Buffer_Delete(m_reply);
        Debug_SetCommandTable(m_previousTable);
        DeviceTest::TearDown();
    }

    // The command's answer for the entries, as the reply row writes it.
    std::vector<SentTexture> Ask(const std::vector<std::pair<int32_t, uint32_t>>& entries)
    {
        IBuffer* reply = Buffer_Get(m_reply);
        // The reply buffer is shared by all requests of a test, so writing starts again at the
        // front.
        reply->Seek(BUFFER_SEEK_START, 0);
        const std::vector<uint8_t> request = Request(entries);
        DebugPacketReader reader(request.data(), static_cast<uint32_t>(request.size()));
        Debug_ReadCommand(DEBUG_COMMAND_TEXTURES, reply, reader);
        PacketDecoder decoder(reply);
        // The first word is the number of entries, and the loop then fills in that many default
        // entries.
        std::vector<SentTexture> sent(decoder.U32());
        for (SentTexture& texture : sent) {
            texture.texture = decoder.S32();
            // An unknown id is answered with -1 and nothing more. Reading on here would take the
            // next entry's fields for this one's and put all that follows out of step.
            if (texture.texture == kNoTexture) {
                continue;
            }
            texture.surface = decoder.S32();
            texture.width = decoder.U32();
            texture.height = decoder.U32();
            const uint32_t bytes = decoder.U32();
            // Four bytes a pixel: an 8 x 8 surface sends 256 bytes, read below as 64 words.
            EXPECT_EQ(bytes, texture.width * texture.height * 4);
            for (uint32_t i = 0; i < bytes / 4; ++i) {
                texture.pixels.push_back(decoder.U32());
            }
        }
        // Nothing may be left over, which shows that the entry count and the byte lengths agree
        // with what was written.
        EXPECT_TRUE(decoder.AtEnd());
        return sent;
    }

    const DebugCommandTable* m_previousTable = nullptr;
    int32_t m_reply = -1;
};

// Draws red over the whole surface and green over its right half, then asks while the surface is
// still the target. A reply made without sending the pending batch first would lack the green.
TEST_F(DebuggerTexturesTest, ASurfaceIsReadBackWithWhatIsStillInTheBatch)
{
    const int32_t surface = GR_Surface_Create(kSide, kSide, -1, kSurfaceRGBA8);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
    DrawRect(0, 0, kSide, kSide, kRed);
    // Still the target: the green half is in the pending batch when the debugger asks.
    DrawRect(kSide / 2, 0, kSide, kSide, kGreen);
    const int32_t texture = GR_Surface_GetTexture(surface);

    // The first two entries reach the same texture by surface id and by texture id. The last two
    // name nothing and must not disturb the entries around them.
    const std::vector<SentTexture> sent = Ask({{surface, 0}, {texture, 1}, {surface + 50, 0}, {1 << 20, 1}});
    // The target is reset after the request and not before, since changing it could send the batch
    // and hide what is being tested.
    ASSERT_TRUE(GR_Surface_ResetTarget());
    ASSERT_EQ(sent.size(), 4u);
    // Asked by texture id, the entry reports -1 as its surface, although the texture does belong
    // to one.
    const struct {
        const char* name;
        int32_t surface;
    } found[] = {{"by surface id", surface}, {"by texture id", kNoTexture}};
    for (size_t i = 0; i < std::size(found); ++i) {
        SCOPED_TRACE(found[i].name);
        const SentTexture& entry = sent[i];
        EXPECT_EQ(entry.texture, texture);
        EXPECT_EQ(entry.surface, found[i].surface);
        EXPECT_EQ(entry.width, static_cast<uint32_t>(kSide));
        EXPECT_EQ(entry.height, static_cast<uint32_t>(kSide));
        ASSERT_EQ(entry.pixels.size(), static_cast<size_t>(kSide * kSide));
        // The halves meet at x = 4, so the samples include 3 as the last red column and 4 as the
        // first green one, besides two opposite corners. Pixel 3, 7 is word 7 * 8 + 3 = 59.
        for (const auto& [x, y, colour] : {std::tuple{0, 0, kRed}, std::tuple{kSide - 1, kSide - 1, kGreen},
                                          std::tuple{kSide / 2 - 1, kSide - 1, kRed}, std::tuple{kSide / 2, 0, kGreen}}) {
            EXPECT_TRUE(ColoursNear(entry.pixels[static_cast<size_t>(y * kSide + x)], colour, kTolerance))
                << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(sent[2].texture, kNoTexture) << "no such surface";
    EXPECT_EQ(sent[3].texture, kNoTexture) << "no such texture";
}

// Reads the list in the order it is written: the number of pages, the number of surfaces, the page
// ids, then a surface id and a texture id for each surface.
TEST_F(DebuggerTexturesTest, TheTextureListNamesEverySurfaceWithItsTexture)
{
    const int32_t a = GR_Surface_Create(kSide, kSide, -1, kSurfaceRGBA8);
    const int32_t b = GR_Surface_Create(4, 4, -1, kSurfaceRGBA8);
    IBuffer* reply = Buffer_Get(m_reply);
    reply->Seek(BUFFER_SEEK_START, 0);
    Debug_WriteTextureList(reply, true);
    PacketDecoder decoder(reply);
    const uint32_t pages = decoder.U32();
    ASSERT_EQ(decoder.U32(), 2u);
    // How many texture pages there are is left open by this test. Their ids still have to be read
    // past to get to the surface pairs.
    for (uint32_t i = 0; i < pages; ++i) {
        decoder.S32();
    }
    EXPECT_EQ(decoder.S32(), a);
    EXPECT_EQ(decoder.S32(), GR_Surface_GetTexture(a));
    EXPECT_EQ(decoder.S32(), b);
    EXPECT_EQ(decoder.S32(), GR_Surface_GetTexture(b));
    EXPECT_TRUE(decoder.AtEnd());

    reply->Seek(BUFFER_SEEK_START, 0);
    Debug_WriteTextureList(reply, false);
    PacketDecoder empty(reply);
    EXPECT_EQ(empty.U32(), 0u);
    EXPECT_EQ(empty.U32(), 0u);
    EXPECT_TRUE(empty.AtEnd()) << "without entries: two zeros";
}

}  // namespace
