// Texture groups and the load manager on a real device: TGIN, dynamic groups loaded from bundle files on workers, status steps, unload, delete, sprite-load events, late callbacks, and the texture built-ins over them.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/DS/DsStore.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/TextureValueBuiltins.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/CDS_Map.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Run/RunEvents.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Base/LoadSave.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Sprite/SpriteRequests.h"
#include "Files/Support/GameData.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScratchFolder.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "Harness/BuiltinRowCall.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <json-c/json.h>
#include <string>
#include <vector>

namespace {

// Pages are square, so one decoded page is 4 x 4 texels of 4 bytes, 64 bytes in all. The page
// records, the encoded files and the upload cap of a later test are all built from this side.
constexpr int32_t kPageSide = 4;
// The pause between two frames, and the frames a background load may take before the test gives up:
// twenty seconds of them, since a job or download thread on a loaded machine can start seconds late.
constexpr DWORD kFrameSleepMs = 2;
constexpr DWORD kLoadWaitMs = 20000;
// 20000 / 2 gives 10000 turns. The loops count turns, not time, so the real wait grows by whatever
// each Update takes.
constexpr int kMaxFrames = static_cast<int>(kLoadWaitMs / kFrameSleepMs);

// A data-file image the test lays out: texts and lists at file offsets, then the TGIN payload.
class TginImage {
public:
    // Appends the characters with a closing zero and returns their offset. Offsets are handed out
    // instead of pointers because the byte vector may move whenever something more is appended.
    uint32_t Text(const std::string& text)
    {
        const auto at = static_cast<uint32_t>(m_bytes.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return at;
    }
    // A count word followed by the values, so an empty list still takes four bytes and has an
    // offset of its own, unlike offset 0.
    uint32_t List(const std::vector<uint32_t>& values)
    {
        const auto at = static_cast<uint32_t>(m_bytes.size());
        Word(static_cast<uint32_t>(values.size()));
        for (uint32_t v : values) Word(v);
        return at;
    }
    // Bare words without a count in front. The words are usually offsets of texts and lists
    // already in the image, so those have to be appended first.
    uint32_t Entry(const std::vector<uint32_t>& words)
    {
        const auto at = static_cast<uint32_t>(m_bytes.size());
        for (uint32_t w : words) Word(w);
        return at;
    }
    // The payload: version, count, entry offsets; returns where it starts.
    uint32_t Payload(int32_t version, uint32_t count, const std::vector<uint32_t>& entries)
    {
        // Remembered for Load, which hands over everything from here to the end of the image as
        // the TGIN payload. Nothing that is not part of it should therefore be appended
        // afterwards.
        m_payload = static_cast<uint32_t>(m_bytes.size());
        Word(static_cast<uint32_t>(version));
        Word(count);
        for (uint32_t e : entries) Word(e);
        return m_payload;
    }
    // TXTR records (28 bytes: flags, mips, data size, width, height, group slot, data offset 0 = outside
    // the file) for the slots; returns where its payload starts.
    uint32_t Pages(const std::vector<uint32_t>& slots, uint32_t side)
    {
        // The page payload is a count, one offset per page and then the records themselves.
        const auto payload = static_cast<uint32_t>(m_bytes.size());
        Word(static_cast<uint32_t>(slots.size()));
        // The first record follows the count word and the offset table. With the payload at 100
        // and two slots that is 100 + 4 + 8 = 112, and the offsets written are 112 and 140.
        const uint32_t records = payload + 4 + 4 * static_cast<uint32_t>(slots.size());
        for (size_t k = 0; k < slots.size(); ++k) Word(records + 28 * static_cast<uint32_t>(k));
        for (uint32_t slot : slots) {
            // Seven words make the 28 bytes by which the offsets above step, so a change in the
            // number of words must change that step too. The slot is the sixth word.
            for (uint32_t w : {0u, 0u, 0u, side, side, slot, 0u}) Word(w);
        }
        // Marks where the page payload stops, since the group payload is appended behind it and
        // must not be counted in the length given to TXTR_Load.
        m_pagesEnd = static_cast<uint32_t>(m_bytes.size());
        return payload;
    }
    bool LoadPages(uint32_t payload)
    {
        // The image has to be complete at this point. Both calls receive addresses inside m_bytes,
        // and a later append could move the vector and leave them dangling.
        GameData_SetImage(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        return TXTR_Load(m_bytes.data() + payload, m_pagesEnd - payload, m_bytes.data());
    }
    bool Load()
    {
        GameData_SetImage(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        // The length is measured from the payload start, while the last argument is the start of
        // the image, because the offsets stored in the entries count from there.
        return TGIN_Load(m_bytes.data() + m_payload, static_cast<uint32_t>(m_bytes.size()) - m_payload, m_bytes.data());
    }

private:
    // Copies the word byte by byte in the machine's own order. Texts of any length come before
    // words, so a word may start at an unaligned offset and cannot be stored through a uint32_t
    // pointer.
    void Word(uint32_t w)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(&w);
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    // Offset 0 means "none": the image starts with padding.
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(16, 0);
    // Set by Payload and read by Load, so Payload has to run first.
    uint32_t m_payload = 0;
    // Set by Pages and read by LoadPages. It is an offset from the start of the image, not a
    // length.
    uint32_t m_pagesEnd = 0;
};

// Encodes a whole page of one colour as a PNG file. The lowest byte of the colour is red, so
// 0xFF0000FF is opaque red and 0xFFFF0000 opaque blue.
std::string PngFile(uint32_t colour)
{
    std::vector<uint32_t> pixels(kPageSide * kPageSide, colour);
    uint32_t size = 0;
    uint8_t* png = PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(pixels.data()), kPageSide, kPageSide, &size);
    // The size is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end. The copy also lets the encoder's block be released right away.
    std::string bytes(reinterpret_cast<const char*>(png), size);
    Image_FreePixels(png);
    return bytes;
}

// Fixture for tests that describe groups first and load them afterwards. MakeGroup collects
// entries and page slots, LoadTable turns them into one image and loads it, and Frame then drives
// the load manager. MakeGroup has no effect on the loaded table once LoadTable has run.
class TextureGroupTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Drawing and reading the screen back happen inside an open frame; TearDown closes it
        // before anything else is taken down.
        ASSERT_TRUE(GR_D3D_StartFrame());
        GR_D3D_SetViewArea(0, 0, kWidth, kHeight, 0);
        // MakeGroup numbers its pages from 0, which fits only if no page of an earlier test is
        // still in the table.
        TexturePages_Reset();
        JobManager_Create();
        TextureLoadManager_Create();
        // The game path names a data file in the bundle folder, which makes that folder the place
        // where page files are looked up. The data file's contents come from m_image instead of
        // from disk.
        LoadSave_SetGamePath((m_bundle / "data.win").c_str());
        // A separate folder serves as the save area, so a test can put different files of the same
        // name in the two places.
        LoadSave_SetSavePrefix(m_save.Path().c_str());
    }
    void TearDown() override
    {
        GR_D3D_FinishFrame(false);
        // Background work ends before the manager goes.
        for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
        // Reset only after the loop above has let pending requests finish, since workers report
        // back to the manager. The groups go after it because requests refer to them by index.
        TextureLoadManager_ResetForTest();
        TextureGroup_ResetForTest();
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
        LoadSave_Reset();
        // m_image dies with the fixture, so the global pointer to its bytes is cleared first.
        GameData_SetImage(nullptr, 0);
        TexturePages_Reset();
        DeviceTest::TearDown();
    }

