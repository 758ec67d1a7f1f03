// TextureGroupDef: reads texture-group definitions (script structs) into sprites with frames, boxes, masks and nine-slice settings.
#include "Files/Sprite/TextureGroupDef.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Files/AssetModel/Sprite/CNineSliceData.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceSpriteFramesTrack.h"
#include "Files/Sprite/SpriteSequence.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns script structs that describe a texture group into new sprites. Key names are first
// interned as variable ids, and each struct is then walked member by member, with every id mapped
// back to a key and its value stored in a plain record. Once a sprite's keys are read, the sprite
// is added and given its size, origin, frames, masks, nine-slice settings and sequence, in an
// order where later steps rely on fields set by earlier ones. Bad keys and values are reported
// through one shared message buffer and mostly skipped, so one mistake does not stop the rest of
// the group. The id table is shared by all readers and must be filled before any key is looked up.
constexpr const char* kKeyNames[TGKEY_COUNT] = {
    "sprites", "frames", "width", "height", "xoffset", "yoffset", "tp", "x", "y", "w", "h", "x_offset", "y_offset",
    "crop_width", "crop_height", "original_width", "original_height", "texture", "bbox_left", "bbox_top",
    "bbox_right", "bbox_bottom", "frame_speed", "frame_type", "rotated_bounds", "nineslice", "left", "right", "top",
    "bottom", "tilemode_left", "tilemode_right", "tilemode_top", "tilemode_bottom", "tilemode_centre", "messages",
    "frame", "message", "duration", "image_index", "frame_info", "collision_mask", "collision_masks", "bbox_kind",
};

// Indexed by TextureGroupKey, in step with kKeyNames: the name at position k, its id here and the
// enum value k must all mean the same key. A new key therefore has to go in at the same position
// in the enum and in the name list.
int32_t g_KeyIds[TGKEY_COUNT];
bool g_KeysInterned = false;

// Messages are formatted into a buffer of this size.
constexpr size_t kMessageSize = 512;
// Holds the latest report until the next one overwrites it; nothing here clears it after a
// successful read.
char g_LastMessage[kMessageSize] = "";

// A bounding-box side not given yet.
constexpr float kUnsetSide = std::numeric_limits<float>::max();
// The largest mask a definition may ask for: a box of 16384 x 16384 pixels; a larger one is refused
// instead of being allocated once per frame.
constexpr int64_t kMaxMaskBytes = int64_t{16384} * 16384 / 8;

// Mask shapes of "bbox_kind".
constexpr int32_t kMaskGiven = 0;
// Ellipse and diamond masks are drawn from the bounding box, so mask bytes in the definition are
// not used for them.
constexpr int32_t kMaskEllipse = 2;
constexpr int32_t kMaskDiamond = 3;
// Reported as an error when the masks are built; the mask stays empty.
constexpr int32_t kMaskSkeleton = 4;

using Member = std::pair<int32_t, RValue*>;

