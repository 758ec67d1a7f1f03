// CurrentSkeletonScope: sets g_CurrentSkeletonInstance for one scope and restores it after.
#pragma once

#include "Files/AssetModel/Sprite/SkeletonInstanceService.h"

// Nested scopes unwind correctly because each keeps the pointer it found: with A set outside and B
// inside, leaving B puts A back, on an early return too.
class CurrentSkeletonScope {
public:
    explicit CurrentSkeletonScope(CInstance* instance) : m_saved(g_CurrentSkeletonInstance)
    {
        g_CurrentSkeletonInstance = instance;
    }
    ~CurrentSkeletonScope() { g_CurrentSkeletonInstance = m_saved; }
    CurrentSkeletonScope(const CurrentSkeletonScope&) = delete;
    CurrentSkeletonScope& operator=(const CurrentSkeletonScope&) = delete;

private:
    CInstance* m_saved;
};
