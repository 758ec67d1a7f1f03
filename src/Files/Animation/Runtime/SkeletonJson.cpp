// SkeletonJson: reads skeleton JSON (bones, slots, skins, events, animations) into skeleton data, checking every index.
#include "Files/Animation/Runtime/RuntimePrivate.h"
#include "Files/Animation/Runtime/SkeletonRuntime.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Meshes index vertices with 16-bit numbers: more vertices than that cannot be drawn.
constexpr int kMaxMeshVertices = 65536;
// Error texts longer than this are cut.
constexpr size_t kErrorLength = 256;

// A linked mesh waiting for its parent, which may sit in a skin not read yet. Both names point
// into the JSON tree, so links must be resolved before the tree is released.
struct PendingLink {
    spMeshAttachment* mesh;
    int slotIndex;
    const char* skinName;
    const char* parentName;
};

// State shared by all the read functions during one call. The error text is a buffer of its own,
// not a pointer into the JSON, so it outlives the tree.
struct Reader {
    spSkeletonJson* json;
    spSkeletonData* data;
    std::vector<PendingLink> links;
    char error[kErrorLength];
    bool failed;
};

// Keeps the first message only, so the deepest and most exact cause survives when callers add
// their own failure on the way out. It returns false so that a reader can fail and return in one
// statement.
bool Fail(Reader& r, const char* what, const char* name)
{
    if (!r.failed)
        std::snprintf(r.error, sizeof r.error, "%s%s", what, name != nullptr ? name : "");
    r.failed = true;
    return false;
}

// Gives nullptr for a missing key, for a JSON null and for an object that is missing or of another
// type. Lookups can therefore be chained without a check at each step.
json_object* Get(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return object != nullptr && json_object_get_type(object) == json_type_object &&
                   json_object_object_get_ex(object, key, &value)
               ? value
               : nullptr;
}

// The fallback is used only when the key is missing or null. A value of another type goes through
// json-c's own conversion to a number.
float Num(json_object* object, const char* key, float fallback)
{
    json_object* value = Get(object, key);
    return value != nullptr ? static_cast<float>(json_object_get_double(value)) : fallback;
}

// Accepts real strings only, since json-c would otherwise turn numbers or objects into text. The
// text belongs to the JSON tree and has to be copied before the tree is released.
const char* Str(json_object* object, const char* key)
{
    json_object* value = Get(object, key);
    return value != nullptr && json_object_get_type(value) == json_type_string ? json_object_get_string(value)
                                                                               : nullptr;
}

// Anything that is not an array counts as empty, so loops over optional lists need no check of
// their own.
int ArrayLength(json_object* value)
{
    return value != nullptr && json_object_get_type(value) == json_type_array
               ? static_cast<int>(json_object_array_length(value))
               : 0;
}

json_object* At(json_object* array, int i) { return json_object_array_get_idx(array, static_cast<size_t>(i)); }

// "rrggbbaa" (or "rrggbb") hex text; the fallback stays for missing text.
void ReadColor(const char* text, spColor* color, bool withAlpha)
{
    if (text == nullptr)
        return;
    float* parts[] = {&color->r, &color->g, &color->b, &color->a};
    size_t length = std::strlen(text);
    // Stops at the last full pair, so with short text the remaining channels keep their values.
    // The pair "80" is 128, stored as about 0.502. Without withAlpha, a fourth pair is ignored.
    for (int i = 0; i < (withAlpha ? 4 : 3) && static_cast<size_t>(i * 2 + 2) <= length; ++i) {
        char pair[3] = {text[i * 2], text[i * 2 + 1], 0};
        *parts[i] = static_cast<float>(std::strtol(pair, nullptr, 16)) / 255.0f;
    }
}

// Makes room for one more pointer after count existing ones. No capacity is stored, so call it
// before each append and raise the count afterwards.
template <typename T>
T** GrowList(T** list, int count)
{
    return static_cast<T**>(Sp_Realloc(list, sizeof(T*) * static_cast<size_t>(count + 1)));
}