// The attribute has the compiler check the arguments against GNU printf rules, which know the %zu
// and %lld used by the callers.
void Say(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
// Formats into the shared buffer first and prints from there, so the console and
// TextureGroupDef_LastMessage show the same text. Anything past 511 characters is cut off.
void Say(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(g_LastMessage, sizeof g_LastMessage, format, arguments);
    va_end(arguments);
    // The finished text goes in as an argument, not as the format, because a sprite or key name
    // inside it may contain a percent sign.
    DebugConsole->Output("%s\n", g_LastMessage);
}

// The null test matters because a value can have the array kind with no array behind it, and
// callers read through the pointer next.
bool IsArray(const RValue* value)
{
    return value->Kind() == KIND_ARRAY && value->arr != nullptr;
}

// A struct's variables in the order of its variable table, copied out before any is read (reading
// may run getters that change the table).
std::vector<Member> Members(const RValue* value)
{
    // The pairs hold pointers to the values, not copies of them. Anything that is not a struct, or
    // has no variable table, gives an empty list, so callers can loop without checking first.
    std::vector<Member> members;
    if (RValue_IsStruct(value) && value->obj->variables != nullptr) {
        for (auto& entry : *value->obj->variables) {
            members.emplace_back(entry.key, entry.value);
        }
    }
    return members;
}

// Pointers to the elements in index order, or an empty list for a value that is not an array. The
// length is asked for again on each pass.
std::vector<RValue*> Elements(const RValue* array)
{
    std::vector<RValue*> elements;
    if (IsArray(array) && array->arr->elements != nullptr) {
        for (int32_t i = 0; i < RefArray_Length(array->arr); ++i) {
            elements.push_back(RefArray_ElementAt(array->arr, i));
        }
    }
    return elements;
}

// Linear search from a variable id back to its key. TGKEY_COUNT stands for an unknown id, which
// the readers' switches handle in their default case. Before interning, every slot holds 0, so the
// result means nothing until TextureGroupDef_InternKeys has run.
TextureGroupKey KeyOf(int32_t id)
{
    for (int32_t k = 0; k < TGKEY_COUNT; ++k) {
        if (g_KeyIds[k] == id) {
            return static_cast<TextureGroupKey>(k);
        }
    }
    return TGKEY_COUNT;
}

// The holder must be a struct, as its object pointer is used unchecked. Callers satisfy this by
// passing the value whose members they are walking.
const char* KeyName(const RValue* holder, int32_t id)
{
    return Code_Variable_GetName(holder->obj, id);
}

// A plain number is read directly; other kinds go through the runtime's conversion.
double Number(const RValue* value)
{
    return value->Kind() == KIND_NUMBER ? value->real : RValue_ToReal(value);
}

// The default texture of a frame; -1 when there is no group or the group has no textures.
int32_t FirstTexture(const TextureGroupInfo* group)
{
    return group != nullptr && !group->textures.empty() ? group->textures[0] : -1;
}

// Maps an index within the group to the texture id stored there. With textures {7, 9}, member 1
// gives 9, while member 2 is reported and falls back to 7.
int32_t MemberTexture(const TextureGroupInfo* group, int32_t member, const char* name)
{
    const int32_t count = group != nullptr ? static_cast<int32_t>(group->textures.size()) : 0;
    if (member >= 0 && member < count) {
        return group->textures[static_cast<size_t>(member)];
    }
    Say("sprite \"%s\" frame texture index %d is outside the group's %d textures", name, member, count);
    return FirstTexture(group);
}

// The definition of one sprite as read, before the sprite is made.
struct SpriteDefinition {
    // The size stays -1 when the definition leaves it out, and that value is passed on to the
    // frames and the sprite.
    int32_t width = -1;
    int32_t height = -1;
    int32_t xoffset = 0;
    int32_t yoffset = 0;
    float bbox[4] = {kUnsetSide, kUnsetSide, kUnsetSide, kUnsetSide};
    double speed = 30.0;
    int32_t speedType = 0;
    bool rotatedBounds = false;
    // -1 means no shape was named; masks are then built only if the definition supplies mask
    // bytes.
    int32_t bboxKind = -1;
    // These lists and the nine-slice pointer borrow values from the script definition, so they are
    // usable only while it is alive and unchanged.
    std::vector<const RValue*> frames;
    std::vector<const RValue*> messages;
    std::vector<const RValue*> frameInfos;
    std::vector<const RValue*> masks;
    const RValue* nineSlice = nullptr;
};

// The struct elements of an array key; a value that is not an array is reported.
void CollectStructs(std::vector<const RValue*>* out, const RValue* value, const char* name, const char* key)
{
    if (!IsArray(value)) {
        Say("sprite \"%s\" %s entry should be an array", name, key);
        return;
    }
    for (const RValue* element : Elements(value)) {
        // Elements that are not structs are dropped without a report, so positions in the list can
        // differ from those in the script's array.
        if (RValue_IsStruct(element)) {
            out->push_back(element);
        }
    }
}

void CollectMasks(SpriteDefinition* sprite, const RValue* value, const char* name, bool several)
{
    if (!IsArray(value)) {
        Say("sprite \"%s\" %s entry should be an array", name, several ? "collision_masks" : "collision_mask");
        return;
    }
    // A single mask is one flat array of bytes and is stored whole, whereas the plural key holds
    // an array of such arrays. Both end up in the same list, whose length later decides between
    // one mask and one per frame.
    if (!several) {
        sprite->masks.push_back(value);
        return;
    }
    const std::vector<RValue*> elements = Elements(value);
    for (size_t k = 0; k < elements.size(); ++k) {
        if (IsArray(elements[k])) {
            sprite->masks.push_back(elements[k]);
        } else {
            Say("sprite \"%s\" collision_masks element %zu should be an array", name, k);
        }
    }
}

// Nested structs are only collected here, not read, because frames need the final width and
// height, which may come later in the variable table. A key that is valid elsewhere, such as
// "left", is reported as unknown at this level.
void ReadSpriteKey(SpriteDefinition* sprite, const RValue* holder, const Member& member, const char* name)
{
    const RValue* value = member.second;
    switch (KeyOf(member.first)) {
    case TGKEY_FRAMES: CollectStructs(&sprite->frames, value, name, "frames"); break;
    case TGKEY_MESSAGES: CollectStructs(&sprite->messages, value, name, "messages"); break;
    case TGKEY_FRAME_INFO: CollectStructs(&sprite->frameInfos, value, name, "frame_info"); break;
    case TGKEY_COLLISION_MASK: CollectMasks(sprite, value, name, false); break;
    case TGKEY_COLLISION_MASKS: CollectMasks(sprite, value, name, true); break;
    case TGKEY_NINESLICE:
        if (RValue_IsStruct(value)) {
            sprite->nineSlice = value;
        } else {
            Say("sprite \"%s\" nineslice entry should be a struct", name);
        }
        break;
    case TGKEY_WIDTH: sprite->width = RValue_ToInt32(value); break;
    case TGKEY_HEIGHT: sprite->height = RValue_ToInt32(value); break;
    case TGKEY_XOFFSET: sprite->xoffset = RValue_ToInt32(value); break;
    case TGKEY_YOFFSET: sprite->yoffset = RValue_ToInt32(value); break;
    case TGKEY_BBOX_LEFT: sprite->bbox[BOX_LEFT] = static_cast<float>(Number(value)); break;
    case TGKEY_BBOX_TOP: sprite->bbox[BOX_TOP] = static_cast<float>(Number(value)); break;
    case TGKEY_BBOX_RIGHT: sprite->bbox[BOX_RIGHT] = static_cast<float>(Number(value)); break;
    case TGKEY_BBOX_BOTTOM: sprite->bbox[BOX_BOTTOM] = static_cast<float>(Number(value)); break;
    case TGKEY_FRAME_SPEED: sprite->speed = Number(value); break;
    case TGKEY_FRAME_TYPE: sprite->speedType = RValue_ToInt32(value); break;
    case TGKEY_ROTATED_BOUNDS: sprite->rotatedBounds = RValue_ToBool(value); break;
    case TGKEY_BBOX_KIND: sprite->bboxKind = RValue_ToInt32(value); break;
    default:
        Say("unknown sprite definition key \"%s\" for sprite \"%s\"", KeyName(holder, member.first), name);
        break;
    }
}

// Unset sides take the frame's edges; reversed pairs are put in order.
void FixBox(SpriteDefinition* sprite)
{
    // Runs after all keys are read, since the right and bottom defaults depend on the size. Sides
    // are inclusive pixel positions, hence the minus one: a width of 32 gives a right side of 31.
    float* box = sprite->bbox;
    box[BOX_TOP] = box[BOX_TOP] == kUnsetSide ? 0.0f : box[BOX_TOP];
    box[BOX_LEFT] = box[BOX_LEFT] == kUnsetSide ? 0.0f : box[BOX_LEFT];
    box[BOX_RIGHT] = box[BOX_RIGHT] == kUnsetSide ? static_cast<float>(sprite->width - 1) : box[BOX_RIGHT];
    box[BOX_BOTTOM] = box[BOX_BOTTOM] == kUnsetSide ? static_cast<float>(sprite->height - 1) : box[BOX_BOTTOM];
    if (box[BOX_TOP] > box[BOX_BOTTOM]) {
        std::swap(box[BOX_TOP], box[BOX_BOTTOM]);
    }
    // A left of 20 with a right of 5 becomes 5 to 20. The mask code relies on this order, as its
    // row and size arithmetic expects right to be at least left.
    if (box[BOX_LEFT] > box[BOX_RIGHT]) {
        std::swap(box[BOX_LEFT], box[BOX_RIGHT]);
    }
}

// Each entry gets its own allocation and the sprite is marked as owner of them, so the vector
// passed in may be discarded afterwards.
void GiveFrames(CSprite* sprite, const std::vector<TPageEntry>& entries)
{
    sprite->frameCount = static_cast<int32_t>(entries.size());
    sprite->ownsTpes = 1;
    sprite->ownedTpeCount = sprite->frameCount;
    // With no frames the counts are zero and no pointer array is allocated.
    if (entries.empty()) {
        return;
    }
    sprite->tpes = static_cast<TPageEntry**>(MEMORY_ALLOC(sizeof(TPageEntry*) * entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        auto* entry = static_cast<TPageEntry*>(MEMORY_ALLOC(sizeof(TPageEntry)));
        *entry = entries[k];
        sprite->tpes[k] = entry;
    }
}

void GiveNineSlice(CSprite* sprite, const TextureGroupNineSlice& read)
{
    auto* settings = new CNineSliceData();
    settings->left = read.left;
    settings->top = read.top;
    settings->right = read.right;
    settings->bottom = read.bottom;
    // The presence of a nineslice struct is what turns nine-slicing on; there is no separate key
    // for it.
    settings->enabled = 1;
    std::copy(read.tilemode, read.tilemode + CNineSliceData::kTileModeCount, settings->tilemode);
    // Marks anything derived from the margins as stale, so it is worked out from these values
    // before use.
    settings->cacheDirty = 1;
    sprite->SetNineSlice(settings);
}

// Coordinates are relative to the mask's top-left corner, with the leftmost pixel in the highest
// bit of a byte. For x 10, y 1 and rows of 2 bytes, the byte is 1 * 2 + 10 / 8 = 3 and the bit is
// 0x80 >> 2 = 0x20. Bytes outside the mask are ignored.
void SetMaskBit(CollisionMask& mask, int64_t rowBytes, int64_t x, int64_t y)
{
    const int64_t at = y * rowBytes + x / 8;
    if (at >= 0 && at < mask.size) {
        mask.bits[at] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
}

// Tests each pixel of the box against the shape and sets the bits that fall inside. It writes to
// mask 0 alone, which is enough because drawn shapes get a single mask, and it needs that mask to
// be allocated and cleared already.
void DrawShape(CSprite* sprite, int64_t rowBytes, bool ellipse)
{
    const float* box = sprite->bbox;
    const float cx = (box[BOX_LEFT] + box[BOX_RIGHT]) * 0.5f;
    const float cy = (box[BOX_TOP] + box[BOX_BOTTOM]) * 0.5f;
    // The extra half reaches from a pixel's centre to its edge. A box from 0 to 3 has centre 1.5
    // and radius 2, and a box one pixel wide has radius 0.5 instead of zero, so the divisions
    // below work.
    const auto rx = static_cast<float>(static_cast<double>(cx - box[BOX_LEFT]) + 0.5);
    const auto ry = static_cast<float>(static_cast<double>(cy - box[BOX_TOP]) + 0.5);
    // Written as a negated test so that a NaN radius also leaves.
    if (!(rx > 0.0f && ry > 0.0f)) {
        return;
    }
    for (auto y = static_cast<int64_t>(box[BOX_TOP]); y <= static_cast<int64_t>(box[BOX_BOTTOM]); ++y) {
        for (auto x = static_cast<int64_t>(box[BOX_LEFT]); x <= static_cast<int64_t>(box[BOX_RIGHT]); ++x) {
            const float dx = (static_cast<float>(x) - cx) / rx;
            const float dy = (static_cast<float>(y) - cy) / ry;
            // For a box from 0 to 3 both ways, pixel (0, 0) has dx and dy of -0.75: the ellipse
            // sum is 1.125, so it stays clear. Pixel (1, 0) gives 0.0625 + 0.5625 = 0.625 and is
            // set for the ellipse, and 0.25 + 0.75 = 1 leaves it clear for the diamond.
            const bool inside = ellipse ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
            if (inside) {
                SetMaskBit(sprite->ownedMasks[0], rowBytes, static_cast<int64_t>(static_cast<float>(x) - box[BOX_LEFT]),
                           static_cast<int64_t>(static_cast<float>(y) - box[BOX_TOP]));
            }
        }
    }
}

// Fills the allocated masks from the script's byte arrays, up to the smaller of the two counts.
// Four masks with three arrays are reported, and the fourth stays empty.
void CopyMasks(CSprite* sprite, const char* name, const std::vector<const RValue*>& masks, int64_t size)
{
    const auto count = static_cast<size_t>(sprite->ownedMaskCount);
    if (count != masks.size()) {
        Say("error unexpected number of masks for sprite \"%s\" expected %zu got %zu", name, count, masks.size());
    }
    for (size_t i = 0; i < std::min(count, masks.size()); ++i) {
        const std::vector<RValue*> bytes = Elements(masks[i]);
        const auto length = static_cast<int64_t>(bytes.size());
        // Only a list that is too long is reported, and its surplus is dropped. A short one is
        // accepted, with the remaining bytes left at the zero they were allocated with.
        if (length > size) {
            Say("error unexpected size of mask %zu for sprite \"%s\" expected %lld got %lld", i, name,
                static_cast<long long>(size), static_cast<long long>(length));
        }
        for (int64_t k = 0; k < std::min(size, length); ++k) {
            // Keeps the low eight bits of the number, so 255 stays 255 and 256 becomes 0.
            sprite->ownedMasks[i].bits[k] = static_cast<uint8_t>(RValue_ToInt32(bytes[static_cast<size_t>(k)]) & 0xFF);
        }
    }
}

// Each run of messages at one frame becomes one message keyframe there; a later run at a frame
// already used is refused by the store.
void AddMessageKeys(CSequence* sequence, const std::vector<TextureGroupMessage>& messages)
{
    for (size_t first = 0; first < messages.size();) {
        size_t end = first + 1;
        // Frames are compared exactly and only neighbours are joined: messages at frames 0, 0, 3
        // give two keyframes, the first carrying two texts.
        while (end < messages.size() && messages[end].frame == messages[first].frame) {
            ++end;
        }
        std::vector<const char*> texts;
        for (size_t k = first; k < end; ++k) {
            texts.push_back(messages[k].message.c_str());
        }
        auto* key = new CMessageEventKey();
        key->channel = static_cast<int32_t>(messages[first].frame);
        key->SetEvents(texts.data(), static_cast<int32_t>(texts.size()));
        auto* channels = new CKeyFrameStore<CMessageEventKey>::ChannelMap(kKeyframeChannelMapCapacity);
        channels->Insert(0, key);
        if (!sequence->messageEventKeyframes->AddKeyframe(static_cast<float>(messages[first].frame), 0.0f, false, false,
                                                          channels)) {
            // A refused keyframe has not taken over the channel map, so it is freed here.
            delete channels;
        }
        first = end;
    }
}

// Adds one keyframe that shows an image from the given time for the given length; the channel map
// is released if the store refuses it.
void AddFrameKey(CSequenceSpriteFramesTrack::Store* store, float time, float length, int32_t imageIndex)
{
    auto* key = new CSpriteFramesTrackKey();
    key->channel = 0;
    key->imageIndex = imageIndex;
    auto* channels = new CSequenceSpriteFramesTrack::Store::ChannelMap(kKeyframeChannelMapCapacity);
    channels->Insert(0, key);
    if (!store->AddKeyframe(time, length, false, false, channels)) {
        delete channels;
    }
}

// Frame timing given: one keyframe per entry; otherwise each frame lasts one unit.
void AddFrameKeys(CSequenceSpriteFramesTrack* track, const CSprite& sprite, const std::vector<TextureGroupFrameInfo>& infos)
{
    CSequenceSpriteFramesTrack::Store* store = track->FramesStore();
    for (const TextureGroupFrameInfo& info : infos) {
        AddFrameKey(store, static_cast<float>(info.frame), static_cast<float>(info.duration), info.imageIndex);
    }
    // The empty test sits in the loop condition, so this loop does nothing once timing was given.
    // Three frames without timing give keys at 0, 1 and 2, each one unit long.
    for (int32_t i = 0; infos.empty() && i < sprite.frameCount; ++i) {
        AddFrameKey(store, static_cast<float>(i), 1.0f, i);
    }
}

// Broadcast messages or frame timing give the sprite its own looping sequence over its frames.
void BuildSequence(CSprite* sprite, const std::vector<TextureGroupMessage>& messages,
                   const std::vector<TextureGroupFrameInfo>& frameInfos)
{
    // A sprite with neither is left without a sequence from here. With messages alone, the frames
    // track is still built, using the one-unit timing.
    if (messages.empty() && frameInfos.empty()) {
        return;
    }
    auto* sequence = new CSequence();
    sequence->loopmode = SEQUENCE_LOOP_REPEAT;
    // Speed, origin, size and frame count are copied from the sprite, so they must be set before
    // this runs; later changes to the sprite do not reach these copies.
    sequence->playbackSpeed = sprite->playbackSpeed;
    sequence->playbackSpeedType = sprite->playbackSpeedType;
    sequence->length = static_cast<float>(sprite->frameCount);
    sequence->xorigin = static_cast<float>(sprite->xorigin);
    sequence->yorigin = static_cast<float>(sprite->yorigin);
    sequence->width = static_cast<float>(sprite->width);
    sequence->height = static_cast<float>(sprite->height);
    AddMessageKeys(sequence, messages);
    auto* track = new CSequenceSpriteFramesTrack();
    AddFrameKeys(track, *sprite, frameInfos);
    sequence->AddTrack(track, false);
    Sprite_SetSequence(*sprite, sequence);
}

}  // namespace

void TextureGroupDef_InternKeys()
{
    // The ids stay valid until the variable names are reset (a restart): then "sprites" is unknown again.
    if (g_KeysInterned && Code_Variable_FindAny(nullptr, kKeyNames[TGKEY_SPRITES]) == g_KeyIds[TGKEY_SPRITES]) {
        return;
    }
    // All ids are renewed together, since after a reset none of the old ones can be relied on.
    for (int32_t k = 0; k < TGKEY_COUNT; ++k) {
        g_KeyIds[k] = Code_Variable_FindOrAdd(nullptr, kKeyNames[k]);
    }
    g_KeysInterned = true;
}

// Does not intern by itself, so TextureGroupDef_InternKeys must have run since the last reset of
// the variable names.
int32_t TextureGroupDef_KeyId(TextureGroupKey key)
{
    return g_KeyIds[key];
}

// Points at the shared buffer, so the text changes with the next report; copy it to keep it.
const char* TextureGroupDef_LastMessage()
{
    return g_LastMessage;
}

// The group must not be null, as its sprite list is written at the end. An unknown top-level key
// makes the result false but reading goes on, while a problem inside a sprite is reported without
// affecting the result. A definition that is not a struct yields an empty list and true.
bool TextureGroupDef_Read(TextureGroupInfo* group, const RValue* definition)
{
    TextureGroupDef_InternKeys();
    bool result = true;
    std::vector<int32_t> sprites;
    for (const Member& member : Members(definition)) {
        if (KeyOf(member.first) != TGKEY_SPRITES) {
            Say("unknown texture group style key %s", KeyName(definition, member.first));
            result = false;
            continue;
        }
        for (const Member& sprite : Members(member.second)) {
            const char* name = KeyName(member.second, sprite.first);
            if (!RValue_IsStruct(sprite.second)) {
                Say("sprite definition for \"%s\" must be a struct", name);
                continue;
            }
            sprites.push_back(TextureGroupDef_ReadSprite(group, name, sprite.second));
        }
    }
    // The list is replaced, not extended, so indices from an earlier read of the same group are
    // dropped from it.
    group->sprites = sprites;
    return result;
}

// Works in two stages: first the definition is read into local records, then a sprite is added and
// filled from them. The mask arrays are the exception, as their bytes are read while the masks are
// built.
int32_t TextureGroupDef_ReadSprite(TextureGroupInfo* group, const char* name, const RValue* definition)
{
    TextureGroupDef_InternKeys();
    SpriteDefinition read;
    for (const Member& member : Members(definition)) {
        ReadSpriteKey(&read, definition, member, name);
    }
    std::vector<TPageEntry> entries;
    for (const RValue* frame : read.frames) {
        // Done after the loop over all keys, so width and height serve as defaults wherever they
        // stood in the struct.
        entries.push_back(TextureGroupDef_ReadFrame(group, frame, read.width, read.height, name));
    }
    TextureGroupNineSlice nineSlice;
    if (read.nineSlice != nullptr) {
        TextureGroupDef_ReadNineSlice(&nineSlice, read.nineSlice, name);
    }
    std::vector<TextureGroupMessage> messages(read.messages.size());
    for (size_t k = 0; k < read.messages.size(); ++k) {
        TextureGroupDef_ReadMessage(&messages[k], read.messages[k], name);
    }
    std::vector<TextureGroupFrameInfo> frameInfos(read.frameInfos.size());
    for (size_t k = 0; k < read.frameInfos.size(); ++k) {
        TextureGroupDef_ReadFrameInfo(&frameInfos[k], read.frameInfos[k], name);
    }
    // Must come before the box is copied to the sprite, because the mask size is computed from the
    // sprite's copy.
    FixBox(&read);
    const int32_t index = Sprite_AddNew(name);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        return index;
    }
    sprite->width = read.width;
    sprite->height = read.height;
    sprite->xorigin = read.xoffset;
    sprite->yorigin = read.yoffset;
    std::copy(read.bbox, read.bbox + 4, sprite->bbox);
    sprite->playbackSpeed = static_cast<float>(read.speed);
    sprite->playbackSpeedType = read.speedType;
    sprite->collisionKind = read.rotatedBounds ? SPRITE_COLLISION_ROTATED_RECTANGLE : SPRITE_COLLISION_RECTANGLE;
    // The frame count set here decides how many masks are built and how long the sequence is, so
    // frames come before both.
    GiveFrames(sprite, entries);
    TextureGroupDef_BuildMasks(sprite, name, read.masks, read.bboxKind);
    if (read.nineSlice != nullptr) {
        GiveNineSlice(sprite, nineSlice);
    }
    BuildSequence(sprite, messages, frameInfos);
    return index;
}

// Builds one page entry, starting from a frame of the full sprite size with zero offsets on the
// group's first texture. Keys that are present then override single fields, so an empty struct is
// a valid frame.
TPageEntry TextureGroupDef_ReadFrame(TextureGroupInfo* group, const RValue* definition, int32_t width, int32_t height,
                                     const char* name)
{
    TextureGroupDef_InternKeys();
    const auto w = static_cast<int16_t>(width);
    const auto h = static_cast<int16_t>(height);
    TPageEntry entry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(FirstTexture(group))};
    for (const Member& member : Members(definition)) {
        const TextureGroupKey key = KeyOf(member.first);
        // The value of an unknown key is not converted, just reported by name below.
        const int32_t value = key != TGKEY_COUNT ? RValue_ToInt32(member.second) : 0;
        const auto field = static_cast<int16_t>(value);
        switch (key) {
        case TGKEY_X: entry.x = field; break;
        case TGKEY_Y: entry.y = field; break;
        case TGKEY_W: entry.width = field; break;
        case TGKEY_H: entry.height = field; break;
        case TGKEY_X_OFFSET: entry.xOffset = field; break;
        case TGKEY_Y_OFFSET: entry.yOffset = field; break;
        case TGKEY_CROP_WIDTH: entry.cropWidth = field; break;
        case TGKEY_CROP_HEIGHT: entry.cropHeight = field; break;
        case TGKEY_ORIGINAL_WIDTH: entry.originalWidth = field; break;
        case TGKEY_ORIGINAL_HEIGHT: entry.originalHeight = field; break;
        // "tp" counts within the group's textures and is range-checked, whereas "texture" is
        // stored as the texture id itself. If both are given, the one later in the variable table
        // wins.
        case TGKEY_TP: entry.texture = static_cast<int16_t>(MemberTexture(group, value, name)); break;
        case TGKEY_TEXTURE: entry.texture = field; break;
        default:
            Say("unknown frame definition key \"%s\" for sprite \"%s\"", KeyName(definition, member.first), name);
            break;
        }
    }
    return entry;
}

