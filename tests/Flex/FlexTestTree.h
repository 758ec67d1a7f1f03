// FlexTestTree: builds small layout trees for the flex-box tests and frees them afterwards.
#pragma once

#include "Flex/Flex.h"

#include <cmath>
#include <vector>

// Nodes are kept in creation order; the first one is the root.
class FlexTestTree {
public:
    explicit FlexTestTree(float scale = 0.0f)
    {
        config_ = YGConfigNew();
        YGConfigSetPointScaleFactor(config_, scale);
    }
    ~FlexTestTree()
    {
        for (YGNodeRef node : nodes_) {
            YGNodeFree(node);
        }
        YGConfigFree(config_);
    }
    FlexTestTree(const FlexTestTree&) = delete;
    FlexTestTree& operator=(const FlexTestTree&) = delete;

    // A node appended to parent (none: a root), with a width and height where they are not NaN.
    YGNodeRef Node(YGNodeRef parent = nullptr, float width = NAN, float height = NAN)
    {
        YGNodeRef node = YGNodeNewWithConfig(config_);
        if (!std::isnan(width)) {
            YGNodeStyleSetWidth(node, width);
        }
        if (!std::isnan(height)) {
            YGNodeStyleSetHeight(node, height);
        }
        if (parent != nullptr) {
            YGNodeInsertChild(parent, node, YGNodeGetChildCount(parent));
        }
        nodes_.push_back(node);
        return node;
    }
    YGNodeRef Root() const { return nodes_.front(); }
    const std::vector<YGNodeRef>& Nodes() const { return nodes_; }
    YGConfigRef Config() const { return config_; }

private:
    YGConfigRef config_;
    std::vector<YGNodeRef> nodes_;
};