// Each bone is added to the data as soon as it is complete, so a later failure leaves nothing
// behind that disposal would miss. A skeleton without bones is refused.
bool ReadBones(Reader& r, json_object* bones)
{
    spSkeletonData* d = r.data;
    int count = ArrayLength(bones);
    d->bones = SP_ARRAY(spBoneData*, count);
    for (int i = 0; i < count; ++i) {
        json_object* map = At(bones, i);
        const char* name = Str(map, "name");
        if (name == nullptr)
            return Fail(r, "Bone without name", nullptr);
        spBoneData* parent = nullptr;
        if (const char* parentName = Str(map, "parent")) {
            // Parents come before their children: any other order (a loop among them) is refused.
            parent = spSkeletonData_findBone(d, parentName);
            if (parent == nullptr)
                return Fail(r, "Parent bone not found: ", parentName);
        }
        spBoneData* bone = SP_NEW(spBoneData);
        bone->index = i;
        bone->name = Sp_StrDup(name);
        bone->parent = parent;
        // Lengths and positions are scaled; angles, scale factors and shear are not, as they do
        // not depend on the unit of length.
        float scale = r.json->scale;
        bone->length = Num(map, "length", 0) * scale;
        bone->x = Num(map, "x", 0) * scale;
        bone->y = Num(map, "y", 0) * scale;
        bone->rotation = Num(map, "rotation", 0);
        bone->scaleX = Num(map, "scaleX", 1);
        bone->scaleY = Num(map, "scaleY", 1);
        bone->shearX = Num(map, "shearX", 0);
        bone->shearY = Num(map, "shearY", 0);
        // The position in this table is cast straight to the enum, so both must keep the same
        // order. An unknown name leaves the mode as allocated.
        const char* modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"};
        const char* mode = Str(map, "transform");
        for (int m = 0; mode != nullptr && m < 5; ++m)
            if (std::strcmp(mode, modes[m]) == 0)
                bone->transformMode = static_cast<spTransformMode>(m);
        d->bones[d->bonesCount++] = bone;
    }
    return count > 0 || Fail(r, "Skeleton has no bones", nullptr);
}

// Needs the bones to be read first, because each slot must find its bone by name. A missing list
// is accepted and leaves the skeleton without slots.
bool ReadSlots(Reader& r, json_object* slots)
{
    spSkeletonData* d = r.data;
    int count = ArrayLength(slots);
    d->slots = SP_ARRAY(spSlotData*, count);
    for (int i = 0; i < count; ++i) {
        json_object* map = At(slots, i);
        const char* name = Str(map, "name");
        const char* boneName = Str(map, "bone");
        spBoneData* bone = spSkeletonData_findBone(d, boneName);
        if (name == nullptr || bone == nullptr)
            return Fail(r, "Slot bone not found: ", boneName);
        spSlotData* slot = SP_NEW(spSlotData);
        slot->index = i;
        slot->name = Sp_StrDup(name);
        slot->boneData = bone;
        slot->attachmentName = Sp_StrDup(Str(map, "attachment"));
        // White is the starting colour, so missing or short colour text leaves the other channels
        // at 1.
        spColor_setFromFloats(&slot->color, 1, 1, 1, 1);
        ReadColor(Str(map, "color"), &slot->color, true);
        // The dark colour is allocated only when the key is present, so a null pointer tells that
        // the slot has none.
        if (const char* dark = Str(map, "dark")) {
            slot->darkColor = SP_NEW(spColor);
            spColor_setFromFloats(slot->darkColor, 1, 1, 1, 1);
            ReadColor(dark, slot->darkColor, false);
        }
        // As with the transform modes, the table's order has to match the enum's.
        const char* blends[] = {"normal", "additive", "multiply", "screen"};
        const char* blend = Str(map, "blend");
        for (int b = 0; blend != nullptr && b < 4; ++b)
            if (std::strcmp(blend, blends[b]) == 0)
                slot->blendMode = static_cast<spBlendMode>(b);
        d->slots[d->slotsCount++] = slot;
    }
    return true;
}

