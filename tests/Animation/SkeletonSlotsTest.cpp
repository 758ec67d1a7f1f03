// Skeleton attachments, custom attachments, slot colours and bones through ds_maps on real skeleton data and real maps.
#include "SkeletonTestData.h"

#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSkin.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/TPageEntry.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Exercises a skeleton instance built on a sprite record: which attachment a slot shows,
// attachments added at run time, slot colours, bone values passed through maps, copying and
// combined skins. Each test starts with a fresh record and one instance on it. The record's setup
// data is shared by its instances, while custom attachments, shown attachments and local bone
// positions belong to one instance. Maps are addressed by number, so the tests that create or
// receive them destroy them themselves.
CSkeletonSprite* MakeRecord(const char* text = kTestSkeleton)
{
    return SkeletonTest_MakeRecord(text);
}

// Gives an unlikely number for an absent key, so a value that was never written fails its
// comparison instead of passing as 0. The map itself must exist.
double Number(int32_t map, const char* key)
{
    const RValue* value = DS_GetMap(map)->FindText(key);
    return value != nullptr ? RValue_ToReal(value) : -12345.0;
}

class SkeletonSlotsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The y direction is shared by the whole process, so it is set here rather than relied on
        // from earlier tests.
        spBone_setYDown(1);
        m_record = MakeRecord();
        ASSERT_NE(m_record->skeletonData, nullptr);
        m_state = new CSkeletonInstance(m_record);
    }
    void TearDown() override
    {
        // The instance was built on the record's data, so it is released first.
        m_state->Release();
        m_record->Release();
    }

    // Describes a 4 x 2 part. Only the name and x vary, and x is what tells two attachments of the
    // same name apart.
    CSkeletonInstance::CustomAttachment Custom(const char* name, float x)
    {
        CSkeletonInstance::CustomAttachment made;
        made.name = name;
        made.pageName = "spr_part";
        made.width = 4;
        made.height = 2;
        made.x = x;
        return made;
    }

    CSkeletonSprite* m_record = nullptr;
    CSkeletonInstance* m_state = nullptr;
};

TEST_F(SkeletonSlotsTest, AttachmentsComeFromTheCurrentSkinThenOtherSkinsThenCustomOnes)
{
    EXPECT_EQ(m_state->GetSlotAttachment("torso"), "torso");
    // "alt" is only in the skin "red": it is found and shown, the current skin staying "default".
    EXPECT_TRUE(m_state->FindAttachment("torso", "alt", false));
    // The last argument limits the search to custom attachments, so a name that exists only in a
    // skin is not found.
    EXPECT_FALSE(m_state->FindAttachment("torso", "alt", true));
    m_state->SetAttachment("torso", "alt", false);
    EXPECT_EQ(m_state->GetSlotAttachment("torso"), "alt");
    EXPECT_EQ(m_state->GetSkinName(), "default");
    // Custom only: skins are not searched; nothing found changes nothing.
    m_state->SetAttachment("torso", "torso", true);
    EXPECT_EQ(m_state->GetSlotAttachment("torso"), "alt");
    // A null name empties the slot. Reading it back gives an empty string, the same answer as for
    // a slot that does not exist.
    m_state->SetAttachment("torso", nullptr, false);
    EXPECT_EQ(m_state->GetSlotAttachment("torso"), "");
    EXPECT_EQ(m_state->GetSlotAttachment("no such slot"), "");

    // Without a skin nothing is set, with a message.
    spSkeleton_setSkin(m_state->skeleton, nullptr);
    ConsoleCapture console(&DebugConsole);
    m_state->SetAttachment("torso", "torso", false);
    EXPECT_TRUE(console.Contains("Skeleton instance has no skin set so cannot set attachment \"torso\" on slot \"torso\""));
    EXPECT_EQ(m_state->GetSlotAttachment("torso"), "");
}