    // A group of the data file named name with one page per colour (page k of the group in slot k,
    // data outside the file); the colours given are written as "<name>_<k>.png" into the bundle (0 =
    // no file). Pages are numbered across groups.
    int32_t MakeGroup(const std::string& name, uint32_t kind, const std::vector<uint32_t>& colours)
    {
        // Builds one group and returns its index, which is its position in m_entries. With a first
        // group of two pages and a second of three, m_slots becomes 0, 1, 0, 1, 2 and the second
        // group's members are pages 2, 3 and 4.
        std::vector<uint32_t> members;
        for (size_t k = 0; k < colours.size(); ++k) {
            // The size is read before the push below, so it is the number of the page about to be
            // added.
            members.push_back(static_cast<uint32_t>(m_slots.size()));
            m_slots.push_back(static_cast<uint32_t>(k));
            // A colour of 0 still creates the page and its record, only without a file. Tests use
            // this for missing pages, or to put a file of their own in its place.
            if (colours[k] != 0) {
                EXPECT_TRUE(m_bundle.WriteFile(name + "_" + std::to_string(k) + ".png", PngFile(colours[k])));
            }
        }
        // The inner calls append the name, the extension and the lists before Entry itself runs,
        // so the entry's offset lies behind everything it points to. The 0 is an absent text, and
        // the last three lists are empty.
        const uint32_t entry = m_image.Entry({m_image.Text(name), 0, m_image.Text(".png"), kind, m_image.List(members),
                                              m_image.List({}), m_image.List({}), m_image.List({})});
        m_entries.push_back(entry);
        return static_cast<int32_t>(m_entries.size()) - 1;
    }
    // The pages (TXTR) and then the groups (TGIN), as the data file's loader reads them.
    bool LoadTable()
    {
        // The pages are laid out before the groups because the TGIN payload is taken to reach the
        // end of the image. They are also loaded first, since the group lists refer to them by
        // number. Without any MakeGroup call this loads an empty table.
        const uint32_t pages = m_image.Pages(m_slots, kPageSide);
        m_image.Payload(1, static_cast<uint32_t>(m_entries.size()), m_entries);
        return m_image.LoadPages(pages) && m_image.Load();
    }
    void Frame()
    {
        // Update runs on the test's thread and moves requests on; the sleep then gives the worker
        // threads time to produce something for the next turn.
        TextureLoadManager_Get()->Update();
        Sleep(kFrameSleepMs);
    }
    // Frames until the status is reached; the statuses seen on the way, each once.
    std::vector<int32_t> FramesUntil(int32_t group, int32_t status)
    {
        // The list starts with the current status, so it is never empty, and a group already at
        // the wanted status returns at once. After a timeout the last element is some other
        // status, which is what callers compare. A status passed within a single Update does not
        // show up.
        std::vector<int32_t> seen{TextureGroup_GetStatus(group)};
        for (int k = 0; k < kMaxFrames && seen.back() != status; ++k) {
            Frame();
            const int32_t now = TextureGroup_GetStatus(group);
            if (now != seen.back()) seen.push_back(now);
        }
        return seen;
    }
    // Clears to opaque black first, so a texture that draws nothing reads as black and not as the
    // colour of an earlier draw.
    uint32_t DrawnColour(int32_t texture)
    {
        GR_D3D_Clear(0xFF000000, 1.0f, 0, kClearAll);
        EXPECT_TRUE(GR_Texture_Draw(texture, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0));
        // The page covers pixels 10 to 13 in both directions; 11, 11 lies inside it, away from the
        // edge.
        return ScreenPixel(11, 11);
    }

    // Stands for the game's install folder, where the page files of dynamic groups are written.
    ScratchFolder m_bundle{"tgbundle"};
    ScratchFolder m_save{"tgsave"};
    TginImage m_image;
    // Image offsets of the group entries; the position in this vector is the group's index.
    std::vector<uint32_t> m_entries;
    // One element per page across all groups: the index is the page number, the value the page's
    // slot within its own group.
    std::vector<uint32_t> m_slots;
};

TEST_F(TextureGroupTest, ADynamicGroupLoadsFromBundleFilesInTheBackgroundAndDraws)
{
    // Red and green pages, so the draws below also notice if the two slots were swapped.
    const int32_t group = MakeGroup("dyn", kGroupDynamic, {0xFF0000FF, 0xFF00FF00});
    ASSERT_TRUE(LoadTable());
    const TextureGroupInfo* info = TextureGroup_Get(group);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "dyn");
    EXPECT_EQ(TextureGroup_GetStatus(group), TEXTURE_GROUP_UNLOADED);

    // The second argument asks for a prefetch onto the device, the third for loading in the
    // background. Here the pages are only to be read and decoded.
    ASSERT_TRUE(TextureLoadManager_Get()->LoadGroup(group, false, true));
    EXPECT_EQ(TextureGroup_GetStatus(group), TEXTURE_GROUP_LOADING);
    // Pending: a second request is refused.
    EXPECT_FALSE(TextureLoadManager_Get()->LoadGroup(group, false, true));
    // The whole sequence is compared: without a prefetch the group must stop at LOADED and not
    // show FETCHED on the way.
    EXPECT_EQ(FramesUntil(group, TEXTURE_GROUP_LOADED), (std::vector<int32_t>{TEXTURE_GROUP_LOADING, TEXTURE_GROUP_LOADED}));
    // A tolerance of 2 per channel leaves room for rounding while drawing.
    EXPECT_TRUE(ColoursNear(DrawnColour(info->textures[0]), 0xFF0000FF, 2));
    EXPECT_TRUE(ColoursNear(DrawnColour(info->textures[1]), 0xFF00FF00, 2));
    // Loaded: asking again is an immediate yes.
    EXPECT_TRUE(TextureLoadManager_Get()->LoadGroup(group, false, true));
    // Drawing put the textures on the device; the next refresh reports the group fetched.
    TextureLoadManager_RefreshGroupState(group);
    EXPECT_EQ(TextureGroup_GetStatus(group), TEXTURE_GROUP_FETCHED);
}

