// Debug views: the view list with its current view, placement of new sections and controls, and finding, deleting and choosing them.
#include "Files/Debug/DebugViews.h"

#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugOverlay.h"

#include <algorithm>

namespace {

// The view and section made for controls created before any dbg_view or dbg_section.
constexpr char kDefaultName[] = "Default";
constexpr int32_t kDefaultViewWidth = 500;
constexpr int32_t kDefaultViewHeight = 400;
// Text-separator alignments 0, 1 and 2 as horizontal fractions.
constexpr float kAlignments[] = {0.0f, 0.5f, 1.0f};

// The list owns the views, and each view stays at its address while others come and go, so raw
// pointers to them hold until that view is deleted. The current pointer is null exactly when the
// list is empty: creating a view sets it, and deleting the current one moves it to a neighbour.
struct ViewList {
    std::list<std::unique_ptr<DBGView>> views;
    DBGView* current = nullptr;
    // Fonts added and not yet collected by DebugView_TakeFontGlyphs.
    std::vector<DebugFontGlyphs> glyphs;
};

ViewList g_Views;

DBGView* NewView(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto view = std::make_unique<DBGView>();
    view->name = name != nullptr ? name : "";
    view->visible = visible;
    view->x = x;
    view->y = y;
    view->width = width;
    view->height = height;
    // Taken before the move below, which leaves the unique pointer empty.
    DBGView* made = view.get();
    g_Views.views.push_back(std::move(view));
    g_Views.current = made;
    g_DebugOverlayState.flags |= DEBUG_OVERLAY_VIEWS_SHOWN;
    return made;
}

// Makes the default view on demand, so callers get a view even before a script has created one, or
// after the last was deleted.
DBGView* CurrentView()
{
    if (g_Views.current == nullptr) {
        NewView(kDefaultName, true, -1, -1, kDefaultViewWidth, kDefaultViewHeight);
    }
    return g_Views.current;
}

// Puts the section right behind the view's current one and makes it current, so sections made in a
// row keep their order. With A and B present and A current, adding C and then D gives A, C, D, B.
DBGSection* InsertSection(DBGView* view, const char* name, bool open)
{
    auto section = std::make_unique<DBGSection>();
    section->name = name != nullptr ? name : "";
    section->open = open;
    section->view = view;
    DBGSection* made = section.get();
    // With no current section nothing matches and the search gives the end, where the new section
    // is then appended.
    auto at = std::find_if(view->sections.begin(), view->sections.end(),
                           [&](const auto& s) { return s.get() == view->current; });
    // Stepping past the end iterator is undefined, so the end is used as it is.
    view->sections.insert(at == view->sections.end() ? at : std::next(at), std::move(section));
    view->current = made;
    return made;
}

// Where new controls go: the current section of the current view, with either one made under the
// default name when missing.
DBGSection* CurrentSection()
{
    DBGView* view = CurrentView();
    return view->current != nullptr ? view->current : InsertSection(view, kDefaultName, true);
}

// A null label takes the reference's name.
const char* LabelOr(const char* label, const DbgRef* ref)
{
    // The name's characters belong to the reference, so the pointer is good only while that lives.
    // With neither a label nor a reference the result stays null.
    return label != nullptr || ref == nullptr ? label : ref->name.c_str();
}

// Hands the control to the current section, which owns it from then on. The returned pointer is
// only borrowed and ends when the control, its section or its view is deleted.
DBGControl* Place(std::unique_ptr<DBGControl> control)
{
    DBGSection* section = CurrentSection();
    control->section = section;
    DBGControl* made = control.get();
    section->controls.push_back(std::move(control));
    g_DebugOverlayState.flags |= DEBUG_OVERLAY_VIEWS_SHOWN;
    return made;
}

// A control over one reference; null when the handle names none.
DBGControl* Referring(DbgControlKind kind, const char* label, int32_t handle)
{
    DbgRef* ref = DbgRef_Get(handle);
    // Tested before Place, so a bad handle adds no control and does not bring a default view or
    // section into being.
    if (ref == nullptr) {
        return nullptr;
    }
    return Place(std::make_unique<DBGControl>(kind, LabelOr(label, ref), ref));
}

// Walks the sections of all views in order and stops at the first match that answers true; false
// means none did. The callback gets no iterator to its section, so DbgSection_Delete, which needs
// one to erase, walks the views itself.
template <typename Match>
bool ForEachSection(Match match)
{
    for (auto& view : g_Views.views) {
        for (auto& section : view->sections) {
            if (match(*view, section)) {
                return true;
            }
        }
    }
    return false;
}

// Compares addresses and never follows the pointer it is given, so a script may ask about a view
// that is already deleted.
std::list<std::unique_ptr<DBGView>>::iterator FindView(const void* view)
{
    return std::find_if(g_Views.views.begin(), g_Views.views.end(), [&](const auto& v) { return v.get() == view; });
}

}  // namespace