// vertexCount vertices: (x, y) pairs, or per vertex a bone count and (bone, x, y, weight) groups.
bool ReadVertices(Reader& r, json_object* map, spVertexAttachment* att, int vertexCount)
{
    if (vertexCount < 0 || vertexCount > kMaxMeshVertices)
        return Fail(r, "Too many vertices in attachment: ", att->super.name);
    json_object* values = Get(map, "vertices");
    int length = ArrayLength(values);
    float scale = r.json->scale;
    // Two floats per vertex once it is posed, whichever of the two forms the input has.
    att->worldVerticesLength = vertexCount * 2;
    // The length alone tells the forms apart. Three plain vertices have 6 values, while three
    // vertices with one bone each have 15.
    if (length == vertexCount * 2) {
        att->vertices = SP_ARRAY(float, length);
        for (int i = 0; i < length; ++i)
            att->vertices[i] = static_cast<float>(json_object_get_double(At(values, i))) * scale;
        att->verticesCount = length;
        return true;
    }
    std::vector<int> bones;
    std::vector<float> weights;
    int read = 0;
    // Walks one vertex per round. The values 1, 0, 5, 6, 1 at scale 2 give the bones 1, 0 and the
    // weights 10, 12, 1, and count as one vertex.
    for (int i = 0; i < length; ++read) {
        int n = json_object_get_int(At(values, i++));
        // Checked before the groups are read: the count must be possible for this skeleton, and
        // all its groups must lie within the array.
        if (n < 0 || n > r.data->bonesCount || i + n * 4 > length)
            return Fail(r, "Bad weighted vertices in attachment: ", att->super.name);
        bones.push_back(n);
        for (int end = i + n * 4; i < end; i += 4) {
            int bone = json_object_get_int(At(values, i));
            if (bone < 0 || bone >= r.data->bonesCount)
                return Fail(r, "Bad bone index in attachment: ", att->super.name);
            bones.push_back(bone);
            // The position is relative to the bone and is scaled, but the weight is a share and
            // stays as it is.
            weights.push_back(static_cast<float>(json_object_get_double(At(values, i + 1))) * scale);
            weights.push_back(static_cast<float>(json_object_get_double(At(values, i + 2))) * scale);
            weights.push_back(static_cast<float>(json_object_get_double(At(values, i + 3))));
        }
    }
    // Too few or too many groups would leave worldVerticesLength out of step with the bone list,
    // so the count must match exactly.
    if (read != vertexCount)
        return Fail(r, "Vertex count does not match in attachment: ", att->super.name);
    att->bonesCount = static_cast<int>(bones.size());
    att->bones = SP_ARRAY(int, bones.size());
    std::memcpy(att->bones, bones.data(), sizeof(int) * bones.size());
    // Counts floats, three for each bone group, and not vertices.
    att->verticesCount = static_cast<int>(weights.size());
    att->vertices = SP_ARRAY(float, weights.size());
    std::memcpy(att->vertices, weights.data(), sizeof(float) * weights.size());
    return true;
}

// The number of texture coordinates fixes the number of vertices, and both the vertex list and the
// triangles are checked against it. On failure the half-filled mesh is left for the caller to
// dispose of.
bool ReadMesh(Reader& r, json_object* map, spMeshAttachment* mesh)
{
    ReadColor(Str(map, "color"), &mesh->color, true);
    mesh->width = Num(map, "width", 32) * r.json->scale;
    mesh->height = Num(map, "height", 32) * r.json->scale;
    json_object* uvs = Get(map, "uvs");
    int uvCount = ArrayLength(uvs);
    // When ReadVertices has already failed, its message stays and this one is dropped.
    if (uvCount % 2 != 0 || !ReadVertices(r, map, &mesh->super, uvCount / 2))
        return Fail(r, "Bad mesh: ", mesh->super.super.name);
    mesh->regionUVs = SP_ARRAY(float, uvCount);
    for (int i = 0; i < uvCount; ++i)
        mesh->regionUVs[i] = static_cast<float>(json_object_get_double(At(uvs, i)));
    json_object* triangles = Get(map, "triangles");
    int triangleCount = ArrayLength(triangles);
    if (triangleCount % 3 != 0)
        return Fail(r, "Bad triangles in mesh: ", mesh->super.super.name);
    mesh->triangles = SP_ARRAY(unsigned short, triangleCount);
    for (int i = 0; i < triangleCount; ++i) {
        int index = json_object_get_int(At(triangles, i));
        // Checked before the cast to 16 bits, which would otherwise wrap a bad index into one that
        // looks valid. With the vertex limit above, the highest index is 65535 and still fits.
        if (index < 0 || index >= uvCount / 2)
            return Fail(r, "Triangle past the vertices in mesh: ", mesh->super.super.name);
        mesh->triangles[i] = static_cast<unsigned short>(index);
    }
    mesh->trianglesCount = triangleCount;
    // The file counts hull corners, while the field counts floats, so 4 corners become 8.
    mesh->hullLength = static_cast<int>(Num(map, "hull", 0)) * 2;
    spMeshAttachment_updateUVs(mesh);
    return true;
}

