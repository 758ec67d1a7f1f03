// DebugViewDraw: each control kind's drawing and settings rows, the section's column layout with its Copy and Paste buttons, and the view's window.
#include "Files/Debug/Overlay/DebugViewDraw.h"

#include <imgui.h>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Script.h"
#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/DebugViewControls.h"
#include "Files/Debug/Overlay/ImGuiAdapter.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/IO/Win32/Clipboard.h"
#include "Files/Run/RunAsync.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The section header's buttons: their size and their distance from the content's right edge.
const ImVec2 kHeaderButton(60.0f, 20.0f);
// Copy starts 122 from the right edge and is 60 wide, so it ends at 62 and leaves a gap of 2
// before Paste, which fills the last 60. A change of the button width needs both distances
// changed.
constexpr float kCopyFromRight = 122.0f;
constexpr float kPasteFromRight = 60.0f;
// Drop-downs open four items high.
constexpr int kDropDownItems = 4;
// View titles show at most this many characters of the name.
constexpr int kTitleNameLength = 200;
constexpr const char* kUnreadable = "Unable to evaluate";
// Room for "##" and a pointer's text.
constexpr size_t kHiddenLabelBytes = 32;

// The control's own value, read once for a frame.
class ScopedValue {
public:
    // The value is declared before the flag and so is initialised first; DbgRef_GetValue, called
    // while the flag is initialised, then writes into a ready value. Swapping the two members
    // would reset the value after it was read.
    explicit ScopedValue(const DbgRef* ref) : readable(DbgRef_GetValue(ref, &value)) {}
    ~ScopedValue() { RValue_Free(&value); }
    // A copy would free the same value a second time.
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    RValue value = RValue_MakeUndefined();
    bool readable;
};

// "##" and the control's address: widgets of equal labels never share an id.
struct HiddenLabel {
    // Used as a temporary in a call, the label lives until the call's full expression ends, which
    // covers the widget that reads its text.
    explicit HiddenLabel(const void* owner) { std::snprintf(text, sizeof text, "##%p", owner); }
    char text[kHiddenLabelBytes];
};

// Takes over the value and frees it after storing, so pass a freshly made one. A value owned
// elsewhere, such as an array element, must go to DbgRef_SetValue directly.
void Write(const DbgRef* ref, RValue value)
{
    DbgRef_SetValue(ref, &value);
    RValue_Free(&value);
}

// The label column, then the widget column (disabled when the value cannot be read).
void BeginWidget(const DBGControl& control, bool enabled)
{
    // Each call needs one EndWidget. Between them they advance two columns, so in the two-column
    // layout the next control starts again at the label column.
    ImGui::TextUnformatted(control.label.c_str());
    ImGui::NextColumn();
    ImGui::BeginDisabled(!enabled);
}

void EndWidget()
{
    ImGui::EndDisabled();
    ImGui::NextColumn();
}

// The answer is a copy, so callers may use its c_str() within the same expression.
std::string TextOf(const ScopedValue& value)
{
    return value.readable ? DbgText_OfValue(value.value) : kUnreadable;
}

void DrawButton(DBGControl& control)
{
    // The reference holds the callback itself, not a state, so there is no label column and
    // nothing to write back. The value must be both readable and callable before the button is
    // enabled or the callback queued.
    const ScopedValue callback(control.ref);
    const bool callable = callback.readable && VM_IsCallable(&callback.value);
    ImGui::BeginDisabled(!callable);
    const ImVec2 size(static_cast<float>(control.width), static_cast<float>(control.height));
    if (ImGui::Button(control.label.c_str(), size) && callable) {
        Async_QueueCallback(&callback.value, nullptr);
    }
    ImGui::EndDisabled();
}

void DrawCheckBox(DBGControl& control)
{
    const ScopedValue current(control.ref);
    // An unreadable value shows as unchecked, and the disabled widget cannot write it back.
    bool state = current.readable && RValue_ToBool(&current.value);
    BeginWidget(control, current.readable);
    if (ImGui::Checkbox(HiddenLabel(&control).text, &state)) {
        Write(control.ref, RValue_MakeBool(state));
    }
    EndWidget();
}