DBGControl* DbgButton_Create(const char* label, int32_t callback, int32_t width, int32_t height)
{
    // For a plain button the callback is the control's main reference, and its name is the label
    // when none is given.
    DBGControl* control = Referring(DbgControlKind::Button, label, callback);
    if (control != nullptr) {
        control->width = width;
        control->height = height;
    }
    return control;
}

DBGControl* DbgCheckBox_Create(const char* label, int32_t ref)
{
    return Referring(DbgControlKind::CheckBox, label, ref);
}

DBGControl* DbgColour_Create(const char* label, int32_t ref)
{
    return Referring(DbgControlKind::Colour, label, ref);
}

DBGControl* DbgDropDown_Create(const char* label, int32_t ref, const char* items)
{
    DBGControl* control = Referring(DbgControlKind::DropDown, label, ref);
    if (control != nullptr) {
        // This way of making the list fills itemNames and itemNumbers;
        // DbgDropDown_CreateFromArrays fills itemNames and itemValues instead.
        DbgDropDown_ParseItems(items, control->itemNames, control->itemNumbers);
    }
    return control;
}

DBGControl* DbgDropDown_CreateFromArrays(const char* label, int32_t ref, int32_t count, const char* const* names,
                                         const RValue* values)
{
    DBGControl* control = Referring(DbgControlKind::DropDown, label, ref);
    if (control == nullptr) {
        return nullptr;
    }
    RefArray* array = Script_ReturnNewArray(control->itemValues, count);
    if (array != nullptr) {
        control->itemRoot = RefArray_HolderObject(array);
        // Rooted before the values are pushed, so the collector already keeps the array while it
        // fills. The control remembers the rooted object in itemRoot.
        GC_AddRoot(control->itemRoot);
    }
    for (int32_t k = 0; k < count; ++k) {
        // A null name still takes a place, so that name k and value k stay together.
        control->itemNames.emplace_back(names[k] != nullptr ? names[k] : "");
        Script_ArrayPush(control->itemValues, values[k]);
    }
    return control;
}

DBGControl* DbgSameLine_Create()
{
    // Has no label and no reference: it counts only by its place among the section's controls.
    return Place(std::make_unique<DBGControl>(DbgControlKind::SameLine, nullptr, nullptr));
}

DBGControl* DbgSlider_Create(const char* label, int32_t ref, double minimum, double maximum, double step)
{
    DBGControl* control = Referring(DbgControlKind::Slider, label, ref);
    if (control != nullptr) {
        control->minimum = minimum;
        control->maximum = maximum;
        control->step = step;
    }
    return control;
}

DBGControl* DbgSliderInt_Create(const char* label, int32_t ref, int32_t minimum, int32_t maximum, int32_t step)
{
    DBGControl* control = Referring(DbgControlKind::SliderInt, label, ref);
    if (control != nullptr) {
        // The same fields DbgSlider_Create fills; the kind tells whole-number sliders from the
        // others.
        control->minimum = minimum;
        control->maximum = maximum;
        control->step = step;
    }
    return control;
}