// Creates one attachment through the loader and fills it by type. The caller gets a reference it
// must dispose of, or nullptr with the failure recorded.
spAttachment* ReadAttachment(Reader& r, json_object* map, spSkin* skin, int slotIndex, const char* name)
{
    const char* typeName = Str(map, "type");
    // The index becomes the enum value, so the order has to match. No type at all means a region,
    // while an unknown one stays at -1 and is refused.
    const char* types[] = {"region", "boundingbox", "mesh", "linkedmesh", "path", "point", "clipping"};
    int type = typeName == nullptr ? SP_ATTACHMENT_REGION : -1;
    for (int t = 0; typeName != nullptr && t < 7; ++t)
        if (std::strcmp(typeName, types[t]) == 0)
            type = t;
    if (type < 0 || type == SP_ATTACHMENT_PATH || type == SP_ATTACHMENT_POINT)
        return Fail(r, "Unsupported attachment type: ", typeName), nullptr;
    // The key in the slot's map is the default name, and the name is in turn the default path. An
    // attachment under "arm" with only a path of "parts/arm" keeps the name "arm".
    const char* attachmentName = Str(map, "name") != nullptr ? Str(map, "name") : name;
    const char* path = Str(map, "path") != nullptr ? Str(map, "path") : attachmentName;
    spAttachmentLoader* loader = r.json->attachmentLoader;
    spAttachment* att =
        spAttachmentLoader_createAttachment(loader, skin, static_cast<spAttachmentType>(type), attachmentName, path);
    if (att == nullptr)
        return Fail(r, loader->error1, loader->error2), nullptr;
    bool ok = true;
    float scale = r.json->scale;
    if (type == SP_ATTACHMENT_REGION) {
        spRegionAttachment* region = reinterpret_cast<spRegionAttachment*>(att);
        region->path = Sp_StrDup(path);
        region->x = Num(map, "x", 0) * scale, region->y = Num(map, "y", 0) * scale;
        region->scaleX = Num(map, "scaleX", 1), region->scaleY = Num(map, "scaleY", 1);
        region->rotation = Num(map, "rotation", 0);
        region->width = Num(map, "width", 32) * scale, region->height = Num(map, "height", 32) * scale;
        ReadColor(Str(map, "color"), &region->color, true);
        // Comes after the position, size, scale and rotation are set, as the offsets are derived
        // from them.
        spRegionAttachment_updateOffset(region);
    } else if (type == SP_ATTACHMENT_MESH) {
        reinterpret_cast<spMeshAttachment*>(att)->path = Sp_StrDup(path);
        ok = ReadMesh(r, map, reinterpret_cast<spMeshAttachment*>(att));
    } else if (type == SP_ATTACHMENT_LINKED_MESH) {
        spMeshAttachment* mesh = reinterpret_cast<spMeshAttachment*>(att);
        mesh->path = Sp_StrDup(path);
        ReadColor(Str(map, "color"), &mesh->color, true);
        ok = Str(map, "parent") != nullptr || Fail(r, "Linked mesh without parent: ", name);
        // Queued only when a parent is named, so each link has a parent name when the links are
        // resolved.
        if (ok)
            r.links.push_back({mesh, slotIndex, Str(map, "skin"), Str(map, "parent")});
    } else {
        // Bounding boxes and clips share this branch: both are plain vertex attachments whose
        // vertex count comes from the file, as they have no texture coordinates to count.
        spVertexAttachment* vertices = reinterpret_cast<spVertexAttachment*>(att);
        ok = ReadVertices(r, map, vertices, static_cast<int>(Num(map, "vertexCount", 0)));
        // Needs the slots to be read before the skins. An unknown or missing end name stores
        // nullptr.
        if (ok && type == SP_ATTACHMENT_CLIPPING)
            reinterpret_cast<spClippingAttachment*>(att)->endSlot = spSkeletonData_findSlot(r.data, Str(map, "end"));
    }
    if (!ok) {
        spAttachment_dispose(att);
        return nullptr;
    }
    return att;
}

// The skin joins the data's list before it is filled, so after a failure the data's disposal frees
// it along with the attachments read so far.
bool ReadSkin(Reader& r, const char* name, json_object* attachments)
{
    spSkeletonData* d = r.data;
    spSkin* skin = spSkin_create(name);
    d->skins = GrowList(d->skins, d->skinsCount);
    d->skins[d->skinsCount++] = skin;
    // Remembered because linked meshes that name no skin look for their parent here.
    if (std::strcmp(name, "default") == 0)
        d->defaultSkin = skin;
    if (attachments == nullptr || json_object_get_type(attachments) != json_type_object)
        return true;
    json_object_object_foreach(attachments, slotName, slotMap)
    {
        spSlotData* slot = spSkeletonData_findSlot(d, slotName);
        if (slot == nullptr)
            return Fail(r, "Skin slot not found: ", slotName);
        // A slot whose value is not an object is skipped, but an unknown slot name above fails the
        // whole read.
        if (json_object_get_type(slotMap) != json_type_object)
            continue;
        json_object_object_foreach(slotMap, attachmentName, attachmentMap)
        {
            spAttachment* att = ReadAttachment(r, attachmentMap, skin, slot->index, attachmentName);
            if (att == nullptr)
                return false;
            spSkin_setAttachment(skin, slot->index, attachmentName, att);
            spAttachment_dispose(att); // the skin holds it now
        }
    }
    return true;
}

