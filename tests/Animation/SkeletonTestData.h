// Small skeleton fixtures for the runtime tests: an atlas text and skeleton JSON with hand-checkable numbers.
#pragma once

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Animation/CSkeletonSprite.h"
#include "Files/Animation/SkeletonPageTexture.h"

#include <cstring>
#include <string>

// Two pages; "arm" is stored turned.
inline const char* kTestAtlas = R"(
body.png
size: 64, 32
filter: Linear, Linear
pma: true
torso
  rotate: false
  xy: 2, 4
  size: 16, 8
  orig: 20, 10
  offset: 1, 1
  index: -1
arm
  rotate: true
  xy: 20, 0
  size: 8, 4
  index: 3

extra.png
size: 16, 16
head
  bounds: 0, 0, 8, 8
)";

// Bones root -> upper (x 10, turned 90) -> lower (x 5); a region, a weighted mesh, a box and events.
inline const char* kTestSkeleton = R"({
  "skeleton": {"hash": "h", "width": 40, "height": 30},
  "bones": [
    {"name": "root"},
    {"name": "upper", "parent": "root", "x": 10, "rotation": 90},
    {"name": "lower", "parent": "upper", "x": 5}
  ],
  "slots": [
    {"name": "torso", "bone": "root", "attachment": "torso"},
    {"name": "skin", "bone": "root", "attachment": "skinmesh", "blend": "additive"},
    {"name": "hit", "bone": "root", "attachment": "hitbox"},
    {"name": "hand", "bone": "lower", "color": "ff000080"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "torso": {"torso": {"x": 1, "y": 2, "width": 20, "height": 10}},
      "skin": {"skinmesh": {"type": "mesh", "path": "arm", "uvs": [0, 0, 1, 0, 1, 1],
                "triangles": [0, 1, 2], "hull": 3,
                "vertices": [1, 0, 4, 0, 1,  2, 2, 0, 0, 0.5, 0, 2, 0, 0.5,  1, 2, 0, 1, 1]}},
      "hit": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}}
    }},
    {"name": "red", "attachments": {
      "torso": {"torso": {"path": "head", "width": 8, "height": 8}, "alt": {"path": "head"}},
      "skin": {"skinmesh": {"type": "linkedmesh", "parent": "skinmesh", "skin": "default", "path": "head"}}
    }}
  ],
  "events": {"step": {"int": 7, "string": "thud"}, "other": {}},
  "animations": {
    "swing": {
      "bones": {"upper": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}],
                          "translate": [{"time": 0, "x": 0, "y": 0, "curve": "stepped"}, {"time": 1, "x": 8, "y": 4}]}},
      "slots": {"hand": {"rgba": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00000000"}]}},
      "events": [{"time": 0.1, "name": "step"}, {"time": 0.9, "name": "step", "int": 9}]
    },
    "left": {"bones": {"root": {"translate": [{"time": 0, "x": 10}, {"time": 2, "x": 10}]},
                       "lower": {"rotate": [{"time": 0, "value": 30}]}}},
    "pose": {"bones": {"lower": {"rotate": [{"time": 0, "value": 45}]}}},
    "right": {"bones": {"root": {"translate": [{"time": 0, "x": 20}, {"time": 2, "x": 20}]}},
              "drawOrder": [{"time": 0, "offsets": [{"slot": "torso", "offset": 2}]}]}
  }
})";

// Binds the atlas pages of the tests to data-file entries of known sizes (no files are read).
inline void BindTestPages()
{
    static const SkeletonPageBinding pages[] = {{64, 32, 0, nullptr}, {16, 16, 0, nullptr}};
    SkeletonPages_SetBindings(pages, 2);
}

// Atlas and skeleton data read together; released in reverse order.
struct TestSkeletonData {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;

    explicit TestSkeletonData(const char* skeletonText = kTestSkeleton)
    {
        BindTestPages();
        atlas = spAtlas_create(kTestAtlas, static_cast<int>(std::strlen(kTestAtlas)), "", nullptr);
        json = spSkeletonJson_create(atlas);
        data = spSkeletonJson_readSkeletonData(json, skeletonText);
    }
    ~TestSkeletonData()
    {
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        SkeletonPages_SetDestroying(true);
        spAtlas_dispose(atlas);
        SkeletonPages_SetDestroying(false);
        SkeletonPages_SetBindings(nullptr, 0);
    }
    TestSkeletonData(const TestSkeletonData&) = delete;
    TestSkeletonData& operator=(const TestSkeletonData&) = delete;
};

// A skeleton sprite record as the loaders leave it, read from the test atlas and the text.
inline CSkeletonSprite* SkeletonTest_MakeRecord(const char* text)
{
    auto* record = new CSkeletonSprite();
    BindTestPages();
    record->atlas = spAtlas_create(kTestAtlas, static_cast<int>(std::strlen(kTestAtlas)), "", nullptr);
    record->json = spSkeletonJson_create(record->atlas);
    record->skeletonData = spSkeletonJson_readSkeletonData(record->json, text);
    SkeletonPages_SetBindings(nullptr, 0);
    return record;
}
