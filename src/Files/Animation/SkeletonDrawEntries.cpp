// Skeleton draw entries: an instance's own skeleton, a sprite's skeleton at a frame or a time, a copy of an instance's, and the bounds.
#include "Files/Animation/CSkeletonInstance.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/SkeletonDraw.h"
#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Shader/CShader.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {

// A skeleton state made for one draw call and let go when it returns.
class TemporaryState {
public:
    explicit TemporaryState(CSkeletonSprite* data) : m_state(new CSkeletonInstance(data)) {}
    explicit TemporaryState(const CSkeletonInstance& source) : m_state(new CSkeletonInstance(source)) {}
    ~TemporaryState() { m_state->Release(); }
    TemporaryState(const TemporaryState&) = delete;
    TemporaryState& operator=(const TemporaryState&) = delete;
    CSkeletonInstance* operator->() const { return m_state; }
    CSkeletonInstance* Get() const { return m_state; }

private:
    CSkeletonInstance* m_state;
};

// The copy's slots show what the source's show: its custom attachments by name (skins are not
// searched; nothing of that name leaves the slot as it is), or nothing.
void MatchSlotAttachments(const CSkeletonInstance& source, CSkeletonInstance& copy)
{
    for (int i = 0; i < source.skeleton->slotsCount; ++i) {
        const spSlot* slot = source.skeleton->slots[i];
        copy.SetAttachment(slot->data->name, slot->attachment != nullptr ? slot->attachment->name : nullptr, true);
    }
}

}  // namespace

void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha, CSprite* sprite)
{
    CInstance* current = g_CurrentSkeletonInstance;
    CSkeletonInstance* state = current != nullptr ? current->GetSkeleton() : nullptr;
    if (state == nullptr) {
        DrawWithAnimation(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, sprite);
        return;
    }
    spBone_setYDown(1);
    if (state->skeleton == nullptr)
        return;
    // The update's event handlers may let the state go: it lives until the draw is done.
    const CSkeletonInstance::BusyScope busy(state);
    state->Update(frame, xscale, yscale, angle, current, sprite);
    DrawSkeleton(state->skeleton, x, y, colour, alpha, angle);
    if (state->drawCollision != 0)
        Skeleton_DrawBounds(state->rotatedBounds, x, y);
}

void CSkeletonSprite::DrawWithAnimation(const char* animation, const char* skin, float frame, float x, float y,
                                        float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                        CInstance* instance, CSprite* sprite)
{
    spBone_setYDown(1);
    CSkeletonInstance* own = instance != nullptr ? instance->GetSkeleton() : nullptr;
    std::optional<TemporaryState> made;
    if (own == nullptr) {
        made.emplace(this);
        own = made->Get();
    }
    const CSkeletonInstance::BusyScope busy(own);
    const spAnimation* before = own->currentAnimation;
    if (animation == nullptr || animation != own->GetTrackAnimationName(0))
        own->SetAnimation(animation, true, nullptr);
    if (skin == nullptr || skin != own->GetSkinName())
        own->SetSkinByName(skin);
    if (own->currentAnimation != before)
        own->dirty = 1;
    own->Update(frame, xscale, yscale, angle, nullptr, sprite);
    if (own->skeleton != nullptr)
        DrawSkeleton(own->skeleton, x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float time, float x, float y,
                                 float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    spBone_setYDown(1);
    TemporaryState state(this);
    state->SetAnimation(animation, true, nullptr);
    state->SetSkinByName(skin);
    // Frame 0 without an animation or with one of no length (the time is a share of the duration).
    float frameNumber = 0.0f;
    const float duration = state->currentAnimation != nullptr ? state->currentAnimation->duration : 0.0f;
    if (duration > 0.0f) {
        const double length = state->GetAnimationFrameCount(nullptr, 0);
        frameNumber = static_cast<float>(std::floor(time / duration * length + 0.5));
    }
    state->Update(frameNumber, xscale, yscale, angle, nullptr, nullptr);
    if (state->skeleton != nullptr)
        DrawSkeleton(state->skeleton, x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawInstanceCopy(const CSkeletonInstance* source, const char* animation, const char* skin,
                                       float frame, float x, float y, float xscale, float yscale, float angle,
                                       uint32_t colour, float alpha)
{
    // A state without a skeleton has nothing to copy.
    if (source == nullptr || source->skeleton == nullptr)
        return;
    spBone_setYDown(1);
    TemporaryState copy(*source);
    copy->SetAnimation(animation, true, nullptr);
    // The copy lets its skin object go and shows the named skin (the default one for none).
    copy->SetSkinByName(skin);
    copy->Update(frame, xscale, yscale, angle, nullptr, nullptr);
    MatchSlotAttachments(*source, *copy.Get());
    if (copy->skeleton != nullptr)
        DrawSkeleton(copy->skeleton, x, y, colour, alpha, angle);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale,
                                    float yscale, float angle, uint32_t, CSprite* sprite)
{
    // Without skeleton data there are no bounds to draw.
    if (skeletonData == nullptr)
        return;
    spBone_setYDown(1);
    TemporaryState state(this);
    state->SetAnimation(animation, true, nullptr);
    state->Update(frame, xscale, yscale, angle, nullptr, sprite);
    if (state->rotatedBounds != nullptr)
        Skeleton_DrawBounds(state->rotatedBounds, x, y);
}

void Skeleton_DrawBounds(const spSkeletonBounds* bounds, float x, float y)
{
    const float left = bounds->minX + x, top = bounds->minY + y;
    const float right = bounds->maxX + x, bottom = bounds->maxY + y;
    Skeleton_DrawBoundsLine(left, top, left, bottom);
    Skeleton_DrawBoundsLine(left, bottom, right, bottom);
    Skeleton_DrawBoundsLine(right, bottom, right, top);
    Skeleton_DrawBoundsLine(right, top, left, top);
    for (int i = 0; i < bounds->count; ++i) {
        const spPolygon* polygon = bounds->polygons[i];
        const int points = polygon->count / 2;
        for (int p = 0; p < points; ++p) {
            const int next = p + 1 < points ? p + 1 : 0;
            Skeleton_DrawBoundsLine(polygon->vertices[p * 2] + x, polygon->vertices[p * 2 + 1] + y,
                                    polygon->vertices[next * 2] + x, polygon->vertices[next * 2 + 1] + y);
        }
    }
}

void Skeleton_DrawBoundsLine(float x1, float y1, float x2, float y2)
{
    if (Shader_GetCurrent() == nullptr) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    auto* out = static_cast<VertexTextured*>(
        VertexBuilder_Alloc(kPrimLineList, GR_Texture_DefaultWhiteDevice(), kStrideTextured, 2));
    if (out == nullptr)
        return;
    const uint32_t colour = GR_Draw_GetColour();
    const float z = GR_GetDrawDepth();
    out[0] = VertexTextured{0.0f, 0.0f, colour, x1, y1, z};
    out[1] = VertexTextured{0.0f, 0.0f, colour, x2, y2, z};
}