// Reads every skin first and links meshes afterwards, so a mesh may name a parent from a skin
// further down the file.
bool ReadSkins(Reader& r, json_object* skins)
{
    if (skins != nullptr && json_object_get_type(skins) == json_type_object) { // older form: name -> slots
        json_object_object_foreach(skins, name, slots)
        {
            if (!ReadSkin(r, name, slots))
                return false;
        }
    }
    // An object has an array length of 0, so the loop does nothing when the older form was read
    // above.
    for (int i = 0; i < ArrayLength(skins); ++i) {
        json_object* map = At(skins, i);
        const char* name = Str(map, "name");
        // A null name is the only case still without a message, so only then is one recorded here.
        if (name == nullptr || !ReadSkin(r, name, Get(map, "attachments")))
            return name != nullptr ? false : Fail(r, "Skin without name", nullptr);
    }
    for (const PendingLink& link : r.links) {
        spSkin* skin = link.skinName != nullptr ? spSkeletonData_findSkin(r.data, link.skinName) : r.data->defaultSkin;
        spAttachment* parent = spSkin_getAttachment(skin, link.slotIndex, link.parentName);
        // The type check must precede the cast below, because any attachment could carry the
        // parent's name.
        if (parent == nullptr || (parent->type != SP_ATTACHMENT_MESH && parent->type != SP_ATTACHMENT_LINKED_MESH))
            return Fail(r, "Parent mesh not found: ", link.parentName);
        Sp_LinkMesh(link.mesh, reinterpret_cast<spMeshAttachment*>(parent));
    }
    return true;
}

// Has to run before the animations, whose event keys look these entries up. The values stored here
// also serve as defaults for each key.
bool ReadEvents(Reader& r, json_object* events)
{
    if (events == nullptr || json_object_get_type(events) != json_type_object)
        return true;
    spSkeletonData* d = r.data;
    json_object_object_foreach(events, name, map)
    {
        spEventData* event = SP_NEW(spEventData);
        event->name = Sp_StrDup(name);
        event->intValue = static_cast<int>(Num(map, "int", 0));
        event->floatValue = Num(map, "float", 0);
        event->stringValue = Sp_StrDup(Str(map, "string"));
        event->audioPath = Sp_StrDup(Str(map, "audio"));
        event->volume = Num(map, "volume", 1);
        event->balance = Num(map, "balance", 0);
        d->events = GrowList(d->events, d->eventsCount);
        d->events[d->eventsCount++] = event;
    }
    return true;
}

} // namespace

namespace {

// The size is that of the full timeline type, which may be larger than spTimeline, so callers can
// cast the result and fill the extra fields. The index is a bone or slot, or -1 for timelines that
// belong to neither.
spTimeline* NewTimeline(size_t size, spTimelineType type, int index, int frameCount, int entries)
{
    spTimeline* timeline = static_cast<spTimeline*>(Sp_Calloc(1, size, __FILE__, __LINE__));
    timeline->type = type;
    timeline->index = index;
    timeline->frameCount = frameCount;
    timeline->frameEntries = entries;
    // Frames lie one after another, each with its time first, so frame i starts at i * entries.
    timeline->frames = SP_ARRAY(float, frameCount * entries);
    timeline->stepped = SP_ARRAY(unsigned char, frameCount);
    return timeline;
}

// Collects one animation's timelines and its length while the readers run. It does not free
// anything: the timelines pass to the animation at the end.
struct AnimationBuild {
    std::vector<spTimeline*> timelines;
    float duration = 0;