// Picks the target field by key and converts the value in one place after the switch. Fields not
// mentioned keep what the caller's record held.
void TextureGroupDef_ReadNineSlice(TextureGroupNineSlice* out, const RValue* definition, const char* name)
{
    TextureGroupDef_InternKeys();
    for (const Member& member : Members(definition)) {
        const TextureGroupKey key = KeyOf(member.first);
        int32_t* field = nullptr;
        switch (key) {
        case TGKEY_LEFT: field = &out->left; break;
        case TGKEY_TOP: field = &out->top; break;
        case TGKEY_RIGHT: field = &out->right; break;
        case TGKEY_BOTTOM: field = &out->bottom; break;
        // Tile modes are stored as left, top, right, bottom, centre, which differs from the order
        // of the names in the key list.
        case TGKEY_TILEMODE_LEFT: field = &out->tilemode[0]; break;
        case TGKEY_TILEMODE_TOP: field = &out->tilemode[1]; break;
        case TGKEY_TILEMODE_RIGHT: field = &out->tilemode[2]; break;
        case TGKEY_TILEMODE_BOTTOM: field = &out->tilemode[3]; break;
        case TGKEY_TILEMODE_CENTRE: field = &out->tilemode[4]; break;
        default:
            Say("unknown nineslice definition key \"%s\" for sprite \"%s\"", KeyName(definition, member.first), name);
            // Moves on to the next member, since no field was chosen and the pointer is still
            // null.
            continue;
        }
        *field = RValue_ToInt32(member.second);
    }
}