void DrawColour(DBGControl& control)
{
    const ScopedValue current(control.ref);
    // The whole 32-bit colour is kept, not just the three channels, because DbgColour_Compose
    // takes the alpha byte from it when an edit is written. An unreadable value shows as white.
    const uint32_t colour = current.readable ? DbgColour_FromValue(current.value) : 0xFFFFFFFFu;
    float rgb[3];
    for (int channel = 0; channel < 3; ++channel) {
        // The lowest byte is red, matching the order in DbgColour_Compose: 0x000000FF unpacks to
        // 1, 0, 0.
        rgb[channel] = static_cast<float>((colour >> (8 * channel)) & 0xFF) / 255.0f;
    }
    BeginWidget(control, current.readable);
    if (ImGui::ColorEdit3(HiddenLabel(&control).text, rgb)) {
        Write(control.ref, RValue_MakeInt64(DbgColour_Compose(rgb, colour)));
    }
    EndWidget();
}

void DrawDropDown(DBGControl& control)
{
    const ScopedValue current(control.ref);
    int selected = current.readable ? DbgDropDown_Selected(control, current.value) : 0;
    // The pointers refer to the control's own strings, so itemNames must not change before the
    // combo box has been drawn.
    std::vector<const char*> names;
    names.reserve(control.itemNames.size());
    for (const std::string& name : control.itemNames) {
        names.push_back(name.c_str());
    }
    BeginWidget(control, current.readable);
    if (ImGui::Combo(HiddenLabel(&control).text, &selected, names.data(), static_cast<int>(names.size()),
                     kDropDownItems)) {
        // Names and values are separate lists and may differ in length, so the choice is checked
        // against the list it is read from. A name without a value writes nothing, and the next
        // frame again shows the item that matches the stored value.
        const bool arrayForm = control.itemValues.Kind() == KIND_ARRAY && control.itemValues.arr != nullptr;
        if (arrayForm && selected < RefArray_Length(control.itemValues.arr)) {
            // The element still belongs to the array, so it is stored without Write, which would
            // free it.
            DbgRef_SetValue(control.ref, RefArray_ElementAt(control.itemValues.arr, selected));
        } else if (!arrayForm && static_cast<size_t>(selected) < control.itemNumbers.size()) {
            Write(control.ref, RValue_MakeReal(static_cast<double>(control.itemNumbers[static_cast<size_t>(selected)])));
        }
    }
    EndWidget();
}

void DrawSameLine(DBGControl&)
{
    // Draws nothing itself: it places the next control's first item beside the last item drawn, so
    // its position in the section's list matters.
    ImGui::SameLine();
}

