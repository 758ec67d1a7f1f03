// FlexStyle: the style record of a node, as the style setters leave it (unset values keep the defaults).
#pragma once

#include "Flex/Flex.h"

#include <cmath>
#include <cstdint>

// Style edges per property (YGEdge's range) and gap gutters.
constexpr int kFlexEdgeCount = 9;
constexpr int kFlexGutterCount = 3;

constexpr YGValue kFlexUndefined = {NAN, YGUnitUndefined};
constexpr YGValue kFlexAuto = {NAN, YGUnitAuto};

struct FlexStyle {
    YGDirection direction = YGDirectionInherit;
    YGFlexDirection flexDirection = YGFlexDirectionColumn;
    YGJustify justifyContent = YGJustifyFlexStart;
    YGAlign alignContent = YGAlignFlexStart;
    YGAlign alignItems = YGAlignStretch;
    YGAlign alignSelf = YGAlignAuto;
    YGPositionType positionType = YGPositionTypeRelative;
    YGWrap flexWrap = YGWrapNoWrap;
    YGDisplay display = YGDisplayFlex;
    // NaN: not set (flex grow and shrink then come from flex).
    float flex = NAN;
    float flexGrow = NAN;
    float flexShrink = NAN;
    YGValue flexBasis = kFlexAuto;
    YGValue margin[kFlexEdgeCount] = {kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined,
                                      kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined};
    YGValue position[kFlexEdgeCount] = {kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined,
                                        kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined};
    YGValue padding[kFlexEdgeCount] = {kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined,
                                       kFlexUndefined, kFlexUndefined, kFlexUndefined, kFlexUndefined};
    float border[kFlexEdgeCount] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    float gap[kFlexGutterCount] = {NAN, NAN, NAN};
    // Index 0 width, 1 height.
    YGValue dimension[2] = {kFlexAuto, kFlexAuto};
    YGValue minDimension[2] = {kFlexUndefined, kFlexUndefined};
    YGValue maxDimension[2] = {kFlexUndefined, kFlexUndefined};
    float aspectRatio = NAN;
    // Bit per edge that is set, per edge property: the layout skips the unset ones without looking.
    uint16_t marginEdges = 0;
    uint16_t positionEdges = 0;
    uint16_t paddingEdges = 0;
    uint16_t borderEdges = 0;
};