// Overwrites just the fields whose keys are present, so a missing frame or message keeps the
// record's default.
void TextureGroupDef_ReadMessage(TextureGroupMessage* out, const RValue* definition, const char* name)
{
    TextureGroupDef_InternKeys();
    for (const Member& member : Members(definition)) {
        switch (KeyOf(member.first)) {
        case TGKEY_FRAME: out->frame = Number(member.second); break;
        case TGKEY_MESSAGE: out->message = KVGetString(member.second, 0); break;
        default:
            Say("unknown broadcast message definition key \"%s\" for sprite \"%s\"", KeyName(definition, member.first),
                name);
            break;
        }
    }
}

// The frame and duration stay fractional here and are narrowed to float when the keyframes are
// made; the image index is a whole number.
void TextureGroupDef_ReadFrameInfo(TextureGroupFrameInfo* out, const RValue* definition, const char* name)
{
    TextureGroupDef_InternKeys();
    for (const Member& member : Members(definition)) {
        switch (KeyOf(member.first)) {
        case TGKEY_FRAME: out->frame = Number(member.second); break;
        case TGKEY_DURATION: out->duration = Number(member.second); break;
        case TGKEY_IMAGE_INDEX: out->imageIndex = RValue_ToInt32(member.second); break;
        default:
            Say("unknown frame info definition key \"%s\" for sprite \"%s\"", KeyName(definition, member.first), name);
            break;
        }
    }
}