DBGControl* DbgSprite_Create(const char* label, int32_t sprite, int32_t frame, int32_t width, int32_t height)
{
    DbgRef* frameRef = DbgRef_Get(frame);
    // Both handles are tested before anything is placed. That is why the result of Referring below
    // is used without a null test, and why a bad frame handle leaves no half-filled control in the
    // section.
    if (frameRef == nullptr || DbgRef_Get(sprite) == nullptr) {
        return nullptr;
    }
    DBGControl* control = Referring(DbgControlKind::Sprite, label, sprite);
    control->frameRef = frameRef;
    control->width = width;
    control->height = height;
    return control;
}

DBGControl* DbgSpriteButton_Create(int32_t callback, int32_t sprite, int32_t frame, int32_t width, int32_t height,
                                   int32_t x, int32_t y, int32_t subWidth, int32_t subHeight, uint32_t background,
                                   uint32_t tint)
{
    DbgRef* callbackRef = DbgRef_Get(callback);
    DbgRef* frameRef = DbgRef_Get(frame);
    // All three handles must name references before the control is placed; one bad handle gives
    // null and leaves the views unchanged.
    if (callbackRef == nullptr || frameRef == nullptr || DbgRef_Get(sprite) == nullptr) {
        return nullptr;
    }
    // The sprite is the main reference here and the callback goes into callbackRef, unlike
    // DbgButton_Create. The null label takes the name of the sprite's reference.
    DBGControl* control = Referring(DbgControlKind::SpriteButton, nullptr, sprite);
    control->callbackRef = callbackRef;
    control->frameRef = frameRef;
    control->width = width;
    control->height = height;
    control->subX = x;
    control->subY = y;
    control->subWidth = subWidth;
    control->subHeight = subHeight;
    control->background = background;
    control->tint = tint;
    return control;
}

DBGControl* DbgText_Create(const char* label, int32_t ref)
{
    DbgRef* reference = DbgRef_Get(ref);
    // Goes to Place directly instead of through Referring: a text may stand alone with its label,
    // so a handle that names nothing still gives a control.
    return Place(std::make_unique<DBGControl>(DbgControlKind::Text, LabelOr(label, reference), reference));
}

DBGControl* DbgTextInput_Create(const char* label, int32_t ref, const char* type)
{
    DBGControl* control = Referring(DbgControlKind::TextInput, label, ref);
    if (control != nullptr) {
        control->valueType = DbgTextInput_TypeOf(type);
    }
    return control;
}

DBGControl* DbgTextSeparator_Create(const char* label, int32_t ref, int32_t alignment)
{
    DbgRef* reference = DbgRef_Get(ref);
    DBGControl* control =
        Place(std::make_unique<DBGControl>(DbgControlKind::TextSeparator, LabelOr(label, reference), reference));
    // Alignments outside the table take the nearest end: -4 gives 0.0 and 7 gives 1.0.
    control->alignment = kAlignments[std::clamp(alignment, 0, 2)];
    return control;
}

DBGControl* DbgWatch_Create(const char* label, int32_t ref)
{
    return Referring(DbgControlKind::Watch, label, ref);
}

DBGSection* DbgSection_Create(const char* name, bool open)
{
    // InsertSection does not raise this flag itself, and CurrentView does so only when it has to
    // make a view.
    g_DebugOverlayState.flags |= DEBUG_OVERLAY_VIEWS_SHOWN;
    return InsertSection(CurrentView(), name, open);
}

DBGView* DbgView_Create(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return NewView(name, visible, x, y, width, height);
}

bool DbgControl_Delete(const void* control)
{
    // The address is only compared, so one that is no longer a control gives false.
    return ForEachSection([&](DBGView&, std::unique_ptr<DBGSection>& section) {
        auto& controls = section->controls;
        auto found = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.get() == control; });
        if (found == controls.end()) {
            return false;
        }
        // Destroys the control, so the caller's pointer is dead from here on.
        controls.erase(found);
        return true;
    });
}

bool DbgControl_Exists(const void* control)
{
    return ForEachSection([&](DBGView&, std::unique_ptr<DBGSection>& section) {
        return std::any_of(section->controls.begin(), section->controls.end(),
                           [&](const auto& c) { return c.get() == control; });
    });
}