TEST_F(TextureGroupTest, APrefetchedGroupGoesFromUnloadedToFetchedOneStepPerFrame)
{
    const int32_t group = MakeGroup("pre", kGroupDynamic, {0xFFFF0000});
    ASSERT_TRUE(LoadTable());
    ASSERT_TRUE(TextureLoadManager_Get()->LoadGroup(group, true, true));
    // Only the two ends of the sequence are checked. LOADED may or may not be caught in between,
    // depending on how the workers' timing falls between frames.
    const std::vector<int32_t> seen = FramesUntil(group, TEXTURE_GROUP_FETCHED);
    EXPECT_EQ(seen.front(), TEXTURE_GROUP_LOADING);
    EXPECT_EQ(seen.back(), TEXTURE_GROUP_FETCHED);
    // The status can reach FETCHED while the request is still listed, so frames go on until
    // nothing is pending before the request is looked up.
    for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
    EXPECT_EQ(TextureLoadManager_Get()->FindGroupRequest(group, 0), -1) << "the finished request is gone";
    EXPECT_EQ(TextureGroup_GetStatus(group), TEXTURE_GROUP_FETCHED);
}

// Pages decoded in the background go to the device no more than the frame's upload share at a time
// (here one page), while a synchronous load takes every page at once.
TEST_F(TextureGroupTest, BackgroundUploadsAreCappedPerFrameAndSynchronousLoadsAreNot)
{
    const int32_t group = MakeGroup("cap", kGroupDynamic, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    const int32_t waited = MakeGroup("all", kGroupDynamic, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    ASSERT_TRUE(LoadTable());
    // 4 x 4 x 4 = 64 bytes, exactly one page, so a second page in the same frame would go over the
    // share.
    TextureLoadManager_Settings().uploadBytesPerFrame = uint64_t{kPageSide} * kPageSide * 4;
    // Counts the members that have a device texture. A member without a record counts as not there
    // instead of ending the test.
    const auto onDevice = [](int32_t index) {
        int32_t count = 0;
        for (int32_t texture : TextureGroup_Get(index)->textures) {
            const CTexture* record = GR_Texture_Find(texture);
            count += record != nullptr && record->deviceTexture != nullptr ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(TextureLoadManager_Get()->LoadGroup(group, true, true));
    int32_t before = onDevice(group);
    for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) {
        // Ten milliseconds in place of two lets all three pages pile up decoded. Without that, a
        // slow worker could deliver one page per frame and the check would pass even with no cap.
        Sleep(kFrameSleepMs * 5);  // every page finishes its background steps between two frames
        TextureLoadManager_Get()->Update();
        const int32_t now = onDevice(group);
        // At most one more page than in the frame before. Frames that upload nothing are fine, as
        // the workers may not be done yet.
        EXPECT_LE(now - before, 1) << "frame " << k;
        before = now;
    }
    EXPECT_EQ(onDevice(group), 3);

    // The 64-byte share is still set here, so three pages being present on return shows that a
    // synchronous load does not obey it.
    ASSERT_TRUE(TextureLoadManager_Get()->LoadGroup(waited, true, false));
    EXPECT_EQ(onDevice(waited), 3);
    // The settings are global and this fixture's TearDown does not restore them, so the normal
    // share is put back for the tests that follow.
    TextureLoadManager_Settings().uploadBytesPerFrame = kUploadBytesPerFrame;
}

TEST_F(TextureGroupTest, DefaultGroupsAreNotLoadedOrUnloadedByRequest)
{
    // The table holds just this one group, at index 0, which makes index 7 below one that names
    // nothing.
    const int32_t group = MakeGroup("wad", kGroupDefault, {0});
    ASSERT_TRUE(LoadTable());
    GraphicsConsoleCapture console;
    // Loading answers true because the group's pages are part of the data file and nothing has to
    // be fetched, but the console still says why. Unloading the same group is a refusal and
    // answers false.
    EXPECT_TRUE(TextureLoadManager_Get()->LoadGroup(group, false, true));
    EXPECT_TRUE(console.Contains("\"wad\" is of type Default"));
    EXPECT_FALSE(TextureLoadManager_Get()->UnloadGroup(group));
    EXPECT_TRUE(console.Contains("Texture group wad is in WAD and can't be unloaded"));
    EXPECT_FALSE(TextureLoadManager_Get()->LoadGroup(7, false, true));
    EXPECT_TRUE(console.Contains("Texture group with index 7 not found"));
    EXPECT_EQ(TextureGroup_GetStatus(7), TEXTURE_GROUP_MISSING);
}

TEST_F(TextureGroupTest, AMissingPageFileFailsTheGroupAndEndsItsRequest)
{
    // The second page has no file. One good page is not enough: the group must not end as LOADED.
    const int32_t group = MakeGroup("gap", kGroupDynamic, {0xFF0000FF, 0});
    ASSERT_TRUE(LoadTable());
    ASSERT_TRUE(TextureLoadManager_Get()->LoadGroup(group, false, true));
    for (int k = 0; k < kMaxFrames && TextureLoadManager_Get()->PendingCount() > 0; ++k) Frame();
    // A failed page has to end the request too; if it stayed pending, the group could not be asked
    // for again.
    EXPECT_EQ(TextureLoadManager_Get()->PendingCount(), 0);
    EXPECT_EQ(TextureGroup_GetStatus(group), TEXTURE_GROUP_UNLOADED);
    EXPECT_EQ(TextureGroup_Get(group)->failed, 1);
    // Synchronously the same group ends at once as not loaded.
    EXPECT_FALSE(TextureLoadManager_Get()->LoadGroup(group, false, false));
}

TEST_F(TextureGroupTest, UnloadedGroupsReloadAndBrokenFilesEndSynchronousWaits)
{
    const int32_t group = MakeGroup("cyc", kGroupDynamic, {0xFF00FF00});
    // Colour 0 keeps MakeGroup from writing bad_0.png, so the damaged file below can take its
    // name.
    const int32_t broken = MakeGroup("bad", kGroupDynamic, {0});
    // The text begins like the PNG signature but has no valid data behind it, so the file is found
    // and read and the failure comes from decoding. 19 is its exact length.
    ASSERT_TRUE(m_bundle.WriteFile("bad_0.png", std::string("\x89PNG but not really", 19)));
    ASSERT_TRUE(LoadTable());
    ASSERT_TRUE(TextureLoadManager_Get()->LoadGroup(group, false, false));
    EXPECT_EQ(TextureGroup_GetStatus(group), TEXTURE_GROUP_LOADED);
    // The texture index is kept across the unload: the record survives and only its device texture
    // goes, so the same index must draw again after the reload.
    const int32_t texture = TextureGroup_Get(group)->textures[0];
    ASSERT_TRUE(TextureLoadManager_Get()->UnloadGroup(group));
    EXPECT_EQ(TextureGroup_GetStatus(group), TEXTURE_GROUP_UNLOADED);
    EXPECT_EQ(GR_Texture_Find(texture)->deviceTexture, nullptr);
    ASSERT_TRUE(TextureLoadManager_Get()->LoadGroup(group, false, false));
    EXPECT_TRUE(ColoursNear(DrawnColour(texture), 0xFF00FF00, 2));

    // A page that cannot be decoded fails its texture, and the synchronous waits end as failures.
    for (bool prefetch : {false, true}) {
        // The second turn asks for a texture that has already failed once. Neither turn may hang
        // waiting for a page that will not arrive.
        EXPECT_FALSE(TextureLoadManager_Get()->LoadGroup(broken, prefetch, false)) << prefetch;
        EXPECT_EQ(GR_Texture_Find(TextureGroup_Get(broken)->textures[0])->loadFailed, 0xFFFFFFFFu);
        EXPECT_EQ(TextureLoadManager_Get()->PendingCount(), 0);
    }
}

TEST_F(TextureGroupTest, DeletingAnAddedGroupDeletesItsSprites)
{
    // No group was made, so this loads an empty table and the group allocated below is the only
    // one.
    ASSERT_TRUE(LoadTable());
    Sprite_Init();
    const int32_t member = Sprite_AddNew("spr_member");
    const int32_t outsider = Sprite_AddNew("spr_outsider");
    int32_t index = -1;
    TextureGroupInfo* added = TextureGroup_Alloc(&index);
    ASSERT_NE(added, nullptr);
    // Set by hand because only groups of this kind are accepted by TextureGroup_Delete.
    added->kind = kGroupAdded;
    added->sprites = {member, 99};  // an index naming no sprite is passed over

    EXPECT_TRUE(TextureGroup_Delete(index));
    EXPECT_FALSE(Sprite_Exists(member));
    // The sprite that is not in the group's list shows that the deletion follows the list and does
    // not clear the whole sprite table.
    EXPECT_TRUE(Sprite_Exists(outsider));
    Sprite_Init();
}

TEST_F(TextureGroupTest, DeletingAnAddedGroupFreesItsTexturesAndItsIndex)
{
    ASSERT_TRUE(LoadTable());  // an empty table
    int32_t index = -1;
    TextureGroupInfo* added = TextureGroup_Alloc(&index);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(index, 0);
    added->kind = kGroupAdded;
    added->name = "runtime";
    const uint32_t white = 0xFFFFFFFF;
    // A single white texel, four bytes, is enough: the test only asks whether the record still
    // exists afterwards.
    const int32_t texture = GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&white), 4, kFormatRGBA8, 0);
    added->textures = {texture};
    int32_t second = -1;
    // The second group keeps the kind it was allocated with. It is used below to show that a group
    // not marked as added is refused, and it occupies index 1 so that the reuse of index 0 can be
    // seen.
    ASSERT_NE(TextureGroup_Alloc(&second), nullptr);
    EXPECT_EQ(second, 1);

    EXPECT_TRUE(TextureGroup_Delete(index));
    EXPECT_EQ(GR_Texture_Find(texture), nullptr);
    EXPECT_EQ(TextureGroup_Get(index), nullptr);
    // Deleting the same index twice is harmless and answers false, since the index no longer names
    // a group.
    EXPECT_FALSE(TextureGroup_Delete(index));
    // Only groups added at run time can be deleted.
    EXPECT_FALSE(TextureGroup_Delete(second));
    int32_t again = -1;
    ASSERT_NE(TextureGroup_Alloc(&again), nullptr);
    // The freed index 0 is handed out again in preference to a new index 2. An index kept after a
    // deletion can therefore come to mean another group.
    EXPECT_EQ(again, index);
}

TEST_F(TextureGroupTest, DamagedTablesAreRefusedWhole)
{
    // Each case switches on one kind of damage and leaves the rest of the image valid, so a
    // refusal can be put down to that one fault.
    struct Case {
        const char* name;
        int32_t version;
        uint32_t count;  // groups the payload claims
        bool nameMissing, listMissing, entryOutside, listTooLong;
    };
    const Case cases[] = {
        {"newer version", 2, 1, false, false, false, false},
        {"more groups than offsets", 1, 1000, false, false, false, false},
        {"no name", 1, 1, true, false, false, false},
        {"no texture list", 1, 1, false, true, false, false},
        {"entry past the image", 1, 1, false, false, true, false},
        {"list count past the image", 1, 1, false, false, false, true},
    };
    for (const Case& c : cases) {
        TginImage image;
        // Offset 0 stands for a missing text or list, which is why the image begins with padding.
        const uint32_t name = c.nameMissing ? 0 : image.Text("g");
        const uint32_t list = c.listMissing ? 0 : image.List({1});
        // A list whose count runs past the image.
        const uint32_t longList = image.Entry({0x40000000u});
        // A count of 0x40000000 words takes 2^32 bytes, which wraps to 0 in 32 bits. A bounds
        // check that multiplied in 32 bits would let this list through.
        const uint32_t entry = image.Entry({name, 0, 0, kGroupDynamic, c.listTooLong ? longList : list, list, list, list});
        // The payload always carries a single entry offset. The case that claims 1000 groups would
        // need 4000 bytes of offsets where only 4 are left in the image.
        image.Payload(c.version, c.count, {c.entryOutside ? 0x7FFFFFF0u : entry});
        // Catches the loader's console output for the length of one case.
        GraphicsConsoleCapture console;
        EXPECT_FALSE(image.Load()) << c.name;
        // Nothing of a refused table may stay behind, not even the groups read before the damage
        // was met.
        EXPECT_EQ(TextureGroup_Count(), 0) << c.name;
    }
}

TEST_F(TextureGroupTest, LateCallbacksFreeWhatTheyBring)
{
    // Warm the pools so the measurement sees only these blocks.
    MEMORY_FREE(MemoryManager::Alloc(1024, __FILE__, __LINE__, false));
    // Taken after the warm-up block has been freed, so memory the pools keep for themselves is in
    // both measurements.
    const MemoryStatistics before = MemoryManager::GetStatistics();
    // No load was requested in this test, so 4242 and 4243 name no request. The callbacks own the
    // blocks they are given and must free them even when nobody is waiting.
    TextureLoadManager::OnTextureFileRead(MemoryManager::Alloc(100000, __FILE__, __LINE__, false), 100000, 4242);
    TextureLoadManager::OnTextureDecoded(Image_AllocPixels(200, 200, false), 200, 200, 4243);
    const MemoryStatistics after = MemoryManager::GetStatistics();
    EXPECT_EQ(after.bytes, before.bytes);
    // Blocks are compared as well as bytes, so a leak cannot hide behind a matching total size.
    EXPECT_EQ(after.blocks, before.blocks);
}

// The map of the only posted event, or null.
CDS_Map* PostedMap(int32_t* eventNumber)
{
    // Looks at the head of the list without removing it; the caller empties the list after reading
    // the map.
    HTTP_REQ_CONTEXT* posted = AsyncList_Head();
    if (posted == nullptr) return nullptr;
    int32_t map = -1;
    // The event's own process function fills in the map's index and returns the event number, just
    // as when the event is delivered to a game.
    const int32_t number = posted->process(posted, posted->userData, &map);
    if (eventNumber != nullptr) *eventNumber = number;
    return DS_GetMap(map);
}

TEST_F(TextureGroupTest, SpriteLoadsEndWithAnImageLoadedEvent)
{
    enum Ending { kRuns, kCancelled, kSpriteDeleted };
    struct Case {
        const char* name;
        int32_t state;  // where the sprite code left the request
        Ending ending;
        double status;
    };
    // A load that was cancelled, directly or by deleting its sprite, ends with -2. One that ran
    // but had no sprite or no image to fill ends with -3.
    const Case cases[] = {
        {"cancelled", 6, kCancelled, -2},
        {"sprite deleted", 6, kSpriteDeleted, -2},
        {"sprite gone", 6, kRuns, -3},
        {"nothing described", 2, kRuns, -3},
    };
    TextureLoadManager* manager = TextureLoadManager_Get();
    for (const Case& c : cases) {
        // A sprite of the table when the case deletes it, else an index that holds none.
        const int32_t sprite = c.ending == kSpriteDeleted ? Sprite_AddNew("pic") : 9999;
        // The request is made before the state is forced, so it passes through the normal entry
        // into the manager's list.
        SpriteLoadRequest* request = SpriteRequest_New(sprite);
        ASSERT_NE(request, nullptr);
        request->name = "pic.png";
        SpriteRequest_Process(request);
        // Overwrites the state that processing left, which puts the request at the case's stage
        // without a real download.
        request->state = c.state;
        // Requests are found by sprite index, so this works for 9999 although no such sprite
        // exists.
        if (c.ending == kCancelled) SpriteRequest_CancelForSprite(sprite);
        // Deleting the sprite tells the sprite code, which cancels the load still filling it.
        if (c.ending == kSpriteDeleted) {
            EXPECT_TRUE(Sprite_Delete(sprite));
        }
        // A few updates are enough and no sleep is needed, because these requests wait for no
        // worker.
        for (int k = 0; k < 4 && manager->PendingCount() > 0; ++k) manager->Update();
        EXPECT_EQ(manager->PendingCount(), 0) << c.name;
        int32_t number = 0;
        CDS_Map* map = PostedMap(&number);
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(number, EVENT_OTHER_IMAGE_LOADED) << c.name;
        EXPECT_EQ(map->FindText("status")->real, c.status) << c.name;
        // The event reports the index the request was made for, even when the sprite has been
        // deleted by then.
        EXPECT_EQ(map->FindText("id")->real, sprite) << c.name;
        // The HTTP status stays 200 in every case here; only "status" tells a script that the load
        // failed.
        EXPECT_EQ(map->FindText("http_status")->real, 200) << c.name;
        while (AsyncList_Head() != nullptr) AsyncList_RemoveAndDelete(AsyncList_Head());
    }
    Sprite_Init();
}

// The texture and texture-group built-ins through the registry, over the same groups and pages.
class TextureBuiltinsTest : public TextureGroupTest {
protected:
    void SetUp() override
    {
        TextureGroupTest::SetUp();
        // Clears whatever functions an earlier test registered, so the names looked up below come
        // from this registration alone.
        Function_FreeAll();
        Function_Resource_Register();
        // Copied after the base SetUp has created the manager. The tests below change async,
        // autoload, debug and the default texture, and TearDown puts the copy back.
        m_savedSettings = TextureLoadManager_Settings();
    }
    void TearDown() override
    {
        TextureLoadManager_Settings() = m_savedSettings;
        g_DebugOverlayState = DebugOverlayState{};
        Function_FreeAll();
        TextureGroupTest::TearDown();
    }
    static RValue Text(const char* text) { return RowArg_Text(text); }
    // The built-in's result as a real (-999 for undefined), its kind through kind.
    static double Call(const char* name, std::vector<RValue> args, uint32_t* kind = nullptr)
    {
        RValue result = GraphicsTest_CallBuiltin(name, std::move(args));
        // Kind and value are both taken before the result is freed.
        if (kind != nullptr) *kind = result.Kind();
        // -999 is used because the built-ins themselves answer -1, 0 and 1, so an undefined result
        // cannot be mistaken for one of those.
        const double value = result.Kind() == KIND_UNDEFINED ? -999.0 : RValue_ToReal(&result);
        RValue_Free(&result);
        return value;
    }
    // Passes the group's name. The texture_ built-ins take a string as a group and a number as a
    // single texture, so the choice between this helper and the next decides which branch is
    // tested.
    static double OnGroup(const char* name, const char* group) { return Call(name, {Text(group)}); }
    static double OnTexture(const char* name, int32_t texture) { return Call(name, {RValue_MakeReal(texture)}); }
    // The reals of an array result (or {-999} for another kind).
    static std::vector<double> Reals(const char* name, std::vector<RValue> args)
    {
        // Keeps an empty array apart from a result that is no array: the first gives {}, the
        // second {-999}. Tests that expect {} thereby also check the kind.
        RValue result = GraphicsTest_CallBuiltin(name, std::move(args));
        std::vector<double> values;
        if (result.Kind() != KIND_ARRAY) {
            values.push_back(-999.0);
        } else {
            for (int32_t i = 0; i < result.arr->length; ++i) values.push_back(RValue_ToReal(&result.arr->elements[i]));
        }
        RValue_Free(&result);
        return values;
    }

    TextureLoadSettings m_savedSettings;
};

TEST_F(TextureBuiltinsTest, PrefetchFlushAndReadinessFollowTheTexturesOnTheDevice)
{
    const int32_t group = MakeGroup("dyn", kGroupDynamic, {0xFF0000FF, 0xFF00FF00});
    MakeGroup("empty", kGroupDynamic, {});
    ASSERT_TRUE(LoadTable());
    // With async off, texturegroup_load has finished by the time it returns, so the status can be
    // checked on the next line without running frames.
    TextureLoadManager_Settings().async = false;
    const std::vector<int32_t> pages = TextureGroup_Get(group)->textures;
    ASSERT_EQ(pages.size(), 2u);

    EXPECT_EQ(OnGroup("texturegroup_get_status", "dyn"), TEXTURE_GROUP_UNLOADED);
    // The false asks for no prefetch, which leaves the pages decoded but not on the device. 0 is
    // this built-in's success value and -1 its refusal.
    EXPECT_EQ(Call("texturegroup_load", {Text("dyn"), RValue_MakeBool(false)}), 0.0);
    EXPECT_EQ(OnGroup("texturegroup_get_status", "dyn"), TEXTURE_GROUP_LOADED);
    EXPECT_EQ(OnGroup("texture_is_ready", "dyn"), 0.0) << "loaded, not yet resident";

    EXPECT_EQ(OnGroup("texture_prefetch", "dyn"), -1.0);
    EXPECT_EQ(OnGroup("texture_is_ready", "dyn"), 1.0);
    EXPECT_EQ(OnGroup("texturegroup_get_status", "dyn"), TEXTURE_GROUP_FETCHED);

    // A record borrowing another's device texture is never ready and never flushed through.
    CTexture* borrower = GR_Texture_Find(pages[1]);
    // Kept aside so the record gets its own device texture back below; otherwise both records
    // would point at the same one and the later flushes would no longer be independent.
    D3DTexture* own = borrower->deviceTexture;
    borrower->deviceTexture = GR_Texture_Find(pages[0])->deviceTexture;
    borrower->shared = 1;
    EXPECT_EQ(OnTexture("texture_is_ready", pages[1]), 0.0);
    EXPECT_EQ(OnGroup("texture_is_ready", "dyn"), 0.0);
    // The flush must stop at the borrowing record. If it went through to the shared device
    // texture, the lender checked next would lose its page.
    EXPECT_EQ(OnTexture("texture_flush", pages[1]), -1.0);
    EXPECT_EQ(OnTexture("texture_is_ready", pages[0]), 1.0) << "the lender stays resident";
    borrower->deviceTexture = own;
    borrower->shared = 0;

    // Flushing one of two pages makes the group not ready, because a group is ready only when all
    // its pages are.
    EXPECT_EQ(OnTexture("texture_flush", pages[0]), -1.0);
    EXPECT_EQ(OnTexture("texture_is_ready", pages[0]), 0.0);
    EXPECT_EQ(OnTexture("texture_is_ready", pages[1]), 1.0);
    EXPECT_EQ(OnGroup("texture_is_ready", "dyn"), 0.0);
    EXPECT_EQ(OnTexture("texture_prefetch", pages[0]), -1.0);
    EXPECT_EQ(OnTexture("texture_is_ready", pages[0]), 1.0);
    EXPECT_TRUE(ColoursNear(DrawnColour(pages[0]), 0xFF0000FF, 2)) << "the prefetched page draws";

    EXPECT_EQ(OnGroup("texture_flush", "dyn"), -1.0);
    for (int32_t page : pages) {
        EXPECT_EQ(OnTexture("texture_is_ready", page), 0.0);
        // The D3DTexture record itself remains after a flush; only its device part is gone, so a
        // later prefetch or draw can create it again.
        EXPECT_EQ(GR_Texture_Find(page)->deviceTexture->device, nullptr) << "released from the device";
    }
    EXPECT_EQ(OnGroup("texture_is_ready", "empty"), 1.0) << "an empty group has nothing missing";
    EXPECT_EQ(OnTexture("texture_is_ready", 999), 0.0);


    EXPECT_EQ(OnGroup("texturegroup_unload", "dyn"), 0.0);
    // Flushing kept the pages loaded, whereas unloading takes the group back to its first status.
    EXPECT_EQ(OnGroup("texturegroup_get_status", "dyn"), TEXTURE_GROUP_UNLOADED);
    // In the background, prefetching by default: accepted, then fetched frame by frame.
    TextureLoadManager_Settings().async = true;
    EXPECT_EQ(OnGroup("texturegroup_load", "dyn"), 0.0);
    // The call with only a name returned 0 before any page was read, so frames have to run until
    // the group is on the device.
    EXPECT_EQ(FramesUntil(group, TEXTURE_GROUP_FETCHED).back(), TEXTURE_GROUP_FETCHED);
    EXPECT_EQ(OnGroup("texture_is_ready", "dyn"), 1.0);
}

TEST_F(TextureBuiltinsTest, MissingGroupsWriteTheirConsoleLinesAndNumbersAreRefusedQuietly)
{
    // This group sits at index 0, so the calls with the number 0 below fail because a number is no
    // name, not because the index is unused.
    MakeGroup("wad", kGroupDefault, {0});
    ASSERT_TRUE(LoadTable());
    ConsoleCapture console(&DebugConsole);
    EXPECT_EQ(OnGroup("texture_flush", "nope"), -1.0);
    EXPECT_EQ(OnGroup("texture_prefetch", "nope"), -1.0);
    EXPECT_EQ(OnGroup("texture_is_ready", "nope"), 0.0);
    EXPECT_EQ(OnGroup("texturegroup_get_status", "nope"), -1.0);
    EXPECT_EQ(OnGroup("texturegroup_load", "nope"), -1.0);
    EXPECT_EQ(OnGroup("texturegroup_unload", "nope"), -1.0);
    EXPECT_EQ(Call("texturegroup_load", {RValue_MakeReal(0)}), -1.0);
    EXPECT_EQ(Call("texturegroup_unload", {RValue_MakeReal(0)}), -1.0);
    EXPECT_EQ(Call("texturegroup_get_status", {RValue_MakeReal(0)}), -1.0);
    // The full list is compared in call order, which also proves that the three calls with a
    // number wrote nothing. texturegroup_load is the one that puts the name in quotes.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "texture_flush(): Texture group nope not found\n",
                                   "texture_prefetch(): Texture group nope not found\n",
                                   "texture_is_ready(): Texture group nope not found\n",
                                   "texturegroup_get_status(): Texture group nope not found\n",
                                   "texturegroup_load(): Texture group \"nope\" not found\n",
                                   "texturegroup_unload(): Texture group nope not found\n",
                               }));
    // The data file's own group: loading is a yes (nothing to load), unloading a no.
    EXPECT_EQ(OnGroup("texturegroup_load", "wad"), 0.0);
    EXPECT_EQ(OnGroup("texturegroup_unload", "wad"), -1.0);

    uint32_t kind = 0;
    // The kind is checked along with the value, since a real 1.0 would compare equal here while a
    // script could tell the two apart.
    EXPECT_EQ(Call("texturegroup_exists", {Text("wad")}, &kind), 1.0);
    EXPECT_EQ(kind, static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(Call("texturegroup_exists", {RValue_MakeReal(0)}, &kind), 0.0);
    EXPECT_EQ(kind, static_cast<uint32_t>(KIND_BOOL)) << "a number names no group";
}

