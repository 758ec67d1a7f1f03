// CSkeletonInstance attachments and slots: finding and setting attachments, custom attachments from sprite frames, slot colours and listings.
#include "Files/Animation/CSkeletonInstance.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/SkeletonDraw.h"
#include "Files/Animation/SkeletonPageTexture.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

// Finds and sets attachments on a skeleton's slots by name, and reads or changes slot colours.
// Names resolve against two sources: the skins of the skeleton data and the instance's own custom
// list. CreateAttachmentFromSprite and CopyCustomAttachments both fill a CustomAttachment
// description and hand it to AddCustomAttachment, which builds the runtime objects.
// customAttachments and customAtlases run in parallel, so entry i of one belongs to entry i of the
// other and they must change together. Slots hold bare pointers to attachments, so an attachment
// is taken out of the slots before it is disposed.
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// A heap copy in the runtime's allocator (the runtime frees the names it holds).
char* RuntimeCopy(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(_spMalloc(length + 1, __FILE__, __LINE__));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Gives -1 for a null or unknown slot name; real indexes start at 0.
int32_t SlotIndex(const spSkeleton* skeleton, const char* slotName)
{
    const spSlotData* data = slotName != nullptr ? spSkeletonData_findSlot(skeleton->data, slotName) : nullptr;
    return data != nullptr ? data->index : -1;
}

}  // namespace

// Returns the earliest entry with the name, or null, also for a null name. The index is written
// only on a hit, so callers set it to -1 beforehand.
spAttachment* CSkeletonInstance::FindCustomAttachment(const char* name, int32_t* index) const
{
    for (int32_t i = 0; name != nullptr && i < customAttachmentCount; ++i) {
        if (std::strcmp(customAttachments[i]->name, name) == 0) {
            if (index != nullptr)
                *index = i;
            return customAttachments[i];
        }
    }
    return nullptr;
}

// Searches every skin of the data, whichever one is current, so it also works with no skin set.
// Custom attachments are not tied to a slot: a null or unknown slotName can still give true
// through the custom list.
bool CSkeletonInstance::FindAttachment(const char* slotName, const char* name, bool customOnly) const
{
    if (skeleton == nullptr || name == nullptr)
        return false;
    if (!customOnly) {
        const int32_t slot = SlotIndex(skeleton, slotName);
        for (int i = 0; i < skeletonData->skinsCount; ++i)
            if (spSkin_getAttachment(skeletonData->skins[i], slot, name) != nullptr)
                return true;
    }
    return FindCustomAttachment(name, nullptr) != nullptr;
}

// Needs a non-null slot and a current skin; callers go through CanSetAttachment first. The order
// decides between equal names: the current skin wins, then the other skins, and the custom list
// comes last. A custom attachment that shares its name with one a skin has for this slot is
// therefore reached only with customOnly.
spAttachment* CSkeletonInstance::LookUpAttachment(const spSlot* slot, const char* name, bool customOnly) const
{
    if (!customOnly) {
        const int slotIndex = slot->data->index;
        if (spAttachment* found = spSkin_getAttachment(skeleton->skin, slotIndex, name))
            return found;
        // Then the data's other skins, in their order.
        for (int i = 0; i < skeletonData->skinsCount; ++i) {
            // Already searched above.
            if (skeletonData->skins[i] == skeleton->skin)
                continue;
            if (spAttachment* found = spSkin_getAttachment(skeletonData->skins[i], slotIndex, name))
                return found;
        }
    }
    return FindCustomAttachment(name, nullptr);
}

// Judges only the state of the instance, not the names: null names pass and are replaced by empty
// text just for the messages.
bool CSkeletonInstance::CanSetAttachment(const char* slotName, const char* name) const
{
    if (skeleton == nullptr) {
        DebugConsole->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                             OrEmpty(name), OrEmpty(slotName));
        return false;
    }
    if (skeleton->skin == nullptr) {
        DebugConsole->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                             OrEmpty(name), OrEmpty(slotName));
        return false;
    }
    return true;
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool customOnly)
{
    if (!CanSetAttachment(slotName, name))
        return;
    spSlot* slot = slotName != nullptr ? spSkeleton_findSlot(skeleton, slotName) : nullptr;
    if (slot == nullptr)
        return;
    // A null name empties the slot, while a name that is not found leaves the slot showing what it
    // had, without a message.
    if (name == nullptr) {
        spSlot_setAttachment(slot, nullptr);
        return;
    }
    if (spAttachment* found = LookUpAttachment(slot, name, customOnly))
        spSlot_setAttachment(slot, found);
}