bool DbgSection_Delete(const void* section)
{
    for (auto& view : g_Views.views) {
        auto& sections = view->sections;
        auto found = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.get() == section; });
        // Not in this view; the next one may hold it.
        if (found == sections.end()) {
            continue;
        }
        // The choice moves before the erase, which destroys the section the pointer names. With A,
        // B, C, deleting a current B makes C current, and deleting a current C makes B current. A
        // lone section leaves null, and the next control then makes a default section.
        if (view->current == found->get()) {
            // The next section becomes current, or the previous one when it was the last.
            auto next = std::next(found);
            view->current = next != sections.end() ? next->get()
                            : found != sections.begin() ? std::prev(found)->get()
                                                        : nullptr;
        }
        // The section's controls are destroyed with it.
        sections.erase(found);
        return true;
    }
    return false;
}

bool DbgSection_Exists(const void* section)
{
    return ForEachSection([&](DBGView&, std::unique_ptr<DBGSection>& s) { return s.get() == section; });
}

bool DbgSection_SetCurrent(const void* section)
{
    return ForEachSection([&](DBGView& view, std::unique_ptr<DBGSection>& s) {
        if (s.get() != section) {
            return false;
        }
        // Both levels are set, because new controls follow the current view first and then its
        // current section. Setting the section alone would change nothing while another view is
        // current.
        g_Views.current = &view;
        view.current = s.get();
        return true;
    });
}

bool DbgView_Delete(const void* view)
{
    auto found = FindView(view);
    if (found == g_Views.views.end()) {
        return false;
    }
    // Same rule as for sections: the next view, else the previous one, else none. Deleting a view
    // that is not current leaves the choice alone.
    if (g_Views.current == found->get()) {
        auto next = std::next(found);
        g_Views.current = next != g_Views.views.end() ? next->get()
                          : found != g_Views.views.begin() ? std::prev(found)->get()
                                                           : nullptr;
    }
    // Takes the view's sections and their controls with it.
    g_Views.views.erase(found);
    return true;
}

bool DbgView_Exists(const void* view)
{
    return FindView(view) != g_Views.views.end();
}

bool DbgView_SetCurrent(const void* view)
{
    auto found = FindView(view);
    if (found == g_Views.views.end()) {
        return false;
    }
    // The view keeps its own current section, so new controls continue in the section last chosen
    // there.
    g_Views.current = found->get();
    return true;
}

const std::list<std::unique_ptr<DBGView>>& DebugViews_List()
{
    return g_Views.views;
}

DBGView* DebugViews_Current()
{
    // May be null: unlike CurrentView, asking here makes no default view.
    return g_Views.current;
}

void DebugView_AddFontGlyphs(const uint8_t* bytes, size_t count, int32_t size, int32_t range)
{
    // The bytes are copied, so the caller may release its block after the call.
    g_Views.glyphs.push_back(DebugFontGlyphs{std::vector<uint8_t>(bytes, bytes + count), size, range});
}

std::vector<DebugFontGlyphs> DebugView_TakeFontGlyphs()
{
    // Leaves an empty list behind, so each font is handed over once.
    return std::exchange(g_Views.glyphs, {});
}

int32_t DebugView_GetGamepadInput()
{
    const DebugOverlayState& overlay = g_DebugOverlayState;
    if (!overlay.gamepadNavigation) {
        return DEBUG_GAMEPAD_NONE;
    }
    // The overlay's mark for any gamepad is turned into the one scripts get; a particular
    // gamepad's number passes through unchanged.
    return overlay.navigationGamepad == DEBUG_OVERLAY_ANY_GAMEPAD ? DEBUG_GAMEPAD_ANY : overlay.navigationGamepad;
}

void DebugViews_ResetForTest()
{
    // Views, the choice and waiting fonts are dropped together, so no pointer to a destroyed view
    // remains. The overlay's flags are left as they are.
    g_Views.views.clear();
    g_Views.current = nullptr;
    g_Views.glyphs.clear();
}