// Both sliders: stepped over the step numbers (the value shown in the given format), or continuous.
void DrawSlider(DBGControl& control)
{
    const bool whole = control.kind == DbgControlKind::SliderInt;
    const ScopedValue current(control.ref);
    // For whole sliders the value is reduced to 32 bits before anything is drawn, so the text, the
    // step position and the edit start from the same number.
    const double value = !current.readable ? 0.0
                         : whole           ? static_cast<double>(DbgValue_ToInt32(current.value))
                                           : RValue_ToReal(&current.value);
    const DbgSliderRange range = DbgSlider_Range(control.minimum, control.maximum, control.step, whole);
    const HiddenLabel id(&control);
    BeginWidget(control, current.readable);
    if (range.stepped) {
        // The slider counts step numbers, but the user should see the value. The finished number
        // is therefore passed as the slider's format; it holds no percent sign, so it is shown as
        // it is.
        char shown[64];
        if (whole) {
            std::snprintf(shown, sizeof shown, "%d", static_cast<int>(value));
        } else {
            std::snprintf(shown, sizeof shown, "%.3f", value);
        }
        int position = DbgSlider_StepOf(value, control.minimum, control.step, range.steps);
        if (ImGui::SliderInt(id.text, &position, 0, range.steps, shown)) {
            // Turns the step number back into a value with the same minimum and step that
            // DbgSlider_StepOf used: from a minimum of 10 in steps of 5, position 3 gives 25. A
            // whole slider drops the fraction, so 1.5 is written as 1.
            const double chosen = position * control.step + control.minimum;
            Write(control.ref, RValue_MakeReal(whole ? static_cast<double>(Support_TruncateSaturated(chosen)) : chosen));
        }
    } else if (whole) {
        // The continuous forms edit a local copy, and the reference is written in the frames where
        // the slider reports a change.
        int edited = static_cast<int>(value);
        if (ImGui::SliderInt(id.text, &edited, static_cast<int>(range.minimum), static_cast<int>(range.maximum), "%d")) {
            Write(control.ref, RValue_MakeReal(edited));
        }
    } else {
        double edited = value;
        // The ends are passed by address, so they must be doubles like the edited value, as the
        // data type tells the library.
        if (ImGui::SliderScalar(id.text, ImGuiDataType_Double, &edited, &range.minimum, &range.maximum, "%.3f")) {
            Write(control.ref, RValue_MakeReal(edited));
        }
    }
    EndWidget();
}

// The page entry a sprite reference and a frame reference show, or null.
const TPageEntry* FrameEntry(const ScopedValue& sprite, const ScopedValue& frame, const CSprite** shown,
                             int32_t* frameIndex)
{
    // Either reference being unreadable gives null. The outputs are set once the sprite is known
    // to have frames and a page table, but the chosen entry can still be null, so callers must
    // test the returned pointer and not the record.
    if (!sprite.readable || !frame.readable) {
        return nullptr;
    }
    const CSprite* record = Sprite_Get(DbgValue_ToInt32(sprite.value));
    if (record == nullptr || record->frameCount <= 0 || record->tpes == nullptr) {
        return nullptr;
    }
    *frameIndex = DbgSprite_FrameOf(DbgValue_ToInt32(frame.value), record->frameCount);
    *shown = record;
    return record->tpes[*frameIndex];
}

// The texture and its texel size for an entry, or null.
const CTexture* EntryTexture(const TPageEntry& entry)
{
    const CTexture* texture = GR_Texture_Get(entry.texture, false, false, false, false);
    // A texture record without a device texture has nothing to draw with and counts as missing.
    return texture != nullptr && texture->deviceTexture != nullptr ? texture : nullptr;
}

ImVec2 Uv(const CTexture& texture, int32_t x, int32_t y)
{
    // Turns a texel position on the page into a texture coordinate: with a texelWidth of 1/256, x
    // 64 becomes 0.25.
    return ImVec2(static_cast<float>(x) * texture.texelWidth, static_cast<float>(y) * texture.texelHeight);
}

void DrawSprite(DBGControl& control)
{
    const ScopedValue sprite(control.ref);
    const ScopedValue frame(control.frameRef);
    const CSprite* record = nullptr;
    int32_t index = 0;
    const TPageEntry* entry = FrameEntry(sprite, frame, &record, &index);
    // The widget is enabled when there is a frame to show, which also covers a bad sprite index
    // and not just unreadable references.
    BeginWidget(control, entry != nullptr);
    float width = 0.0f;
    float height = 0.0f;
    const CTexture* texture = entry != nullptr ? EntryTexture(*entry) : nullptr;
    if (entry != nullptr) {
        // The caption needs just the page entry, so it appears even while the texture is missing.
        // The frame number is the wrapped one and counts from 0.
        ImGui::Text("%s - frame %d/%d", record->name != nullptr ? record->name : "", index, record->frameCount);
    }
    if (texture != nullptr &&
        DbgSprite_DisplaySize(entry->width, entry->height, control.width, control.height, &width, &height)) {
        // The image is drawn shifted by the entry's offset, then the cursor returns to the start
        // and an empty item reserves the offset and the image together. An offset of 4 with a
        // width of 32 reserves 36. Without the return, the offset would count twice in the layout.
        const ImVec2 start = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(start.x + entry->xOffset, start.y + entry->yOffset));
        ImGui::Image(static_cast<ImTextureID>(texture->deviceTexture), ImVec2(width, height),
                     Uv(*texture, entry->x, entry->y), Uv(*texture, entry->x + entry->width, entry->y + entry->height));
        ImGui::SetCursorPos(start);
        ImGui::Dummy(ImVec2(width + entry->xOffset, height + entry->yOffset));
    }
    EndWidget();
}