// Returns a copy, so the text stays valid after the attachment is disposed. A missing skeleton,
// slot or attachment all give an empty string.
std::string CSkeletonInstance::GetSlotAttachment(const char* slotName) const
{
    const spSlot* slot = skeleton != nullptr && slotName != nullptr ? spSkeleton_findSlot(skeleton, slotName) : nullptr;
    return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name : "";
}

// Matches by pointer, not by name, and goes through all slots since several can show the same
// attachment. It has to run while the old attachment still exists, or slots would be left pointing
// at freed memory. A null replacement empties the slots.
void CSkeletonInstance::ReplaceSlotAttachments(const spAttachment* old, spAttachment* replacement)
{
    if (skeleton == nullptr)
        return;
    for (int i = 0; i < skeleton->slotsCount; ++i)
        if (skeleton->slots[i]->attachment == old)
            spSlot_setAttachment(skeleton->slots[i], replacement);
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame,
                                                   float originX, float originY, float xscale, float yscale,
                                                   float rotation, uint32_t colour, float alpha, bool replace)
{
    // The frame wraps into the list; a list without frames or entries is not a source.
    const TPageEntry* entry = nullptr;
    if (sprite->tpes != nullptr && sprite->frameCount > 0) {
        // The second remainder brings negative frames into range: with 4 frames, -1 gives (-1 + 4)
        // % 4 = 3, and 9 gives 1.
        const int32_t wrapped = (frame % sprite->frameCount + sprite->frameCount) % sprite->frameCount;
        entry = sprite->tpes[wrapped];
    }
    if (entry == nullptr) {
        ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->name));
        return;
    }
    const CTexture* texture = GR_Texture_Get(entry->texture, false, false, false, true);
    // Without a texture the texel sizes are 0, so all four texture coordinates become 0 and the
    // attachment is still made.
    const float texelWidth = texture != nullptr ? texture->texelWidth : 0.0f;
    const float texelHeight = texture != nullptr ? texture->texelHeight : 0.0f;
    // Only a warning: the attachment is built from the cropped size.
    if (entry->width != entry->originalWidth || entry->height != entry->originalHeight)
        DebugConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                             OrEmpty(sprite->name));
    spColor tint = Skeleton_Colour(colour, alpha);
    spColor_clamp(&tint);
    CustomAttachment made;
    made.name = name;
    made.pageName = OrEmpty(sprite->name);
    made.texture = entry->texture;
    made.width = entry->width;
    made.height = entry->height;
    // Turns pixels on the texture page into texture coordinates: x 64 and width 32 with a texel
    // width of 1/256 give 0.25 to 0.375.
    made.uMin = entry->x * texelWidth;
    made.vMin = entry->y * texelHeight;
    made.uMax = (entry->x + entry->width) * texelWidth;
    made.vMax = (entry->y + entry->height) * texelHeight;
    // Takes the entry's offset inside its frame off the origin: origin 10 with offset 4 places the
    // attachment at 6.
    made.x = originX - entry->xOffset;
    made.y = originY - entry->yOffset;
    made.scaleX = xscale;
    made.scaleY = yscale;
    made.rotation = rotation;
    made.colour = tint;
    AddCustomAttachment(made, replace);
}

