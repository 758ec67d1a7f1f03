// TDDebugWindowBase: one overlay window: its name, flag and visibility, kept in step with the overlay's flags and collapsed words, and the slots the overlay calls each frame it draws.
#pragma once

#include <cstdint>
#include <string>

class TDDebugWindowBase {
public:
    TDDebugWindowBase(const char* name, uint32_t flag);
    virtual ~TDDebugWindowBase() = default;
    TDDebugWindowBase(const TDDebugWindowBase&) = delete;
    TDDebugWindowBase& operator=(const TDDebugWindowBase&) = delete;

    // Slot 0: a window with a flag is visible while the flags word holds its bit.
    virtual void SyncFromFlags();
    // Slot 1: the next window's collapsed state from the collapsed word, its background alpha from the overlay's.
    virtual void BeforeDraw();
    // Slot 2: the window's content.
    virtual void Draw() = 0;
    // Slot 3.
    virtual void AfterDraw();
    // Slot 4, inside the window just before it ends: its collapsed state into the collapsed word.
    virtual void RecordCollapsed();
    // Slot 5: a window with a flag writes its visibility back into the flags word.
    virtual void SyncToFlags();

    TDDebugWindowBase* next = nullptr;
    std::string name;
    bool visible = false;
    uint32_t flag;
};