TEST_F(SkeletonSlotsTest, CustomAttachmentsReplaceAtOnceRemoveAndRefuseDuplicates)
{
    m_state->AddCustomAttachment(Custom("part", 1.0f), false);
    ASSERT_EQ(m_state->customAttachmentCount, 1);
    // Found even with skins left out, which shows that the name comes from the instance's own
    // list.
    EXPECT_TRUE(m_state->FindAttachment("hand", "part", true));
    m_state->SetAttachment("hand", "part", false);
    EXPECT_EQ(m_state->GetSlotAttachment("hand"), "part");

    // Replacing shows the new one in the slot at once.
    m_state->AddCustomAttachment(Custom("part", 5.0f), true);
    ASSERT_EQ(m_state->customAttachmentCount, 1);
    const auto* shown = reinterpret_cast<const spRegionAttachment*>(m_state->skeleton->slots[3]->attachment);
    ASSERT_EQ(shown, reinterpret_cast<const spRegionAttachment*>(m_state->customAttachments[0]));
    EXPECT_EQ(shown->x, 5.0f);

    {
        // The capture covers just this call, so the error is recorded and the test can go on to
        // look at the list.
        ScriptErrorCapture errors;
        m_state->AddCustomAttachment(Custom("part", 7.0f), false);
        EXPECT_EQ(errors.LastError(), "Custom attachment with name 'part' already exists");
    }
    // Errors suppressed: the duplicate joined the list after the error.
    EXPECT_EQ(m_state->customAttachmentCount, 2);

    // One call takes one entry, so with two named "part" the count goes from 2 to 1 and then to 0,
    // and a third call finds nothing. The slot is emptied at the first call although a namesake
    // remains.
    EXPECT_TRUE(m_state->RemoveCustomAttachment("part"));
    EXPECT_EQ(m_state->GetSlotAttachment("hand"), "");
    EXPECT_EQ(m_state->customAttachmentCount, 1);
    EXPECT_TRUE(m_state->RemoveCustomAttachment("part"));
    EXPECT_FALSE(m_state->RemoveCustomAttachment("part"));
}

TEST_F(SkeletonSlotsTest, SpriteFramesBecomeAttachmentsWrappedAndWarnedWhenCropped)
{
    TPageEntry whole{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, -1};
    // Covers 6 of the sprite's 8 pixels in width and starts 1 pixel in. An origin of 3 therefore
    // becomes 3 - 1 = 2 within the cropped piece.
    TPageEntry cropped{0, 0, 6, 8, 1, 0, 6, 8, 8, 8, -1};
    TPageEntry* entries[] = {&whole, &cropped};
    CSprite sprite;
    sprite.tpes = entries;
    sprite.frameCount = 2;
    ConsoleCapture debug(&DebugConsole);
    ConsoleCapture release(&ReleaseConsole);
    // Frame -1 wraps to the last frame (the cropped one), not before the list.
    m_state->CreateAttachmentFromSprite("cut", &sprite, -1, 3.0f, 3.0f, 1.0f, 1.0f, 0.0f, 0x0000FF, 2.0f, false);
    ASSERT_EQ(m_state->customAttachmentCount, 1);
    EXPECT_TRUE(debug.Contains("is cropped, sprites used by Spine must be uncropped"));
    const auto* made = reinterpret_cast<const spRegionAttachment*>(m_state->customAttachments[0]);
    EXPECT_EQ(made->x, 2.0f);  // origin less the entry's offset
    EXPECT_EQ(made->width, 6.0f);
    // The colour 0x0000FF is full red, because red sits in the lowest byte.
    EXPECT_EQ(made->color.r, 1.0f);
    EXPECT_EQ(made->color.a, 1.0f);  // clamped
    // A list without frames is no source.
    sprite.frameCount = 0;
    m_state->CreateAttachmentFromSprite("none", &sprite, 0, 0, 0, 1, 1, 0, 0, 1, false);
    EXPECT_TRUE(release.Contains("is not valid for use as an attachment"));
    EXPECT_EQ(m_state->customAttachmentCount, 1);
    // The entries are locals of this test, so the sprite gives up its pointer to them before it is
    // destroyed.
    sprite.tpes = nullptr;
}