TEST_F(TextureBuiltinsTest, GroupListsAndNamesAnswerInStoredOrder)
{
    {
        uint32_t kind = 0;
        // Runs before LoadTable, while there are no groups at all.
        Call("texturegroup_get_names", {}, &kind);
        EXPECT_EQ(kind, static_cast<uint32_t>(KIND_UNDEFINED)) << "no groups: no array";
    }
    // Three pages without files are enough, because the lists are answered from the table and
    // nothing is loaded.
    const int32_t first = MakeGroup("first", kGroupDynamic, {0, 0, 0});
    MakeGroup("second", kGroupDynamic, {0});
    ASSERT_TRUE(LoadTable());
    TextureGroupInfo* info = TextureGroup_Get(first);
    // Deliberately not in ascending order, so a sorted answer would fail.
    info->sprites = {7, 3};
    info->fonts = {2};
    info->tilesets = {};
    const std::vector<double> textures(info->textures.begin(), info->textures.end());
    EXPECT_EQ(Reals("texturegroup_get_textures", {Text("first")}), textures);
    EXPECT_EQ(Reals("texturegroup_get_sprites", {Text("first")}), (std::vector<double>{7, 3}));
    EXPECT_EQ(Reals("texturegroup_get_fonts", {Text("first")}), (std::vector<double>{2}));
    // An empty list, an unknown name and a number all answer with an empty array, not with
    // undefined.
    EXPECT_EQ(Reals("texturegroup_get_tilesets", {Text("first")}), std::vector<double>{});
    EXPECT_EQ(Reals("texturegroup_get_sprites", {Text("nope")}), std::vector<double>{});
    EXPECT_EQ(Reals("texturegroup_get_sprites", {RValue_MakeReal(first)}), std::vector<double>{});
    {
        ScriptErrorCapture errors;
        // Too many and too few arguments are both refused: each raises an error and still returns
        // an empty array.
        EXPECT_EQ(Reals("texturegroup_get_sprites", {Text("first"), Text("second")}), std::vector<double>{});
        EXPECT_EQ(Reals("texturegroup_get_tilesets", {}), std::vector<double>{});
        EXPECT_EQ(errors.Errors(), (std::vector<std::string>{
                                       "texturegroup_get_sprites() - needs the name of the texture group",
                                       "texturegroup_get_tilesets() - needs the name of the texture group",
                                   }));
    }
    RValue names = GraphicsTest_CallBuiltin("texturegroup_get_names", {});
    ASSERT_EQ(names.Kind(), KIND_ARRAY);
    ASSERT_EQ(names.arr->length, 2);
    EXPECT_STREQ(KVGetString(names.arr->elements, 0), "first");
    EXPECT_STREQ(KVGetString(names.arr->elements, 1), "second");
    RValue_Free(&names);
}

