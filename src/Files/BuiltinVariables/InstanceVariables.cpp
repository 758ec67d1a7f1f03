// Getters and setters of the per-instance variables: fields of the instance, through its own setters where state follows.
#include "Files/BuiltinVariables/InstanceVariables.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/BuiltinVariables/VariableConvert.h"
#include "Files/Layer/CLayer.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/CollisionTree.h"
#include "Files/Run/RunInstances.h"

namespace {

// A definition with either takes part in collisions: its instances stay indexed while not solid.
constexpr uint32_t OBJECT_FLAGS_COLLIDES = OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TRACKED;

// Answers true so that a getter can store its value and report success in one return. An f32 field
// widens to double without loss, so a stored 0.1f reads back as about 0.10000000149.
bool ReturnReal(RValue* out, double value)
{
    RValue_SetReal(out, value);
    return true;
}

bool ReturnFlag(RValue* out, const CInstance* self, uint32_t flag)
{
    return ReturnReal(out, self->HasFlag(flag) ? 1.0 : 0.0);
}

// Changes just the given bit and tells nobody, so it fits flags without dependent state; SV_Solid
// has collision entries to keep in step and does not use it. With flags 0b0101 and flag 0b0100,
// off gives 0b0001.
bool SetFlag(CInstance* self, uint32_t flag, bool on)
{
    self->instanceFlags = on ? self->instanceFlags | flag : self->instanceFlags & ~flag;
    return true;
}

// The box is brought up to date on read: SV_Solid, for one, only raises the dirty flag, and
// without this test a getter could answer an old box. bbox holds left, top, right, bottom, in that
// order.
bool ReturnBox(CInstance* self, int edge, RValue* out)
{
    if (self->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) {
        self->ComputeBoundingBox(true);
    }
    return ReturnReal(out, self->bbox[edge]);
}

// The sprite's size or origin times the scale, multiplied in f32; 0 without a sprite.
bool ReturnSpriteMeasure(const CInstance* self, int32_t CSprite::*field, float scale, RValue* out)
{
    // Has to precede Sprite_Get, whose result is dereferenced without a null test.
    if (!Sprite_Exists(self->spriteIndex)) {
        return ReturnReal(out, 0.0);
    }
    // field picks width, height or one of the origins, so one helper serves four getters. A width
    // of 32 at scale -1.5 reads -48: the sign of the scale is kept.
    return ReturnReal(out, static_cast<float>(Sprite_Get(self->spriteIndex)->*field) * scale);
}

// The instance's layer in the current room, or null.
CLayer* CurrentLayer(const CInstance* self)
{
    if (!self->HasFlag(INSTANCE_FLAG_ON_LAYER) || Run_CurrentRoom == nullptr) {
        return nullptr;
    }
    // Can still be null when the room has no layer of that id, so callers test the result.
    return RoomLayers_FindByID(Run_CurrentRoom, self->layer);
}

}  // namespace

// Position and motion.