    // Needs at least one frame, which is why readers skip empty key lists. The last key is taken
    // as the latest: with 3 frames of 2 entries its time is at index 4.
    void Add(spTimeline* timeline)
    {
        timelines.push_back(timeline);
        float last = timeline->frames[(timeline->frameCount - 1) * timeline->frameEntries];
        if (last > duration)
            duration = last;
    }
};

// Fills a timeline's times and stepped flags from its keys; values come from read(key, out).
template <typename ReadValues>
spTimeline* KeyedTimeline(json_object* keys, size_t size, spTimelineType type, int index, int entries,
                          ReadValues read)
{
    // Rotation keys of 10 at time 0 and 30 at 0.5 become the frames 0, 10, 0.5, 30. The entries
    // include the time, so read may write at most entries - 1 values.
    int count = ArrayLength(keys);
    spTimeline* timeline = NewTimeline(size, type, index, count, entries);
    for (int i = 0; i < count; ++i) {
        json_object* key = At(keys, i);
        float* frame = timeline->frames + i * entries;
        frame[0] = Num(key, "time", 0);
        const char* curve = Str(key, "curve");
        // Only the text "stepped" sets the flag. Any other curve leaves it at 0, and its numbers
        // are not read.
        timeline->stepped[i] = curve != nullptr && std::strcmp(curve, "stepped") == 0;
        read(key, frame + 1, i);
    }
    return timeline;
}

// Timelines go into build one by one. After a failure those already added stay there, and
// ReadAnimation still hands them over for disposal.
bool ReadBoneTimelines(Reader& r, json_object* bones, AnimationBuild& build)
{
    if (bones == nullptr || json_object_get_type(bones) != json_type_object)
        return true;
    float scale = r.json->scale;
    json_object_object_foreach(bones, boneName, timelines)
    {
        spBoneData* bone = spSkeletonData_findBone(r.data, boneName);
        if (bone == nullptr)
            return Fail(r, "Bone not found: ", boneName);
        if (json_object_get_type(timelines) != json_type_object)
            continue;
        json_object_object_foreach(timelines, kind, keys)
        {
            if (ArrayLength(keys) == 0)
                continue;
            size_t size = sizeof(spTimeline);
            if (std::strcmp(kind, "rotate") == 0) {
                build.Add(KeyedTimeline(keys, size, SP_TIMELINE_ROTATE, bone->index, 2, [](json_object* key, float* v, int) {
                    // Two key names are accepted for the angle, and "value" wins when both are
                    // present.
                    v[0] = Get(key, "value") != nullptr ? Num(key, "value", 0) : Num(key, "angle", 0);
                }));
                continue;
            }
            // The event type serves as the mark for an unknown kind, since no bone timeline can
            // have it.
            spTimelineType type = std::strcmp(kind, "translate") == 0 ? SP_TIMELINE_TRANSLATE
                                  : std::strcmp(kind, "scale") == 0   ? SP_TIMELINE_SCALE
                                  : std::strcmp(kind, "shear") == 0   ? SP_TIMELINE_SHEAR
                                                                      : SP_TIMELINE_EVENT;
            if (type == SP_TIMELINE_EVENT)
                return Fail(r, "Invalid timeline type for a bone: ", kind);
            // Missing axes take the value that changes nothing: 1 for scale, 0 for translation and
            // shear. Only translation is a length and follows the reader's scale.
            float fallback = type == SP_TIMELINE_SCALE ? 1.0f : 0.0f;
            float factor = type == SP_TIMELINE_TRANSLATE ? scale : 1.0f;
            build.Add(KeyedTimeline(keys, size, type, bone->index, 3, [=](json_object* key, float* v, int) {
                v[0] = Num(key, "x", fallback) * factor;
                v[1] = Num(key, "y", fallback) * factor;
            }));
        }
    }
    return true;
}

bool ReadSlotTimelines(Reader& r, json_object* slots, AnimationBuild& build)
{
    if (slots == nullptr || json_object_get_type(slots) != json_type_object)
        return true;
    json_object_object_foreach(slots, slotName, timelines)
    {
        spSlotData* slot = spSkeletonData_findSlot(r.data, slotName);
        if (slot == nullptr)
            return Fail(r, "Slot not found: ", slotName);
        if (json_object_get_type(timelines) != json_type_object)
            continue;
        json_object_object_foreach(timelines, kind, keys)
        {
            int count = ArrayLength(keys);
            if (count == 0)
                continue;
            if (std::strcmp(kind, "attachment") == 0) {
                // The names are kept beside the frames because frames hold only floats. The array
                // and its copies pass to the timeline, which must get them before it is added.
                char** names = SP_ARRAY(char*, count);
                spTimeline* timeline = KeyedTimeline(keys, sizeof(spAttachmentTimeline), SP_TIMELINE_ATTACHMENT,
                                                     slot->index, 1, [&](json_object* key, float*, int i) {
                                                         names[i] = Sp_StrDup(Str(key, "name"));
                                                     });
                reinterpret_cast<spAttachmentTimeline*>(timeline)->attachmentNames = names;
                build.Add(timeline);
            } else if (std::strcmp(kind, "rgba") == 0 || std::strcmp(kind, "color") == 0) {
                build.Add(KeyedTimeline(keys, sizeof(spTimeline), SP_TIMELINE_RGBA, slot->index, 5,
                                        [](json_object* key, float* v, int) {
                                            // Missing or short colour text leaves the remaining
                                            // channels at 1.
                                            spColor c{1, 1, 1, 1};
                                            ReadColor(Str(key, "color"), &c, true);
                                            v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
                                        }));
            } else if (std::strcmp(kind, "rgba2") == 0 || std::strcmp(kind, "twoColor") == 0) {
                // Eight entries: the time, four channels of the light colour and three of the dark
                // one, whose alpha is not stored.
                build.Add(KeyedTimeline(keys, sizeof(spTimeline), SP_TIMELINE_RGBA2, slot->index, 8,
                                        [](json_object* key, float* v, int) {
                                            spColor light{1, 1, 1, 1}, dark{1, 1, 1, 1};
                                            ReadColor(Str(key, "light"), &light, true);
                                            ReadColor(Str(key, "dark"), &dark, false);
                                            v[0] = light.r, v[1] = light.g, v[2] = light.b, v[3] = light.a;
                                            v[4] = dark.r, v[5] = dark.g, v[6] = dark.b;
                                        }));
            } else {
                return Fail(r, "Invalid timeline type for a slot: ", kind);
            }
        }
    }
    return true;
}

// One key's slot order: the listed slots move by their offsets, the others keep their order around them.
int* ReadDrawOrder(Reader& r, json_object* offsets)
{
    int slots = r.data->slotsCount;
    int count = ArrayLength(offsets);
    // An empty list gives nullptr without an error. Callers must check the failed flag to tell
    // this from a refused list.
    if (count == 0)
        return nullptr;
    if (count > slots)
        return Fail(r, "Bad draw order", nullptr), nullptr;
    // Here -1 marks a place still free, and unchanged collects the slots that were not listed, in
    // their own order.
    std::vector<int> order(static_cast<size_t>(slots), -1), unchanged;
    int original = 0;
    for (int i = 0; i < count; ++i) {
        json_object* entry = At(offsets, i);
        spSlotData* slot = spSkeletonData_findSlot(r.data, Str(entry, "slot"));
        // Entries must come in rising slot order. A slot listed twice also fails, since original
        // has already moved past it.
        if (slot == nullptr || slot->index < original)
            return Fail(r, "Bad draw order slot: ", Str(entry, "slot")), nullptr;
        // With slots 0 to 3 and slot 1 moved by 2, slot 0 goes to unchanged here, and slot 1 then
        // takes place 3.
        while (original != slot->index)
            unchanged.push_back(original++);
        int target = original + static_cast<int>(Num(entry, "offset", 0));
        if (target < 0 || target >= slots || order[static_cast<size_t>(target)] != -1)
            return Fail(r, "Bad draw order offset: ", slot->name), nullptr;
        order[static_cast<size_t>(target)] = original++;
    }
    while (original < slots)
        unchanged.push_back(original++);
    // Fills the free places from the back. In the same example unchanged is 0, 2, 3 and the order
    // becomes 0, 2, 3, 1. There are as many free places as unchanged slots, so back() always has
    // an element.
    for (int i = slots - 1; i >= 0; --i)
        if (order[static_cast<size_t>(i)] == -1) {
            order[static_cast<size_t>(i)] = unchanged.back();
            unchanged.pop_back();
        }
    int* result = SP_ARRAY(int, slots);
    std::memcpy(result, order.data(), sizeof(int) * static_cast<size_t>(slots));
    return result;
}

// A bad key does not stop the loop. All keys are visited, the timeline takes over the orders made
// so far, and the failed flag is reported at the end.
bool ReadDrawOrderTimeline(Reader& r, json_object* keys, AnimationBuild& build)
{
    int count = ArrayLength(keys);
    if (count == 0)
        return true;
    int** orders = SP_ARRAY(int*, count);
    spTimeline* timeline = KeyedTimeline(keys, sizeof(spDrawOrderTimeline), SP_TIMELINE_DRAWORDER, -1, 1,
                                         [&](json_object* key, float*, int i) {
                                             orders[i] = ReadDrawOrder(r, Get(key, "offsets"));
                                         });
    spDrawOrderTimeline* drawOrder = reinterpret_cast<spDrawOrderTimeline*>(timeline);
    drawOrder->drawOrders = orders;
    // Stored with the timeline because each order is a bare array that does not carry its own
    // length.
    drawOrder->slotsCount = r.data->slotsCount;
    build.Add(timeline);
    return !r.failed;
}

// Works like the draw order reader: a bad key is recorded, and the timeline is still added so that
// its events are freed with it.
bool ReadEventTimeline(Reader& r, json_object* keys, AnimationBuild& build)
{
    int count = ArrayLength(keys);
    if (count == 0)
        return true;
    spEvent** events = SP_ARRAY(spEvent*, count);
    spTimeline* timeline = KeyedTimeline(keys, sizeof(spEventTimeline), SP_TIMELINE_EVENT, -1, 1,
                                         [&](json_object* key, float*, int i) {
                                             spEventData* data = spSkeletonData_findEvent(r.data, Str(key, "name"));
                                             // Leaves this entry of the array unset, but the read
                                             // as a whole then fails and the animation is only
                                             // kept for disposal.
                                             if (data == nullptr) {
                                                 Fail(r, "Event not found: ", Str(key, "name"));
                                                 return;
                                             }
                                             // The event keeps a pointer to the shared event data,
                                             // so that data has to outlive the animations.
                                             spEvent* event = spEvent_create(Num(key, "time", 0), data);
                                             event->intValue = static_cast<int>(Num(key, "int", static_cast<float>(data->intValue)));
                                             event->floatValue = Num(key, "float", data->floatValue);
                                             const char* text = Str(key, "string");
                                             // The key's own text goes first, then the event's
                                             // default. Either way it is copied, so the event does
                                             // not share text with the event data or the JSON.
                                             event->stringValue = Sp_StrDup(text != nullptr ? text : data->stringValue);
                                             event->volume = Num(key, "volume", data->volume);
                                             event->balance = Num(key, "balance", data->balance);
                                             events[i] = event;
                                         });
    reinterpret_cast<spEventTimeline*>(timeline)->events = events;
    build.Add(timeline);
    return !r.failed;
}

// Runs the four timeline readers in turn and stops at the first failure, then builds the animation
// from whatever was collected. Its duration is the latest last-key time among its timelines.
bool ReadAnimation(Reader& r, const char* name, json_object* map)
{
    AnimationBuild build;
    bool ok = ReadBoneTimelines(r, Get(map, "bones"), build) && ReadSlotTimelines(r, Get(map, "slots"), build);
    // Both spellings of the key are accepted, with "drawOrder" tried first.
    json_object* drawOrder = Get(map, "drawOrder") != nullptr ? Get(map, "drawOrder") : Get(map, "draworder");
    ok = ok && ReadDrawOrderTimeline(r, drawOrder, build) && ReadEventTimeline(r, Get(map, "events"), build);
    spAnimation* animation = SP_NEW(spAnimation);
    animation->name = Sp_StrDup(name);
    animation->duration = build.duration;
    animation->timelines = SP_NEW(spTimelineArray);
    animation->timelines->size = static_cast<int>(build.timelines.size());
    animation->timelines->items = SP_ARRAY(spTimeline*, build.timelines.size());
    std::memcpy(animation->timelines->items, build.timelines.data(), sizeof(spTimeline*) * build.timelines.size());
    spSkeletonData* d = r.data; // kept even when broken, so the data's disposal frees it
    d->animations = GrowList(d->animations, d->animationsCount);
    d->animations[d->animationsCount++] = animation;
    return ok;
}

// Comes last in the read, since timelines refer to bones, slots and events by name. The first
// broken animation ends it.
bool ReadAnimations(Reader& r, json_object* animations)
{
    if (animations == nullptr || json_object_get_type(animations) != json_type_object)
        return true;
    json_object_object_foreach(animations, name, map)
    {
        if (!ReadAnimation(r, name, map))
            return false;
    }
    return true;
}

} // namespace