TEST_F(TextureBuiltinsTest, SetModeWritesTheManagerAndTheOverlayAndRefusesMissingSprites)
{
    ConsoleCapture console(&DebugConsole);
    // One unrelated bit is set beforehand to show that the built-in changes its own bits and
    // leaves the others alone.
    g_DebugOverlayState.flags = 0x1;
    EXPECT_EQ(Call("texturegroup_set_mode", {RValue_MakeBool(true), RValue_MakeBool(true), RValue_MakeReal(55)}), -1.0);
    // The first argument is stored inverted: true for explicit loading switches autoload off.
    EXPECT_FALSE(TextureLoadManager_Settings().autoload);
    EXPECT_TRUE(TextureLoadManager_Settings().debug);
    // 0x1 was there before; the call adds 0x80 and 0x40000000. Switching debug off later clears
    // only 0x80, which leaves 0x40000001.
    EXPECT_EQ(g_DebugOverlayState.flags, 0x40000081u);
    // No sprite 55 exists, so the default texture falls back to -1 and the console line below says
    // so.
    EXPECT_EQ(TextureLoadManager_Settings().defaultTexture, -1);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{
                                   "texturegroup_mode: Specified sprite 55 does not exist, switching back to default\n"}));
    EXPECT_EQ(Call("texturegroup_set_mode", {RValue_MakeBool(false), RValue_MakeBool(false)}), -1.0);
    EXPECT_TRUE(TextureLoadManager_Settings().autoload);
    EXPECT_FALSE(TextureLoadManager_Settings().debug);
    EXPECT_EQ(g_DebugOverlayState.flags, 0x40000001u) << "only the window's bit goes";
    EXPECT_EQ(Call("texturegroup_set_mode", {RValue_MakeBool(true)}), -1.0);
    EXPECT_FALSE(TextureLoadManager_Settings().autoload);
    EXPECT_FALSE(TextureLoadManager_Settings().debug) << "untouched without its argument";
}

