// FlexPanelArgs: node handles read from arguments, the length and layout result structs with their key ids.
#include "UILayers/FlexPanelArgs.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Script.h"
#include "UILayers/FlexPanelMeasure.h"
#include "UILayers/FlexPanelNodes.h"

namespace {

// The result structs' keys, in the order their ids are kept.
enum Key {
    // The values index both kKeyNames and the id table, so a new key needs its name at the same
    // position there. The four padding keys and the four margin keys must each stay consecutive,
    // because FlexPanel_WriteLayoutStruct reaches them by adding an offset.
    KEY_VALUE, KEY_UNIT, KEY_LEFT, KEY_TOP, KEY_WIDTH, KEY_HEIGHT, KEY_BOTTOM, KEY_RIGHT, KEY_HAD_OVERFLOW,
    KEY_DIRECTION, KEY_PADDING_LEFT, KEY_PADDING_RIGHT, KEY_PADDING_TOP, KEY_PADDING_BOTTOM, KEY_MARGIN_LEFT,
    KEY_MARGIN_RIGHT, KEY_MARGIN_TOP, KEY_MARGIN_BOTTOM, KEY_COUNT
};

constexpr const char* kKeyNames[KEY_COUNT] = {
    "value", "unit", "left", "top", "width", "height", "bottom", "right", "hadOverflow", "direction",
    "paddingLeft", "paddingRight", "paddingTop", "paddingBottom", "marginLeft", "marginRight", "marginTop",
    "marginBottom"};

// Construction only stores the table's address and count; no variable name is looked up until the
// first key is asked for.
FlexKeyIds g_Keys(kKeyNames, KEY_COUNT);

int32_t KeyId(Key key)
{
    return g_Keys[key];
}

}  // namespace

FlexKeyIds::~FlexKeyIds()
{
    delete[] m_ids;
}

// Checks the whole table on each call by comparing the name now behind every id with the expected
// one, so a renumbering is noticed without any notification. The first mismatch ends the loop and
// all ids are looked up again. The key is not range-checked and must be below m_count.
int32_t FlexKeyIds::operator[](int32_t key)
{
    bool current = m_ids != nullptr;
    for (int32_t k = 0; current && k < m_count; ++k) {
        current = std::strcmp(Code_Variable_GetName(nullptr, m_ids[k]), m_names[k]) == 0;
    }
    if (!current) {
        delete[] m_ids;
        m_ids = new int32_t[static_cast<size_t>(m_count)];
        for (int32_t k = 0; k < m_count; ++k) {
            m_ids[k] = Code_Variable_FindOrAdd(nullptr, m_names[k]);
        }
    }
    return m_ids[key];
}

YGNodeRef FlexPanel_NodeArg(RValue* args, int index, int reportedIndex)
{
    // index selects the argument that is read, while reportedIndex appears only in the error text
    // below, so the two may differ.
    const int32_t slot = KVGetRef(args, index, FLEXPANEL_REF_TAG, FlexPanel_GetNodeCount(), FlexPanel_GetNodeTable(),
                                  false, false);
    YGNodeRef node = FlexPanel_GetNodeByIndex(slot);
    if (node == nullptr) {
        VM_Error("invalid flexpanel node at argument %d", reportedIndex);
    }
    return node;
}

YGNodeRef FlexPanel_MutableNodeArg(RValue* args, int index, int reportedIndex)
{
    // This test comes before the argument is read, so during a measure function even an invalid
    // handle gets this error and not the one about the argument.
    if (FlexPanel_InMeasure()) {
        VM_Error("%s() cannot change flexpanel nodes while a measure function runs", RFunction_GetName());
        return nullptr;
    }
    return FlexPanel_NodeArg(args, index, reportedIndex);
}

void FlexPanel_SetLengthStruct(RValue* out, YGValue value)
{
    KVObjectBase* object = Struct_Create(out);
    // Only point and percent lengths carry a meaningful number. For the other units the struct
    // holds NaN, and the unit field tells them apart.
    const bool hasNumber = value.unit == YGUnitPoint || value.unit == YGUnitPercent;
    object->AddRealById(KeyId(KEY_VALUE), hasNumber ? value.value : NAN);
    object->AddRealById(KeyId(KEY_UNIT), static_cast<double>(value.unit));
}

void FlexPanel_WriteLayoutStruct(RValue* out, YGNodeConstRef node, float dx, float dy)
{
    KVObjectBase* object = Struct_Create(out);
    object->AddRealById(KeyId(KEY_LEFT), YGNodeLayoutGetLeft(node) + dx);
    object->AddRealById(KeyId(KEY_TOP), YGNodeLayoutGetTop(node) + dy);
    object->AddRealById(KeyId(KEY_WIDTH), YGNodeLayoutGetWidth(node));
    object->AddRealById(KeyId(KEY_HEIGHT), YGNodeLayoutGetHeight(node));
    object->AddRealById(KeyId(KEY_BOTTOM), YGNodeLayoutGetBottom(node) + dy);
    object->AddRealById(KeyId(KEY_RIGHT), YGNodeLayoutGetRight(node) + dx);
    object->AddBoolById(KeyId(KEY_HAD_OVERFLOW), YGNodeLayoutGetHadOverflow(node));
    object->AddRealById(KeyId(KEY_DIRECTION), static_cast<double>(YGNodeLayoutGetDirection(node)));
    // The order must match that of the padding and margin keys: with i = 2, KEY_PADDING_LEFT + 2
    // is KEY_PADDING_TOP and edges[2] is YGEdgeTop. Reordering one side alone would store values
    // under the wrong names.
    const YGEdge edges[] = {YGEdgeLeft, YGEdgeRight, YGEdgeTop, YGEdgeBottom};
    for (int i = 0; i < 4; ++i) {
        object->AddRealById(KeyId(static_cast<Key>(KEY_PADDING_LEFT + i)), YGNodeLayoutGetPadding(node, edges[i]));
    }
    for (int i = 0; i < 4; ++i) {
        object->AddRealById(KeyId(static_cast<Key>(KEY_MARGIN_LEFT + i)), YGNodeLayoutGetMargin(node, edges[i]));
    }
}