// Builds an atlas, a page, a region and a region attachment from the description, then either
// takes over the entry of the same name or appends a new one. The lists are touched only after the
// attachment exists, so a failure part way leaves them as they were.
void CSkeletonInstance::AddCustomAttachment(const CustomAttachment& made, bool replace)
{
    if (skeleton == nullptr || made.name == nullptr)
        return;
    int32_t replaced = -1;
    if (FindCustomAttachment(made.name, &replaced) != nullptr && !replace) {
        // When errors are suppressed the new attachment joins the list all the same.
        VM_Error("Custom attachment with name '%s' already exists", made.name);
        // Sends the code below to the append branch. The older entry stays earlier in the list, so
        // look-ups by name go on returning it until it is removed.
        replaced = -1;
    }
    // A private atlas of one page and one region over the frame's texture.
    spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
    spAtlasPage* page = spAtlasPage_create(atlas, made.pageName);
    page->rendererObject = SkeletonPages_NewSharedRecord(made.texture);
    const CTexture* texture = GR_Texture_Get(made.texture, false, false, false, true);
    page->width = texture != nullptr ? texture->width : 0;
    page->height = texture != nullptr ? texture->height : 0;
    atlas->pages = page;
    spAtlasRegion* region = spAtlasRegion_create();
    // The atlas loader finds the region by the path it is given, which below is made.name, so the
    // two have to match.
    region->name = RuntimeCopy(made.name);
    // Equal packed and original sizes tell the runtime that nothing was trimmed from the region.
    region->width = region->originalWidth = made.width;
    region->height = region->originalHeight = made.height;
    region->index = 0;
    region->u = made.uMin;
    region->v = made.vMin;
    region->u2 = made.uMax;
    region->v2 = made.vMax;
    region->page = page;
    atlas->regions = region;

    spAtlasAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    // A skeleton without skins makes its custom attachments without one.
    spSkin* skin = skeletonData->skinsCount > 0 ? skeletonData->skins[0] : nullptr;
    auto* attachment = reinterpret_cast<spRegionAttachment*>(
        spAttachmentLoader_createAttachment(loader, skin, SP_ATTACHMENT_REGION, made.name, made.name));
    // The loader is needed only to create the attachment. The atlas has to stay, because the
    // attachment keeps pointing at its region; that is why it is stored in customAtlases.
    spAttachmentLoader_dispose(loader);
    if (attachment == nullptr) {
        SkeletonPages_DisposeAtlas(atlas);
        return;
    }
    attachment->width = static_cast<float>(made.width);
    attachment->height = static_cast<float>(made.height);
    attachment->x = made.x;
    attachment->y = made.y;
    attachment->scaleX = made.scaleX;
    attachment->scaleY = made.scaleY;
    attachment->rotation = made.rotation;
    spColor_setFromColor(&attachment->color, &made.colour);
    // Works out the corner offsets from the size, position, scale and rotation, so it has to
    // follow all of those assignments.
    spRegionAttachment_updateOffset(attachment);

    if (replaced >= 0) {
        // Slots move to the new attachment before the old one is disposed. The new pair then takes
        // the same index, which keeps the list order.
        ReplaceSlotAttachments(customAttachments[replaced], &attachment->super);
        SkeletonPages_DisposeAtlas(static_cast<spAtlas*>(customAtlases[replaced]));
        spAttachment_dispose(customAttachments[replaced]);
        customAttachments[replaced] = &attachment->super;
        customAtlases[replaced] = atlas;
        return;
    }
    // Widened before adding and multiplying, so the byte count is computed in 64 bits. The lists
    // grow by one entry at a time.
    const auto grown = static_cast<uint64_t>(customAttachmentCount) + 1;
    customAttachments = static_cast<spAttachment**>(
        MemoryManager::Realloc(customAttachments, grown * sizeof(spAttachment*), __FILE__, __LINE__, false));
    customAtlases = static_cast<void**>(
        MemoryManager::Realloc(customAtlases, grown * sizeof(void*), __FILE__, __LINE__, false));
    customAttachments[customAttachmentCount] = &attachment->super;
    customAtlases[customAttachmentCount] = atlas;
    // Raised only after both lists hold their new entry.
    ++customAttachmentCount;
}

bool CSkeletonInstance::RemoveCustomAttachment(const char* name)
{
    int32_t index = -1;
    spAttachment* attachment = FindCustomAttachment(name, &index);
    if (attachment == nullptr)
        return false;
    // Empties the slots that show the attachment before its atlas and the attachment itself go.
    ReplaceSlotAttachments(attachment, nullptr);
    SkeletonPages_DisposeAtlas(static_cast<spAtlas*>(customAtlases[index]));
    spAttachment_dispose(attachment);
    // Closes the gap and keeps the order: removing index 1 of 4 moves entries 2 and 3 down to 1
    // and 2. The memory is not shrunk; what lies past the lowered count is no longer looked at.
    std::copy(customAttachments + index + 1, customAttachments + customAttachmentCount, customAttachments + index);
    std::copy(customAtlases + index + 1, customAtlases + customAttachmentCount, customAtlases + index);
    --customAttachmentCount;
    return true;
}

spSlot* CSkeletonInstance::FindSlot(const char* slotName) const
{
    return skeleton != nullptr && slotName != nullptr ? spSkeleton_findSlot(skeleton, slotName) : nullptr;
}

// Packs the channels with red in the lowest byte and the top byte fixed at 0xFF: red 255, green
// 128 and blue 0 give 0xFF0080FF. The slot's alpha is not included; GetSlotAlpha gives it. A
// missing slot returns -1, which is also the value of a fully white one.
int32_t CSkeletonInstance::GetSlotColour(const char* slotName) const
{
    const spSlot* slot = FindSlot(slotName);
    if (slot == nullptr)
        return -1;
    const uint32_t word = 0xFF000000u + Skeleton_ChannelByte(slot->color.b) * 65536u +
                          Skeleton_ChannelByte(slot->color.g) * 256u + Skeleton_ChannelByte(slot->color.r);
    return static_cast<int32_t>(word);
}

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const
{
    const spSlot* slot = FindSlot(slotName);
    // A missing slot reads as opaque.
    return slot != nullptr ? slot->color.a : 1.0f;
}