// texturegroup_add called as a script would: the error it raised, or "".
// texturegroup_delete's bool as a real.
double DeleteGroup(const char* name)
{
    // Calls the function directly, without going through the registry, and frees the name it made
    // for the call.
    RValue args[1] = {RValue_MakeUndefined()};
    RValue_SetString(&args[0], name);
    RValue result = RValue_MakeUndefined();
    F_TextureGroupDelete(result, nullptr, nullptr, 1, args);
    RValue_Free(&args[0]);
    return RValue_ToReal(&result);
}

// Frees all three arguments after the call, so callers pass freshly made values and must neither
// reuse nor free them. The error capture lives only for this one call, so an earlier error cannot
// show up in the result.
std::string AddGroup(const char* name, RValue textures, RValue definition)
{
    ScriptErrorCapture errors;
    RValue args[3] = {RValue_MakeUndefined(), textures, definition};
    RValue_SetString(&args[0], name);
    RValue result = RValue_MakeUndefined();
    F_TextureGroupAdd(result, nullptr, nullptr, 3, args);
    for (RValue& a : args) RValue_Free(&a);
    return errors.LastError();
}

RValue TextArray(const std::vector<const char*>& texts)
{
    // Builds a script array of strings. Each temporary string is released once it is stored, and
    // the array itself is left to the caller, here AddGroup.
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    for (size_t k = 0; k < texts.size(); ++k) {
        RValue text = RValue_MakeUndefined();
        RValue_SetString(&text, texts[k]);
        RValue_SetIndexed(&array, &text, nullptr, static_cast<int32_t>(k));
        RValue_Free(&text);
    }
    return array;
}