void DrawSpriteButton(DBGControl& control)
{
    const ScopedValue callback(control.callbackRef);
    const ScopedValue sprite(control.ref);
    const ScopedValue frame(control.frameRef);
    const CSprite* record = nullptr;
    int32_t index = 0;
    const TPageEntry* entry = FrameEntry(sprite, frame, &record, &index);
    const bool callable = callback.readable && VM_IsCallable(&callback.value);
    // Leaves the label column empty and opens the disabled block itself instead of calling
    // BeginWidget, so that the button also depends on the callback. EndWidget closes both as
    // usual.
    ImGui::NextColumn();
    ImGui::BeginDisabled(!callable || entry == nullptr);
    const CTexture* texture = entry != nullptr ? EntryTexture(*entry) : nullptr;
    float width = 0.0f;
    float height = 0.0f;
    if (texture != nullptr &&
        DbgSprite_DisplaySize(entry->width, entry->height, control.width, control.height, &width, &height)) {
        // The sub-rectangle selects the texels, while the displayed size comes from the control
        // and the whole entry. A 16 by 16 part of a 32 by 32 entry therefore fills 32 by 32 when
        // the control gives no size.
        const DbgRect sub = DbgSprite_SubRect(entry->width, entry->height, control.subX, control.subY, control.subWidth,
                                              control.subHeight);
        char id[kHiddenLabelBytes];
        std::snprintf(id, sizeof id, "#%p", static_cast<void*>(&control));
        // The sub-rectangle is relative to the entry, so the entry's position on the page is added
        // before the texture coordinates are made.
        const int32_t left = entry->x + sub.x;
        const int32_t top = entry->y + sub.y;
        if (ImGuiAdapter_ImageButton(id, static_cast<ImTextureID>(texture->deviceTexture), ImVec2(width, height),
                                     Uv(*texture, left, top), Uv(*texture, left + sub.width, top + sub.height),
                                     ImGui::ColorConvertU32ToFloat4(control.background),
                                     ImGui::ColorConvertU32ToFloat4(control.tint)) &&
            callable) {
            // Runs through the queue as in DrawButton, so the callback is not called from within
            // the drawing.
            Async_QueueCallback(&callback.value, nullptr);
        }
    }
    EndWidget();
}

void DrawText(DBGControl& control)
{
    // Without a reference the label is the text; with one, the value's text replaces it and the
    // label is not shown. No column is advanced here.
    if (control.ref == nullptr) {
        ImGui::TextUnformatted(control.label.c_str());
        return;
    }
    const ScopedValue current(control.ref);
    ImGui::TextUnformatted(TextOf(current).c_str());
}

void DrawTextInput(DBGControl& control)
{
    const ScopedValue current(control.ref);
    char buffer[DBG_TEXT_INPUT_BYTES];
    // The buffer is filled from the value each frame, so changes made elsewhere show up; while the
    // field is being edited the library works on its own copy. The string made here lives until
    // the call ends, which is long enough for the copy. At most 1023 bytes are shown.
    DbgText_Fill(buffer, sizeof buffer, current.readable ? DbgText_OfValue(current.value).c_str() : "");
    BeginWidget(control, current.readable);
    if (ImGui::InputText(HiddenLabel(&control).text, buffer, sizeof buffer)) {
        // Each reported edit is parsed and stored at once, so half-typed numbers are written too.
        Write(control.ref, DbgTextInput_Parse(control.valueType, buffer));
    }
    EndWidget();
}