void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour)
{
    spSlot* slot = FindSlot(slotName);
    if (slot == nullptr)
        return;
    // Passes the slot's present alpha back in, so that only the colour channels change.
    slot->color = Skeleton_Colour(colour, slot->color.a);
    spColor_clamp(&slot->color);
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha)
{
    spSlot* slot = FindSlot(slotName);
    if (slot == nullptr)
        return;
    slot->color.a = alpha;
    // Keeps the stored value within 0 to 1: an alpha of 1.5 is stored as 1.
    spColor_clamp(&slot->color);
}

// Adds one map per slot, in slot order, and the list receives the map's number as a plain real.
// Slots without data are skipped, so a position in the list need not equal the slot index. An
// empty slot reads "(none)" here, where GetSlotAttachment gives an empty string.
void CSkeletonInstance::ListSlotStates(CDS_List* list) const
{
    if (skeleton == nullptr || list == nullptr)
        return;
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        const spSlot* slot = skeleton->slots[i];
        if (slot->data == nullptr)
            continue;
        const char* attachment = slot->attachment != nullptr ? slot->attachment->name : "(none)";
        const int32_t map = CreateDsMap(3, "name", 0.0, OrEmpty(slot->data->name), "bone", 0.0,
                                        OrEmpty(slot->bone->data->name), "attachment", 0.0, attachment);
        RValue index = RValue_MakeUndefined();
        RValue_SetReal(&index, map);
        list->Add(&index);
    }
}

// Rebuilds each attachment from its values instead of sharing the pointer, so both instances own
// their attachment and atlas and can dispose of them independently.
void CSkeletonInstance::CopyCustomAttachments(const CSkeletonInstance& source)
{
    for (int32_t i = 0; i < source.customAttachmentCount; ++i) {
        const spAttachment* attachment = source.customAttachments[i];
        // Only region attachments carry the atlas region that the casts below rely on.
        if (attachment->type != SP_ATTACHMENT_REGION)
            continue;
        const auto* region = reinterpret_cast<const spRegionAttachment*>(attachment);
        // The loader left the atlas region here; it leads back to the page and so to the texture.
        const auto* atlasRegion = static_cast<const spAtlasRegion*>(region->rendererObject);
        CustomAttachment made;
        made.name = attachment->name;
        made.pageName = atlasRegion->page->name;
        made.texture = SkeletonPages_GetTexture(static_cast<const SkeletonPageTexture*>(atlasRegion->page->rendererObject));
        made.width = atlasRegion->width;
        made.height = atlasRegion->height;
        made.uMin = atlasRegion->u;
        made.vMin = atlasRegion->v;
        made.uMax = atlasRegion->u2;
        made.vMax = atlasRegion->v2;
        made.x = region->x;
        made.y = region->y;
        made.scaleX = region->scaleX;
        made.scaleY = region->scaleY;
        made.rotation = region->rotation;
        made.colour = region->color;
        // With replace false, a name this instance already has goes through the error in
        // AddCustomAttachment.
        AddCustomAttachment(made, false);
    }
}

// Carries over names, not pointers, and looks each one up in this instance, since the source's
// attachments belong to the source. Custom attachments therefore have to be copied first, or their
// names are not found here and the slots stay as they were. The source must have a skeleton.
void CSkeletonInstance::CopySlotAttachments(const CSkeletonInstance& source)
{
    for (int i = 0; i < skeletonData->slotsCount; ++i) {
        const char* slotName = skeletonData->slots[i]->name;
        const spSlot* shown = spSkeleton_findSlot(source.skeleton, slotName);
        // A slot that is missing or empty in the source is left alone here, not emptied.
        if (shown == nullptr || shown->attachment == nullptr)
            continue;
        const char* name = shown->attachment->name;
        if (!CanSetAttachment(slotName, name))
            continue;
        spSlot* slot = spSkeleton_findSlot(skeleton, slotName);
        if (name == nullptr) {
            spSlot_setAttachment(slot, nullptr);
            continue;
        }
        if (spAttachment* found = LookUpAttachment(slot, name, false))
            spSlot_setAttachment(slot, found);
    }
}