extern "C" {

// Makes its own loader for the atlas and marks it as owned, so dispose frees it. Set another scale
// before reading, because lengths are scaled while they are read.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas)
{
    spSkeletonJson* self = SP_NEW(spSkeletonJson);
    self->scale = 1;
    self->attachmentLoader = spAtlasAttachmentLoader_create(atlas);
    self->ownsLoader = 1;
    return self;
}

void spSkeletonJson_dispose(spSkeletonJson* self)
{
    if (self == nullptr)
        return;
    // A loader not marked as owned is left to whoever made it.
    if (self->ownsLoader)
        spAttachmentLoader_dispose(self->attachmentLoader);
    Sp_Free(const_cast<char*>(self->error));
    Sp_Free(self);
}

// Returns data that the caller must dispose of, or nullptr with the reason in self->error. That
// text belongs to self and is replaced by the next read, so copy it if it is needed for longer.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json)
{
    Sp_Free(const_cast<char*>(self->error));
    self->error = nullptr;
    json_object* root = json != nullptr ? json_tokener_parse(json) : nullptr;
    // Valid JSON of another kind, such as an array, is refused too. The release also runs for a
    // null root, which json-c accepts.
    if (root == nullptr || json_object_get_type(root) != json_type_object) {
        json_object_put(root);
        self->error = Sp_StrDup("Invalid skeleton JSON");
        return nullptr;
    }
    Reader r{self, SP_NEW(spSkeletonData), {}, {}, false};
    json_object* skeleton = Get(root, "skeleton");
    r.data->x = Num(skeleton, "x", 0), r.data->y = Num(skeleton, "y", 0);
    r.data->width = Num(skeleton, "width", 0), r.data->height = Num(skeleton, "height", 0);
    r.data->hash = Sp_StrDup(Str(skeleton, "hash"));
    // The order matters: slots look up bones, skins look up slots, and animations look up bones,
    // slots and events. The chain stops at the first failure, so no reader works on a broken
    // earlier part.
    bool ok = ReadBones(r, Get(root, "bones")) && ReadSlots(r, Get(root, "slots")) &&
              ReadSkins(r, Get(root, "skins")) && ReadEvents(r, Get(root, "events")) &&
              ReadAnimations(r, Get(root, "animations"));
    // By now the links are resolved and the stored texts copied, so nothing kept points into the
    // tree.
    json_object_put(root);
    if (!ok) {
        // Copied out of the reader, whose buffer ends with this call. Disposal then frees whatever
        // the readers had added.
        self->error = Sp_StrDup(r.error);
        spSkeletonData_dispose(r.data);
        return nullptr;
    }
    return r.data;
}

} // extern "C"