void DrawTextSeparator(DBGControl& control)
{
    // As in DrawText, the label is used when there is no reference; the alignment applies to both
    // forms.
    if (control.ref == nullptr) {
        ImGuiAdapter_SeparatorText(control.label.c_str(), control.alignment);
        return;
    }
    const ScopedValue current(control.ref);
    ImGuiAdapter_SeparatorText(TextOf(current).c_str(), control.alignment);
}

void DrawWatch(DBGControl& control)
{
    const ScopedValue current(control.ref);
    BeginWidget(control, current.readable);
    // Shows the value and offers no way to change it, so its table row has no save or load.
    ImGui::TextUnformatted(TextOf(current).c_str());
    EndWidget();
}

// Settings of the controls bound to one reference, and of the sprite kinds (sprite and frame).
void SaveValue(const DBGControl& control, json_object* settings)
{
    DbgSetting_Save(control.ref, settings);
}
void LoadValue(const DBGControl& control, const char* key, json_object* value)
{
    DbgSetting_Load(control.ref, key, value);
}
// The sprite and the frame are stored as two members under their own reference names. The button's
// callback is not saved.
void SaveSprite(const DBGControl& control, json_object* settings)
{
    DbgSetting_Save(control.ref, settings);
    DbgSetting_Save(control.frameRef, settings);
}
void LoadSprite(const DBGControl& control, const char* key, json_object* value)
{
    // The key is offered to both references, and each one compares it with its own name. If both
    // have the same name, both are written.
    DbgSetting_Load(control.ref, key, value);
    DbgSetting_Load(control.frameRef, key, value);
}

// Indexed by the kind's number, so the rows must stand in the order of the enumeration. A new kind
// needs its row at the matching place; null save and load functions leave it out of Copy and
// Paste.
constexpr DbgControlClass kClasses[] = {
    {DbgControlKind::Button, &DrawButton, nullptr, nullptr},
    {DbgControlKind::CheckBox, &DrawCheckBox, &SaveValue, &LoadValue},
    {DbgControlKind::Colour, &DrawColour, &SaveValue, &LoadValue},
    {DbgControlKind::DropDown, &DrawDropDown, &SaveValue, &LoadValue},
    {DbgControlKind::SameLine, &DrawSameLine, nullptr, nullptr},
    {DbgControlKind::Slider, &DrawSlider, &SaveValue, &LoadValue},
    {DbgControlKind::SliderInt, &DrawSlider, &SaveValue, &LoadValue},
    {DbgControlKind::Sprite, &DrawSprite, &SaveSprite, &LoadSprite},
    {DbgControlKind::SpriteButton, &DrawSpriteButton, &SaveSprite, &LoadSprite},
    {DbgControlKind::Text, &DrawText, nullptr, nullptr},
    {DbgControlKind::TextInput, &DrawTextInput, &SaveValue, &LoadValue},
    {DbgControlKind::TextSeparator, &DrawTextSeparator, nullptr, nullptr},
    {DbgControlKind::Watch, &DrawWatch, nullptr, nullptr},
};

// This checks the number of rows, with Watch as the last kind. Their order is checked in
// DbgControl_ClassOf, when a row is looked up.
static_assert(std::size(kClasses) == static_cast<size_t>(DbgControlKind::Watch) + 1, "one row per kind, in kind order");

void CopySection(const DBGSection& section)
{
    Clipboard_SetText(DbgSection_SettingsText(section).c_str());
}

void PasteSection(const DBGSection& section)
{
    std::string text;
    // A clipboard without text is ignored, and so is the answer for a text that is no JSON object,
    // since nothing was changed then.
    if (Clipboard_GetText(text)) {
        DbgSection_ApplySettingsText(section, text.c_str());
    }
}