// Only wraps the text in a string value and parses nothing, which is why it also serves for single
// file names.
RValue Json(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text);
    return value;
}

// The frame's "tp" counts the group's members from 0, so 1 is the second texture in the test
// below.
constexpr const char* kOneSprite = R"({"sprites":{"spr_added":{"width":4,"height":4,"frames":[{"tp":1}]}}})";

TEST_F(TextureBuiltinsTest, AddedGroupsTakeSaveAreaFilesFirstAndLoadTheirPlaceholdersWhenDrawn)
{
    const uint32_t red = 0xFF0000FF;
    const uint32_t green = 0xFF00FF00;
    const uint32_t blue = 0xFFFF0000;
    // The same name in both areas with different colours: whichever colour is drawn tells which
    // file was taken. only.png exists just in the bundle and shows the fallback.
    ASSERT_TRUE(m_save.WriteFile("tex.png", PngFile(red)));
    ASSERT_TRUE(m_bundle.WriteFile("tex.png", PngFile(green)));
    ASSERT_TRUE(m_bundle.WriteFile("only.png", PngFile(blue)));
    MakeGroup("fromfile", kGroupDynamic, {});
    ASSERT_TRUE(LoadTable());
    // Only groups added at run time can be deleted.
    EXPECT_EQ(DeleteGroup("fromfile"), 0.0);
    EXPECT_NE(TextureGroup_FindByName("fromfile", nullptr), nullptr);
    Sprite_Init();
    EXPECT_EQ(AddGroup("added", TextArray({"tex.png", "only.png"}), Json(kOneSprite)), "");
    int32_t index = -1;
    const TextureGroupInfo* group = TextureGroup_FindByName("added", &index);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->kind, kGroupAdded);
    ASSERT_EQ(group->textures.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const CTexture* record = GR_Texture_Find(group->textures[k]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->group, index);
        // -2 in place of a page number sets these records apart from pages of the data file; their
        // contents come from the member's own file.
        EXPECT_EQ(record->pageIndex, -2);
    }
    // Tests that the stored path starts with the save folder: a search limited to position 0 gives
    // 0 only for a prefix.
    EXPECT_EQ(group->memberFiles[0].rfind(m_save.Path(), 0), 0u) << group->memberFiles[0];
    // Loaded from the members' files when fetched.
    for (int32_t texture : group->textures) ASSERT_NE(GR_Texture_Get(texture, false, true, true, true), nullptr);
    EXPECT_TRUE(ColoursNear(DrawnColour(group->textures[0]), red, 2));
    EXPECT_TRUE(ColoursNear(DrawnColour(group->textures[1]), blue, 2));
    // The definition's sprite lies on the second member.
    const CSprite* sprite = Sprite_Get(Sprite_Find("spr_added"));
    ASSERT_NE(sprite, nullptr);
    // Compares texture indices, so it holds whether or not the page is on the device.
    EXPECT_EQ(sprite->tpes[0]->texture, group->textures[1]);

    // A single name makes a group of one; another letter case is another group.
    EXPECT_EQ(AddGroup("ADDED", Json("only.png"), Json("{}")), "");
    ASSERT_NE(TextureGroup_FindByName("ADDED", nullptr), nullptr);
    EXPECT_EQ(TextureGroup_FindByName("ADDED", nullptr)->textures.size(), 1u);
    // The name is taken, so the call is an error and the existing group stays, as the successful
    // deletion below shows.
    EXPECT_EQ(AddGroup("added", Json("only.png"), Json("{}")),
              "texturegroup_add(): error - texture group with name \"added\" already exists\n");

    EXPECT_EQ(DeleteGroup("added"), 1.0);
    // The group's deletion took along the sprite that its definition had created.
    EXPECT_FALSE(Sprite_Exists(Sprite_Find("spr_added")));
    EXPECT_EQ(DeleteGroup("added"), 0.0);
    Sprite_Init();
}

