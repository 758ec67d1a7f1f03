// The skeletal-animation built-ins of the graphics family: animations, skins, attachments, slots, bones, lists, drawing and bounds.
#pragma once

#include "Files/Code/Script.h"

// Entry points through which scripts reach skeletal animation. They share one signature, made by
// the macro: a result to fill, the calling instance, and the argument count with the arguments.
// Most work on the skeleton of the calling instance and fall back to a preset answer when it has
// none. The drawing functions and the lists of animations, skins, bones and slots take a sprite
// instead, and one drawing function takes the id of another instance. Lists and bone maps are
// filled in structures the script has created beforehand, so for those calls the result carries at
// most a status.
BUILTIN_FUNCTION(F_SkeletonAnimationSet);
BUILTIN_FUNCTION(F_SkeletonAnimationGet);
BUILTIN_FUNCTION(F_SkeletonAnimationMix);
BUILTIN_FUNCTION(F_SkeletonAnimationSetExt);
BUILTIN_FUNCTION(F_SkeletonAnimationGetExt);
BUILTIN_FUNCTION(F_SkeletonAnimationGetDuration);
BUILTIN_FUNCTION(F_SkeletonAnimationGetFrames);
BUILTIN_FUNCTION(F_SkeletonAnimationClear);
BUILTIN_FUNCTION(F_SkeletonSkinSet);
BUILTIN_FUNCTION(F_SkeletonSkinGet);
BUILTIN_FUNCTION(F_SkeletonSkinCreate);
BUILTIN_FUNCTION(F_SkeletonAttachmentSet);
BUILTIN_FUNCTION(F_SkeletonAttachmentGet);
BUILTIN_FUNCTION(F_SkeletonAttachmentCreate);
BUILTIN_FUNCTION(F_SkeletonAttachmentCreateColour);
BUILTIN_FUNCTION(F_SkeletonAttachmentReplace);
BUILTIN_FUNCTION(F_SkeletonAttachmentReplaceColour);
BUILTIN_FUNCTION(F_SkeletonAttachmentDestroy);
BUILTIN_FUNCTION(F_SkeletonAttachmentExists);
BUILTIN_FUNCTION(F_SkeletonCollisionDrawSet);
BUILTIN_FUNCTION(F_SkeletonBoneDataGet);
BUILTIN_FUNCTION(F_SkeletonBoneDataSet);
BUILTIN_FUNCTION(F_SkeletonBoneStateGet);
BUILTIN_FUNCTION(F_SkeletonBoneStateSet);
BUILTIN_FUNCTION(F_DrawSkeleton);
BUILTIN_FUNCTION(F_DrawSkeletonTime);
BUILTIN_FUNCTION(F_DrawSkeletonInstance);
BUILTIN_FUNCTION(F_DrawSkeletonCollision);
BUILTIN_FUNCTION(F_SkeletonAnimationList);
BUILTIN_FUNCTION(F_SkeletonSkinList);
BUILTIN_FUNCTION(F_SkeletonBoneList);
BUILTIN_FUNCTION(F_SkeletonSlotList);
BUILTIN_FUNCTION(F_SkeletonSlotData);
BUILTIN_FUNCTION(F_SkeletonSlotDataInstance);
BUILTIN_FUNCTION(F_SkeletonSlotColourSet);
BUILTIN_FUNCTION(F_SkeletonSlotColourGet);
BUILTIN_FUNCTION(F_SkeletonSlotAlphaGet);
BUILTIN_FUNCTION(F_SkeletonAnimationGetFrame);
BUILTIN_FUNCTION(F_SkeletonAnimationSetFrame);
BUILTIN_FUNCTION(F_SkeletonAnimationIsLooping);
BUILTIN_FUNCTION(F_SkeletonAnimationIsFinished);
BUILTIN_FUNCTION(F_SkeletonAnimationGetPosition);
BUILTIN_FUNCTION(F_SkeletonAnimationSetPosition);
BUILTIN_FUNCTION(F_SkeletonAnimationGetEventFrames);
BUILTIN_FUNCTION(F_SkeletonGetMinmax);
BUILTIN_FUNCTION(F_SkeletonGetNumBounds);
BUILTIN_FUNCTION(F_SkeletonGetBounds);
BUILTIN_FUNCTION(F_SkeletonFindSlot);