TEST_F(SkeletonSlotsTest, SlotColoursPackAndClamp)
{
    // "hand" is ff000080: red, half alpha.
    EXPECT_EQ(static_cast<uint32_t>(m_state->GetSlotColour("hand")), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(m_state->GetSlotAlpha("hand"), 128.0f / 255.0f);
    // A white slot packs as the missing slot's -1 does.
    EXPECT_EQ(m_state->GetSlotColour("torso"), -1);
    EXPECT_EQ(m_state->GetSlotColour("no such slot"), -1);
    EXPECT_EQ(m_state->GetSlotAlpha("no such slot"), 1.0f);
    m_state->SetSlotColour("hand", 0x00FF00);
    m_state->SetSlotAlpha("hand", 3.0f);
    EXPECT_EQ(static_cast<uint32_t>(m_state->GetSlotColour("hand")), 0xFF00FF00u);
    EXPECT_EQ(m_state->GetSlotAlpha("hand"), 1.0f);

    CDS_List list;
    m_state->ListSlotStates(&list);
    ASSERT_EQ(list.Size(), 4);
    // The list has one map number for each slot, in slot order, so entry 3 is "hand". An empty
    // slot is written as "(none)" here, unlike the empty string from the direct query.
    const auto map = static_cast<int32_t>(RValue_ToReal(list.GetValue(3)));
    EXPECT_STREQ(RValue_StringText(DS_GetMap(map)->FindText("attachment")), "(none)");
    EXPECT_STREQ(RValue_StringText(DS_GetMap(map)->FindText("bone")), "lower");
    // The list holds the maps only as numbers, so each map is destroyed separately.
    for (int32_t i = 0; i < list.Size(); ++i)
        DS_DestroyMapIndex(static_cast<int32_t>(RValue_ToReal(list.GetValue(i))), false);
}

TEST_F(SkeletonSlotsTest, BoneDataIsSharedAndBoneStateMovesOneInstance)
{
    const int32_t map = CreateDsMap(0);
    CSkeletonInstance other(m_record);
    ASSERT_TRUE(m_state->GetBoneData("upper", map));
    EXPECT_EQ(Number(map, "x"), 10.0);
    EXPECT_EQ(Number(map, "angle"), 90.0);
    EXPECT_STREQ(RValue_StringText(DS_GetMap(map)->FindText("parent")), "root");
    // The setup belongs to the sprite: the other instance sees the change.
    DS_GetMap(map)->Clear();
    // The map was cleared first so that x is the one value given, and the rest of the bone's setup
    // is not written back.
    DS_GetMap(map)->AddNamedValue("x", 12.0, nullptr);
    ASSERT_TRUE(m_state->SetBoneData("upper", map));
    EXPECT_EQ(spSkeleton_findBone(other.skeleton, "upper")->data->x, 12.0f);
    // An unknown bone and a number with no map behind it both answer false.
    EXPECT_FALSE(m_state->GetBoneData("no such bone", map));
    EXPECT_FALSE(m_state->GetBoneData("upper", map + 1000));

    CInstance instance(100.0f, 50.0f, 0, -1, false);
    // Changing the setup data does not move bones already posed. The pose is reset to pick up the
    // new x, and world transforms are then recomputed from it.
    spSkeleton_setToSetupPose(m_state->skeleton);
    m_state->UpdateWorldAndBounds();
    ASSERT_TRUE(m_state->GetBoneState(&instance, "lower", map));
    const double worldX = Number(map, "worldX");
    const double worldY = Number(map, "worldY");
    const spBone* lower = spSkeleton_findBone(m_state->skeleton, "lower");
    // The skeleton works in its own space; the map gets the position with the instance's 100 and
    // 50 added.
    EXPECT_NEAR(worldX, 100.0 + lower->worldX, 1e-4);
    EXPECT_NEAR(worldY, 50.0 + lower->worldY, 1e-4);
    // Only local x and y: the world position stays, so they are written as they are.
    DS_GetMap(map)->Clear();
    // The world values read earlier must be gone from the map, since a changed world position
    // would be used to place the bone.
    DS_GetMap(map)->AddNamedValue("x", 7.0, nullptr);
    DS_GetMap(map)->AddNamedValue("y", 1.0, nullptr);
    ASSERT_TRUE(m_state->SetBoneState(&instance, "lower", map));
    EXPECT_EQ(lower->x, 7.0f);
    EXPECT_EQ(lower->y, 1.0f);
    // A world position moves the bone through its parent's frame.
    DS_GetMap(map)->Clear();
    DS_GetMap(map)->AddNamedValue("worldX", worldX + 3.0, nullptr);
    DS_GetMap(map)->AddNamedValue("worldY", worldY, nullptr);
    ASSERT_TRUE(m_state->SetBoneState(&instance, "lower", map));
    // Placing the bone changes its local position, so its world position is out of date until this
    // recomputation.
    m_state->UpdateWorldAndBounds();
    ASSERT_TRUE(m_state->GetBoneState(&instance, "lower", map));
    // Looser than the checks above because the position goes through the parent's inverse
    // transform and back in single precision.
    EXPECT_NEAR(Number(map, "worldX"), worldX + 3.0, 1e-3);
    EXPECT_NEAR(Number(map, "worldY"), worldY, 1e-3);
    DS_DestroyMapIndex(map, false);
    EXPECT_FALSE(m_state->SetBoneState(&instance, "lower", map));
}

TEST_F(SkeletonSlotsTest, ACopyTakesCustomAttachmentsShownAttachmentsAndMixes)
{
    m_state->AddCustomAttachment(Custom("part", 3.0f), false);
    m_state->SetAttachment("hand", "part", false);
    m_state->SetAttachment("torso", "alt", false);  // from the other skin
    m_state->SetMix("swing", "left", 0.25f);
    m_state->drawCollision = 1;
    CSkeletonInstance copy(*m_state);
    ASSERT_EQ(copy.customAttachmentCount, 1);
    EXPECT_NE(copy.customAttachments[0], m_state->customAttachments[0]);  // made again, its own
    EXPECT_EQ(copy.GetSlotAttachment("hand"), "part");
    // The slot has to point at the copy's own attachment. Pointing at the source's would tie the
    // copy to an object the source is free to remove.
    EXPECT_EQ(copy.skeleton->slots[3]->attachment, copy.customAttachments[0]);
    EXPECT_EQ(copy.GetSlotAttachment("torso"), "alt");
    EXPECT_EQ(copy.drawCollision, 1);
    // The mix is looked up in the copy's own state data, so it must have been carried over and not
    // merely left behind in the source.
    EXPECT_FLOAT_EQ(spAnimationStateData_getMix(copy.stateData, spSkeletonData_findAnimation(copy.skeletonData, "swing"),
                                                spSkeletonData_findAnimation(copy.skeletonData, "left")),
                    0.25f);
    // Letting the source go leaves the copy's attachments whole.
    m_state->RemoveCustomAttachment("part");
    EXPECT_EQ(reinterpret_cast<const spRegionAttachment*>(copy.customAttachments[0])->x, 3.0f);
}

TEST_F(SkeletonSlotsTest, SkinObjectsCombineSkinsAndAreHeldWhileShown)
{
    const char* names[] = {"red", "missing"};
    ConsoleCapture console(&DebugConsole);
    // A name that is not found is reported and skipped, and the skin is still built from the
    // others.
    CSkeletonSkin* combined = m_state->CreateSkin("mix", names, 2);
    ASSERT_NE(combined, nullptr);
    EXPECT_TRUE(console.Contains("Skin missing not found in skeleton\n"));
    EXPECT_EQ(combined->instanceRefs, 0);
    EXPECT_EQ(m_state->GetSkinName(), "default");  // made, not applied

    m_state->SetSkin(combined);
    EXPECT_EQ(combined->instanceRefs, 1);
    EXPECT_EQ(m_state->GetSkinName(), "mix");
    // The torso slot shows the red skin's "torso" (the head region, 8 wide).
    const auto* torso = reinterpret_cast<const spRegionAttachment*>(m_state->skeleton->slots[0]->attachment);
    ASSERT_NE(torso, nullptr);
    EXPECT_EQ(torso->width, 8.0f);
    {
        // The copy counts as one more holder of the skin object and lets go of it at the end of
        // this scope.
        CSkeletonInstance copy(*m_state);
        EXPECT_EQ(copy.skin, combined);
        EXPECT_EQ(combined->instanceRefs, 2);
        EXPECT_EQ(copy.GetSkinName(), "mix");
    }
    EXPECT_EQ(combined->instanceRefs, 1);
    // By name: the object is let go and the data's skin shown.
    m_state->SetSkinByName("red");
    EXPECT_EQ(combined->instanceRefs, 0);
    EXPECT_EQ(m_state->skin, nullptr);
    EXPECT_EQ(m_state->GetSkinName(), "red");
    // A null name goes back to the default skin.
    m_state->SetSkinByName(nullptr);
    EXPECT_EQ(m_state->GetSkinName(), "default");
    // Freed by the test once no instance holds it. The fixture's instance lives on until the test
    // is torn down, so it had to move to another skin first.
    combined->Free(false);
}

}  // namespace