VARIABLE_GETTER(GV_X) { return ReturnReal(out, self->x); }
// SetPosition takes both coordinates, so the other one is passed back unchanged. Writing x
// directly would bypass whatever the instance updates on a move.
VARIABLE_SETTER(SV_X)
{
    self->SetPosition(Variable_ToFloat(value), self->y);
    return true;
}
VARIABLE_GETTER(GV_Y) { return ReturnReal(out, self->y); }
VARIABLE_SETTER(SV_Y)
{
    self->SetPosition(self->x, Variable_ToFloat(value));
    return true;
}
VARIABLE_GETTER(GV_Xprevious) { return ReturnReal(out, self->xprevious); }
// The previous and start positions are plain fields: a write here does not move the instance.
VARIABLE_SETTER(SV_Xprevious) { self->xprevious = Variable_ToFloat(value); return true; }
VARIABLE_GETTER(GV_Yprevious) { return ReturnReal(out, self->yprevious); }
VARIABLE_SETTER(SV_Yprevious) { self->yprevious = Variable_ToFloat(value); return true; }
VARIABLE_GETTER(GV_Xstart) { return ReturnReal(out, self->xstart); }
VARIABLE_SETTER(SV_Xstart) { self->xstart = Variable_ToFloat(value); return true; }
VARIABLE_GETTER(GV_Ystart) { return ReturnReal(out, self->ystart); }
VARIABLE_SETTER(SV_Ystart) { self->ystart = Variable_ToFloat(value); return true; }
VARIABLE_GETTER(GV_Hspeed) { return ReturnReal(out, self->hspeed); }
// hspeed and vspeed describe the same motion as direction and speed, so all four are written
// through instance setters; friction, gravity and gravity_direction are stored directly.
VARIABLE_SETTER(SV_Hspeed) { self->SetHSpeed(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_Vspeed) { return ReturnReal(out, self->vspeed); }
VARIABLE_SETTER(SV_Vspeed) { self->SetVSpeed(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_Direction) { return ReturnReal(out, self->direction); }
VARIABLE_SETTER(SV_Direction) { self->SetDirection(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_Speed) { return ReturnReal(out, self->speed); }
VARIABLE_SETTER(SV_Speed) { self->SetSpeed(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_Friction) { return ReturnReal(out, self->friction); }
VARIABLE_SETTER(SV_Friction) { self->friction = Variable_ToFloat(value); return true; }
VARIABLE_GETTER(GV_Gravity) { return ReturnReal(out, self->gravity); }
VARIABLE_SETTER(SV_Gravity) { self->gravity = Variable_ToFloat(value); return true; }
VARIABLE_GETTER(GV_GravityDirection) { return ReturnReal(out, self->gravityDirection); }
VARIABLE_SETTER(SV_GravityDirection) { self->gravityDirection = Variable_ToFloat(value); return true; }

// Identity and flags.

VARIABLE_GETTER(GV_InCollisionTree) { return ReturnFlag(out, self, INSTANCE_FLAG_IN_COLLISION_TREE); }
VARIABLE_GETTER(GV_ObjectIndex)
{
    // A reference carries the kind of thing it names in its tag; ids and asset indices are
    // answered this way rather than as plain numbers.
    RValue_SetRef(out, VARIABLE_TAG_OBJECT, self->objectIndex);
    return true;
}
VARIABLE_GETTER(GV_Id)
{
    RValue_SetRef(out, INSTANCE_REF_TAG, self->id);
    return true;
}
VARIABLE_GETTER(GV_Alarm)
{
    // The script's index goes through Variable_BoundIndex with the alarm count first, in getter
    // and setter alike, so the same index addresses the same alarm in both.
    return ReturnReal(out, self->GetAlarm(Variable_BoundIndex(index, INSTANCE_ALARM_COUNT)));
}
VARIABLE_SETTER(SV_Alarm)
{
    self->SetAlarm(Variable_BoundIndex(index, INSTANCE_ALARM_COUNT), Variable_ToInt32Truncated(value));
    return true;
}
VARIABLE_GETTER(GV_Solid) { return ReturnFlag(out, self, INSTANCE_FLAG_SOLID); }
VARIABLE_SETTER(SV_Solid)
{
    if (Variable_FlagA(value)) {
        // Turning solid on raises the dirty flag along with it, and only then is the instance
        // marked as moved, so whoever handles the mark finds both bits set.
        self->instanceFlags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        CollisionTree_MarkMoved(self);
        return true;
    }
    self->instanceFlags &= ~INSTANCE_FLAG_SOLID;
    // A definition that collides keeps its instances indexed; the others' entries follow now.
    if (self->object == nullptr || (self->object->flags & OBJECT_FLAGS_COLLIDES) == 0) {
        CollisionTree_UpdateInstance(self, self->bbox);
    }
    return true;
}
VARIABLE_GETTER(GV_Visible) { return ReturnFlag(out, self, INSTANCE_FLAG_VISIBLE); }
VARIABLE_SETTER(SV_Visible) { return SetFlag(self, INSTANCE_FLAG_VISIBLE, Variable_FlagA(value)); }
VARIABLE_GETTER(GV_Managed) { return ReturnFlag(out, self, INSTANCE_FLAG_MANAGED); }
VARIABLE_GETTER(GV_CollisionSpace)
{
    // Space 2 is tested first and wins if both bits are set; neither bit gives 0.
    if (self->HasFlag(INSTANCE_FLAG_COLLISION_SPACE_2)) {
        return ReturnReal(out, 2.0);
    }
    return ReturnReal(out, self->HasFlag(INSTANCE_FLAG_COLLISION_SPACE_1) ? 1.0 : 0.0);
}
VARIABLE_GETTER(GV_Persistent) { return ReturnFlag(out, self, INSTANCE_FLAG_PERSISTENT); }
VARIABLE_SETTER(SV_Persistent) { return SetFlag(self, INSTANCE_FLAG_PERSISTENT, Variable_FlagA(value)); }
VARIABLE_GETTER(GV_Depth) { return ReturnReal(out, self->depth); }
VARIABLE_SETTER(SV_Depth)
{
    if (self->HasFlag(INSTANCE_FLAG_ON_UI_LAYER)) {
        VM_Error("Can't set depth on instance on ui layers");
    }
    const float depth = Variable_ToFloat(value);
    // An unchanged depth is not noted. When it differs, the field is stored before
    // Run_NoteDepthChange, so the new value is already in the instance during that call.
    if (depth != self->depth) {
        self->depth = depth;
        Run_NoteDepthChange(self);
    }
    return true;
}
// The edge numbers follow bbox, not the order of these getters: right is 2 and top is 1.
VARIABLE_GETTER(GV_BboxLeft) { return ReturnBox(self, 0, out); }
VARIABLE_GETTER(GV_BboxRight) { return ReturnBox(self, 2, out); }
VARIABLE_GETTER(GV_BboxTop) { return ReturnBox(self, 1, out); }
VARIABLE_GETTER(GV_BboxBottom) { return ReturnBox(self, 3, out); }

// Sprite and image.

VARIABLE_GETTER(GV_SpriteIndex)
{
    RValue_SetRef(out, VARIABLE_TAG_SPRITE, self->spriteIndex);
    return true;
}
VARIABLE_SETTER(SV_SpriteIndex)
{
    self->SetSpriteIndex(Variable_ReadRef(value, VARIABLE_TAG_SPRITE));
    return true;
}
VARIABLE_GETTER(GV_ImageIndex) { return ReturnReal(out, self->GetImageIndexForDraw()); }
VARIABLE_SETTER(SV_ImageIndex)
{
    // Setting the frame also zeroes skeletonFrameAdvance, so no advance left from the old frame
    // carries over; SV_ImageSingle does the same.
    self->imageIndex = Variable_ToFloat(value);
    self->skeletonFrameAdvance = 0.0f;
    return true;
}
VARIABLE_GETTER(GV_ImageSingle)
{
    // A frame number is answered only while imageSpeed is 0; any other speed reads as -1, a value
    // that switches animation on when written back.
    return ReturnReal(out, self->imageSpeed == 0.0f ? self->GetImageIndexForDraw() : -1.0f);
}
VARIABLE_SETTER(SV_ImageSingle)
{
    const float frame = Variable_ToFloat(value);
    // Negative means animate: the speed becomes 1 and the frame stays. Writing 3 stores frame 3
    // and speed 0, after which the getter answers a frame again; writing -1 makes it answer -1.
    if (frame < 0.0f) {
        self->imageSpeed = 1.0f;
        return true;
    }
    self->imageIndex = frame;
    self->skeletonFrameAdvance = 0.0f;
    self->imageSpeed = 0.0f;
    return true;
}
VARIABLE_GETTER(GV_ImageNumber) { return ReturnReal(out, self->GetImageNumber()); }
VARIABLE_GETTER(GV_SpriteWidth) { return ReturnSpriteMeasure(self, &CSprite::width, self->imageXScale, out); }
VARIABLE_GETTER(GV_SpriteHeight) { return ReturnSpriteMeasure(self, &CSprite::height, self->imageYScale, out); }
VARIABLE_GETTER(GV_SpriteXoffset) { return ReturnSpriteMeasure(self, &CSprite::xorigin, self->imageXScale, out); }
VARIABLE_GETTER(GV_SpriteYoffset) { return ReturnSpriteMeasure(self, &CSprite::yorigin, self->imageYScale, out); }
VARIABLE_GETTER(GV_ImageXscale) { return ReturnReal(out, self->imageXScale); }
VARIABLE_SETTER(SV_ImageXscale) { self->SetImageXScale(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_ImageYscale) { return ReturnReal(out, self->imageYScale); }
VARIABLE_SETTER(SV_ImageYscale) { self->SetImageYScale(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_ImageAngle) { return ReturnReal(out, self->imageAngle); }
VARIABLE_SETTER(SV_ImageAngle) { self->SetImageAngle(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_ImageAlpha) { return ReturnReal(out, self->imageAlpha); }
VARIABLE_SETTER(SV_ImageAlpha)
{
    self->imageAlpha = Variable_ToFloat(value);
    // Runs after the store so that the flag can reflect the new alpha; SV_ImageBlend keeps the
    // same order.
    self->UpdateSimpleDrawFlag();
    return true;
}
VARIABLE_GETTER(GV_ImageBlend) { return ReturnReal(out, self->imageBlend); }
VARIABLE_SETTER(SV_ImageBlend)
{
    // Read as a 32-bit integer and not through Variable_ToFloat: an f32 holds every whole number
    // exactly only up to 2^24, so a value with higher bits set could be altered.
    self->imageBlend = KVGetUint32(value, 0);
    self->UpdateSimpleDrawFlag();
    return true;
}
VARIABLE_GETTER(GV_ImageSpeed) { return ReturnReal(out, self->imageSpeed); }
VARIABLE_SETTER(SV_ImageSpeed) { self->imageSpeed = Variable_ToFloat(value); return true; }
VARIABLE_GETTER(GV_MaskIndex)
{
    RValue_SetRef(out, VARIABLE_TAG_SPRITE, self->maskIndex);
    return true;
}
VARIABLE_SETTER(SV_MaskIndex)
{
    self->SetMaskIndex(Variable_ReadRef(value, VARIABLE_TAG_SPRITE));
    return true;
}

// Path and timeline: without a record the getters answer the values of an instance that never had one.

VARIABLE_GETTER(GV_PathIndex)
{
    RValue_SetRef(out, VARIABLE_TAG_PATH, self->GetPathIndex());
    return true;
}
VARIABLE_GETTER(GV_PathPosition) { return ReturnReal(out, self->GetPathPosition()); }
VARIABLE_SETTER(SV_PathPosition) { self->SetPathPosition(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_PathPositionprevious) { return ReturnReal(out, self->GetPathPositionPrevious()); }
VARIABLE_SETTER(SV_PathPositionprevious) { self->SetPathPositionPrevious(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_PathSpeed) { return ReturnReal(out, self->GetPathSpeed()); }
VARIABLE_SETTER(SV_PathSpeed) { self->SetPathSpeed(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_PathScale) { return ReturnReal(out, self->GetPathScale()); }
VARIABLE_SETTER(SV_PathScale) { self->SetPathScale(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_PathOrientation) { return ReturnReal(out, self->GetPathOrientation()); }
VARIABLE_SETTER(SV_PathOrientation) { self->SetPathOrientation(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_PathEndaction) { return ReturnReal(out, self->GetPathEndAction()); }
VARIABLE_SETTER(SV_PathEndaction)
{
    self->SetPathEndAction(Real_ToInt32Rounded(Variable_ToFloat(value)));
    return true;
}
VARIABLE_GETTER(GV_TimelineIndex)
{
    // pathState also holds the timeline fields and can be null; -1 stands for no timeline, and
    // position and speed below answer -1 in the same case.
    RValue_SetRef(out, VARIABLE_TAG_TIMELINE, self->pathState != nullptr ? self->pathState->timelineIndex : -1);
    return true;
}
VARIABLE_SETTER(SV_TimelineIndex)
{
    self->SetTimelineIndex(Real_ToInt32Rounded(Variable_ToFloat(value)));
    return true;
}
VARIABLE_GETTER(GV_TimelinePosition)
{
    return ReturnReal(out, self->pathState != nullptr ? self->pathState->timelinePosition : -1.0f);
}
VARIABLE_SETTER(SV_TimelinePosition) { self->SetTimelinePosition(Variable_ToFloat(value)); return true; }
VARIABLE_GETTER(GV_TimelineSpeed)
{
    return ReturnReal(out, self->pathState != nullptr ? self->pathState->timelineSpeed : -1.0f);
}
VARIABLE_SETTER(SV_TimelineSpeed) { self->SetTimelineSpeed(Variable_ToFloat(value)); return true; }
// Running and loop are bits of instanceFlags, not fields of pathState, so they need no null test
// and can be set without a record.
VARIABLE_GETTER(GV_TimelineRunning) { return ReturnFlag(out, self, INSTANCE_FLAG_TIMELINE_RUNNING); }
VARIABLE_SETTER(SV_TimelineRunning) { return SetFlag(self, INSTANCE_FLAG_TIMELINE_RUNNING, Variable_FlagB(value)); }
VARIABLE_GETTER(GV_TimelineLoop) { return ReturnFlag(out, self, INSTANCE_FLAG_TIMELINE_LOOP); }
VARIABLE_SETTER(SV_TimelineLoop) { return SetFlag(self, INSTANCE_FLAG_TIMELINE_LOOP, Variable_FlagB(value)); }

// Layers and sequences.

VARIABLE_GETTER(GV_Layer)
{
    CLayer* layer = CurrentLayer(self);
    // An instance on a layer whose dynamic field is not 0 reads as -1, the same as one on no
    // layer.
    RValue_SetRef(out, LAYER_REF_TAG, layer != nullptr && layer->dynamic == 0 ? self->layer : -1);
    return true;
}
VARIABLE_SETTER(SV_Layer)
{
    const int32_t id = Variable_ReadRef(value, LAYER_REF_TAG);
    if (Run_CurrentRoom == nullptr) {
        // Without a room only the id is kept; the room's layers take the instance when it enters one.
        self->layer = id;
        return true;
    }
    // Removal comes while self->layer still holds the old id; only then is the new id stored and
    // looked up. If the room has no such layer, the instance is not added anywhere but keeps the
    // id, and GV_Layer answers -1.
    RoomLayers_RemoveInstance(Run_CurrentRoom, self);
    self->layer = id;
    if (CLayer* layer = RoomLayers_FindByID(Run_CurrentRoom, id)) {
        RoomLayers_AddInstanceToLayer(Run_CurrentRoom, layer, self, 0);
    }
    return true;
}
VARIABLE_GETTER(GV_OnUiLayer)
{
    const CLayer* layer = CurrentLayer(self);
    // Decided by the kind of the layer found in the current room, whereas SV_Depth tests a flag on
    // the instance; without a room or a layer the answer is 0.
    const bool ui = layer != nullptr && (layer->kind == LAYER_KIND_VIEW_UI || layer->kind == LAYER_KIND_GUI_UI);
    return ReturnReal(out, ui ? 1.0 : 0.0);
}
VARIABLE_GETTER(GV_InSequence) { return ReturnFlag(out, self, INSTANCE_FLAG_IN_SEQUENCE); }
// Sequence instances come with the sequence subsystem; until then no instance belongs to one.
VARIABLE_GETTER(GV_SequenceInstance)
{
    RValue_SetUndefined(out);
    return true;
}
VARIABLE_GETTER(GV_DrawnBySequence) { return ReturnFlag(out, self, INSTANCE_FLAG_DRAWN_BY_SEQUENCE); }
VARIABLE_SETTER(SV_DrawnBySequence) { return SetFlag(self, INSTANCE_FLAG_DRAWN_BY_SEQUENCE, Variable_FlagD(value)); }