TEST_F(TextureBuiltinsTest, AGroupLeftHalfMadeByAnErrorIsRemovedAndARetryWorks)
{
    ASSERT_TRUE(m_bundle.WriteFile("only.png", PngFile(0xFF00FF00)));
    ASSERT_TRUE(LoadTable());
    Sprite_Init();
    const int32_t buffer = Buffer_Create(16, 1, 1);
    ASSERT_GE(buffer, 0);
    struct Case {
        const char* what;
        // A function and not a value, because AddGroup frees its arguments and each case needs a
        // new one. The buffer case also has to give a reference, which a plain text could not
        // express.
        std::function<RValue()> textures;
        const char* definition;
        std::string error;
    };
    const Case cases[] = {
        {"a file in neither area", [] { return TextArray({"only.png", "nope.png"}); }, "{}",
         "unable to find texture nope.png\n"},
        {"a buffer reference naming no buffer", [] { return RValue_MakeRef(kRefBuffer, 4000); }, "{}",
         "invalid buffer reference"},
        {"an opening brace alone", [] { return Json("only.png"); }, "{", "json parsing error - "},
        {"an unknown top-level key", [] { return Json("only.png"); }, R"({"sprites":{},"frames":1})",
         "unknown texture group style key frames"},
    };
    for (const Case& c : cases) {
        const std::string error = AddGroup("half", c.textures(), Json(c.definition));
        // Only the beginning is compared, since the end of the JSON message is the parser's own
        // wording.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
        // Every case uses the name "half" again. A group left behind by one case would make the
        // next fail with the duplicate-name error instead of its own.
        EXPECT_EQ(TextureGroup_FindByName("half", nullptr), nullptr) << c.what;
    }
    EXPECT_GT(std::string(json_tokener_error_desc(json_tokener_error_parse_eof)).size(), 0u);
    // A buffer member is counted while the group keeps it.
    IBuffer* bytes = Buffer_Get(buffer);
    // Read before the group is made, so the checks are about the change and do not depend on how
    // many holders a new buffer starts with.
    const int32_t before = bytes->refCount;
    // The same name now succeeds, which is the retry after four failed attempts.
    EXPECT_EQ(AddGroup("half", RValue_MakeRef(kRefBuffer, buffer), Json(kOneSprite)), "");
    EXPECT_EQ(bytes->refCount, before + 1);
    EXPECT_EQ(DeleteGroup("half"), 1.0);
    EXPECT_EQ(bytes->refCount, before);
    // Deleted only after the group has given up its count, so nothing still refers to the buffer's
    // bytes.
    Buffer_Delete(buffer);
    Sprite_Init();
}

}  // namespace
