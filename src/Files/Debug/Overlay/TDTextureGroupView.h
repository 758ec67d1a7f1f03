// TDTextureGroupView: the "Texture Groups" window: the texture-loading switches, the default sprite, and each loadable group with its status, prefetch choice and load or unload button.
#pragma once

#include "Files/Debug/Overlay/TDDebugWindowBase.h"

#include <cstdint>
#include <vector>

class TDTextureGroupView : public TDDebugWindowBase {
public:
    TDTextureGroupView();
    void Draw() override;

    // The groups the table listed when the window last drew (tests).
    const std::vector<int32_t>& Listed() const { return m_listed; }

private:
    void DrawGroups();

    // One prefetch choice per texture group (new groups start with it on).
    std::vector<bool> m_prefetch;
    std::vector<int32_t> m_listed;
};
