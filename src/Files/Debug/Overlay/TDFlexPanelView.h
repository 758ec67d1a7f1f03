// TDFlexPanelView: the "FlexPanel" window: a flex-panel tree written as JSON on the left, laid out and drawn as coloured boxes on the right.
#pragma once

#include "Files/Debug/Overlay/TDDebugWindowBase.h"
#include "Flex/Flex.h"

#include <cstdint>
#include <memory>
#include <string>

// The text buffer's size, and the tree it starts with.
constexpr int64_t FLEX_PANEL_TEXT_CAPACITY = 16384;
extern const char kFlexPanelDefaultText[];

class TDFlexPanelView : public TDDebugWindowBase {
public:
    TDFlexPanelView();
    void Draw() override;

    // The text (the window edits it in place) and the state it produced.
    char* Text() { return m_text.get(); }
    void MarkDirty() { m_dirty = true; }
    YGNodeRef Root() const { return m_root; }
    // The parser's or the flex code's message of the last apply; empty when it succeeded.
    const std::string& Message() const { return m_message; }

private:
    // The text as JSON made into the tree: a parse error keeps the last good tree.
    void Apply();
    void DrawTree();

    std::unique_ptr<char[]> m_text;
    int64_t m_capacity = FLEX_PANEL_TEXT_CAPACITY;
    YGNodeRef m_root = nullptr;
    std::string m_message;
    bool m_dirty = true;
};