void DrawControls(DBGSection& section)
{
    // Starts in step with the single column set on the next line. The layout is switched just
    // where a control's setting differs from the one before, so neighbouring two-column controls
    // share one set of columns and stay aligned.
    bool fullRow = true;
    ImGui::Columns(1);
    for (const auto& control : section.controls) {
        if (control->fullRow != fullRow) {
            fullRow = control->fullRow;
            ImGui::Columns(fullRow ? 1 : 2, nullptr, true);
        }
        // Separates the ids of controls whose label is also their widget's id, such as two buttons
        // with the same text.
        ImGui::PushID(static_cast<int>(control->id));
        DbgControl_ClassOf(control->kind).draw(*control);
        ImGui::PopID();
    }
    // Ends a two-column layout left open by the last control, so that what follows the section is
    // not drawn inside it.
    ImGui::Columns(1);
}

}  // namespace

const DbgControlClass& DbgControl_ClassOf(DbgControlKind kind)
{
    const auto row = static_cast<size_t>(kind);
    // Catches a kind outside the table as well as a row out of order, which the count check above
    // cannot see.
    SUPPORT_ASSERT(row < std::size(kClasses) && kClasses[row].kind == kind);
    return kClasses[row];
}

void DebugView_DrawSection(DBGSection& section)
{
    // Overlap must be allowed because the two buttons lie on top of the header; otherwise the
    // header would take their clicks. section.open just gives the state at first appearance, after
    // which the library keeps its own.
    const ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_AllowItemOverlap |
                                     (section.open ? ImGuiTreeNodeFlags_DefaultOpen : ImGuiTreeNodeFlags_None);
    const bool open = ImGui::CollapsingHeader(section.name.c_str(), flags);
    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SameLine(right - kCopyFromRight);
    // Both buttons are drawn whether or not the section is open. Their ids are the same in each
    // section and are told apart by the section pointer that DebugView_DrawView pushes.
    if (ImGui::Button("Copy##foo", kHeaderButton)) {
        CopySection(section);
    }
    ImGui::SameLine(right - kPasteFromRight);
    if (ImGui::Button("Paste##foo", kHeaderButton)) {
        // Pasting happens before the controls are drawn, so they read their references after the
        // settings were applied.
        PasteSection(section);
    }
    if (open) {
        DrawControls(section);
    }
}

void DebugView_DrawView(DBGView& view)
{
    if (!view.visible) {
        return;
    }
    // Both coordinates at -1 mean that no position was given, and the library chooses one. A
    // single -1 is used as a real coordinate. Position and size apply once, so the user can move
    // and resize the window afterwards.
    if (view.x != -1 || view.y != -1) {
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(view.x), static_cast<float>(view.y)), ImGuiCond_Once);
    }
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(view.width), static_cast<float>(view.height)), ImGuiCond_Once);
    // The stored state is imposed on each frame. This works together with reading it back after
    // Begin: a click on the collapse arrow is handled inside Begin and would be undone next frame
    // if it were not stored.
    ImGui::SetNextWindowCollapsed(view.collapsed, ImGuiCond_Always);
    char title[kTitleNameLength + kHiddenLabelBytes + 1];
    // The view's address makes windows of equal names distinct and is hidden behind "##". The
    // visible name is part of the id as well, so a renamed view counts as a new window. The name
    // is cut first, which leaves room for the address.
    std::snprintf(title, sizeof title, "%.*s##%p", kTitleNameLength, view.name.c_str(), static_cast<void*>(&view));
    // Passing the visible flag gives the window a close button that clears it; from the next frame
    // on, the view returns early. Begin is false for a collapsed window, whose sections are then
    // skipped.
    if (ImGui::Begin(title, &view.visible)) {
        ImGui::BeginChild("##Sections");
        for (const auto& section : view.sections) {
            ImGui::PushID(section.get());
            DebugView_DrawSection(*section);
            ImGui::PopID();
        }
        // The library needs this call whatever BeginChild returned.
        ImGui::EndChild();
    }
    // Must stand between Begin and End, since it asks about the current window. End is required
    // even when Begin returned false.
    view.collapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
}