// Expects the sprite's box and frame count to be set already. All checks come before the old masks
// are freed, so a refused definition leaves the sprite's masks as they were.
void TextureGroupDef_BuildMasks(CSprite* sprite, const char* name, const std::vector<const RValue*>& masks,
                                int32_t bboxKind)
{
    if (bboxKind < 0 && masks.empty()) {
        return;
    }
    const float* box = sprite->bbox;
    // Must come before the sizes are computed, because converting NaN or infinity to an integer is
    // undefined.
    if (!std::isfinite(box[BOX_LEFT]) || !std::isfinite(box[BOX_RIGHT]) || !std::isfinite(box[BOX_TOP]) ||
        !std::isfinite(box[BOX_BOTTOM])) {
        Say("error the bounding box of sprite \"%s\" is not finite: no collision mask", name);
        return;
    }
    // Sides are inclusive and rows are rounded up to whole bytes: left 0 to right 9 is 10 pixels,
    // and (10 + 7) / 8 gives 2 bytes. With top 0 and bottom 4 the mask has 5 rows, so 10 bytes.
    const int64_t rowBytes = (static_cast<int64_t>(box[BOX_RIGHT] - box[BOX_LEFT] + 1.0f) + 7) / 8;
    const int64_t size = static_cast<int64_t>(box[BOX_BOTTOM] - box[BOX_TOP] + 1.0f) * rowBytes;
    if (size <= 0) {
        return;
    }
    const bool given = bboxKind == -1 || bboxKind == kMaskGiven;
    // More than one given mask means one per frame, sized by the frame count rather than by the
    // number supplied. One given mask, or a drawn shape, is shared by all frames.
    const int32_t count = given && masks.size() > 1 ? std::max(sprite->frameCount, 1) : 1;
    // Checking one mask first keeps the multiplication by the count within 64 bits. The limit
    // covers all masks of the sprite together.
    if (size > kMaxMaskBytes || size * count > kMaxMaskBytes) {
        Say("error the collision mask of sprite \"%s\" is too large (%lld bytes)", name, static_cast<long long>(size));
        return;
    }
    sprite->FreeMasks();
    sprite->separateMasks = count > 1 ? 1 : 0;
    sprite->ownedMasks = static_cast<CollisionMask*>(MEMORY_ALLOC(sizeof(CollisionMask) * static_cast<size_t>(count)));
    for (int32_t i = 0; i < count; ++i) {
        // Cleared memory is needed: drawing only sets bits, and short byte lists leave the tail
        // untouched.
        sprite->ownedMasks[i] = CollisionMask{static_cast<uint32_t>(size), static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(static_cast<size_t>(size)))};
    }
    // Set before the masks are filled, because CopyMasks takes its count from the sprite.
    sprite->ownedMaskCount = count;
    if (given) {
        CopyMasks(sprite, name, masks, size);
    } else if (bboxKind == kMaskEllipse || bboxKind == kMaskDiamond) {
        DrawShape(sprite, rowBytes, bboxKind == kMaskEllipse);
    } else if (bboxKind == kMaskSkeleton) {
        Say("error unable to set a spine collision for sprite \"%s\"", name);
    }
    // A rectangle, and any shape not known here, keeps its empty mask.
    sprite->ownsMasks = 1;
}
