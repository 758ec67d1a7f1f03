// CSkeletonSprite: the skeleton data a skeleton sprite owns (atlas and skeleton); filled by the skeleton loader.
#pragma once

// The skeleton loader gives this record its atlas, skeleton data and animations. Until then a
// record holds nothing: skeleton instances made from it pose nothing and have no collision shape.
class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    virtual ~CSkeletonSprite() = default;
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
};
