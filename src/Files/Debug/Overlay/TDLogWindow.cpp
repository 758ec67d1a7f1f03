// TDLogWindow: the log text under its lock, the command line with its callbacks (completion, history, the accepted name), Enter and Escape, the pop-up list and the Clear and Copy buttons.
#include "Files/Debug/Overlay/TDLogWindow.h"

#include <imgui.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayLog.h"
#include "Platform/Mutex.h"

#include <cstring>

namespace {

// The window's first size.
constexpr float kFirstWidth = 500.0f;
constexpr float kFirstHeight = 400.0f;
// The command line leaves this many item spacings free on its right, where the buttons go.
constexpr float kInputRightSpacings = 12.0f;
// The pop-up is this much narrower than the command line and shows this many names at a time.
constexpr float kPopupNarrower = 60.0f;
constexpr float kPopupLines = 4.0f;
// The log's lines stand close together.
const ImVec2 kLogItemSpacing(0.0f, 1.0f);
// The highlighted name's border.
const ImVec4 kHighlightBorder(1.0f, 0.0f, 0.0f, 1.0f);
// Enter gives true; completion, history and every-frame callbacks (480 together).
constexpr ImGuiInputTextFlags kInputFlags = ImGuiInputTextFlags_EnterReturnsTrue |
                                            ImGuiInputTextFlags_CallbackCompletion |
                                            ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
// The four flags are 32, 64, 128 and 256, which add up to 480.
static_assert(kInputFlags == 480, "the command line's callbacks");
// While the pop-up is open typing overwrites (8192).
static_assert(ImGuiInputTextFlags_AlwaysOverwrite == 8192, "the pop-up's typing mode");

// Replaces the characters from start up to, but not including, end. The edit goes through the
// callback data's own functions so that ImGui keeps the length and cursor right and notices the
// change.
void ReplaceText(ImGuiInputTextCallbackData* data, int start, int end, const char* text)
{
    data->DeleteChars(start, end - start);
    data->InsertChars(start, text);
}

}  // namespace

TDLogWindow::TDLogWindow() : TDDebugWindowBase("Log", DEBUG_OVERLAY_LOG_WINDOW) {}

// Draws the log, the command line and the buttons, then submits the command and draws the pop-up
// once the window has ended. Stale candidates are dealt with first, because the command line's
// callback and the pop-up both read the list.
void TDLogWindow::Draw()
{
    DebugConsole_ForgetStaleCandidates(m_console);
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, kFirstHeight), ImGuiCond_FirstUseEver);
    const bool open = ImGui::Begin(name.c_str(), &visible);
    bool submitted = false;
    if (open) {
        DrawLog();
        ImGui::Separator();
        // Must come before DrawInput: ImGui gives the focus to the next item submitted, which is
        // the command line.
        if (ImGui::IsWindowAppearing() || m_console.focusRequest) {
            ImGui::SetKeyboardFocusHere();
            m_console.focusRequest = false;
        }
        submitted = DrawInput();
        // A name was picked by Enter or by a click, and either can leave the command line
        // inactive. The callback that inserts the name runs only while the field is active, so the
        // item just drawn (-1) gets the focus back.
        if (m_console.accepted >= 0) {
            ImGui::SetKeyboardFocusHere(-1);
        }
        // Taken before the window ends and kept in a member, since DrawPopup needs it after End.
        m_consoleFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
        // Brings the typing focus back to the command line when nothing in the window holds it. A
        // frame with a left click is left out, or the refocus would compete with the buttons and
        // the pop-up.
        if (m_consoleFocused && !ImGui::IsAnyItemActive() && !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            // ImGui's text field gives up its active state on Escape, so the key is handled here,
            // where no item is active. It closes the pop-up and empties the line.
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
                DebugConsole_ClosePopup(m_console);
                m_console.lastCompletedLength = -1;
                m_input[0] = '\0';
            }
            ImGui::SetKeyboardFocusHere(-1);
        }
        ImGui::SameLine();
        if (ImGui::Button("Clear")) {
            DebugView_ClearLog();
        }
        ImGui::SameLine();
        // The button stands first so that it is drawn even while a request is pending. DrawLog has
        // already run in this frame, so the request stays set until the next one.
        m_copyRequested = ImGui::Button("Copy") || m_copyRequested;
    }
    RecordCollapsed();
    ImGui::End();
    // Run outside the log lock (console lines from every thread wait on it) and outside the window.
    if (submitted) {
        m_autoScroll = true;
        // The line is read from m_input, so it can be emptied only after this call. Enter also
        // ends the field's editing, hence the focus request for the next frame.
        DebugConsole_Submit(m_console, m_input);
        m_input[0] = '\0';
        m_console.lastCompletedLength = -1;
        m_console.focusRequest = true;
    }
    // The pop-up is a window of its own, so it is drawn after this one's End, at the position
    // DrawInput recorded in the same frame.
    if (open && m_console.popupOpen) {
        DrawPopup();
    }
}

// Draws the text in a child window and, when asked, copies it to the clipboard on the way. The
// footer is the height kept free below for the separator and the command line's row; a negative
// child height means all the room but that much.
void TDLogWindow::DrawLog()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float footer = style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("scrolling", ImVec2(0.0f, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, kLogItemSpacing);
    // The copy captures the text as it is drawn: it was asked for on the frame before.
    if (m_copyRequested) {
        ImGui::LogToClipboard();
    }
    {
        // The lock covers only the reading of the text, which other threads may append to. The
        // reference must not be used after this block.
        MutexGuard guard(DebugView_LogMutex());
        const std::string& text = DebugView_LogText();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
    }
    if (m_copyRequested) {
        ImGui::LogFinish();
        m_copyRequested = false;
    }
    // Each pushed style value must be popped before the child window ends.
    ImGui::PopStyleVar();
    // New lines keep the view at the bottom while it is there, and after a command.
    if (m_autoScroll || ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) {
        ImGui::SetScrollHereY(1.0f);
        m_autoScroll = false;
    }
    ImGui::EndChild();
}

// Draws the command line and tells whether it should be submitted. The negative width leaves room
// on the right: with an item spacing of 8 that is 8 x 12 = 96 pixels for the buttons.
// InputCallback runs inside the InputText call.
bool TDLogWindow::DrawInput()
{
    ImGui::PushItemWidth(-ImGui::GetStyle().ItemSpacing.x * kInputRightSpacings);
    const ImGuiInputTextFlags flags = kInputFlags | (m_console.popupOpen ? ImGuiInputTextFlags_AlwaysOverwrite : 0);
    const bool entered = ImGui::InputText("##Console", m_input, sizeof m_input, flags, &TDLogWindow::InputCallback, this);
    ImGui::PopItemWidth();
    // These read the item drawn last, so they must follow InputText before any other item is
    // submitted.
    m_inputLeft = ImGui::GetItemRectMin().x;
    m_inputBottom = ImGui::GetItemRectMax().y;
    m_inputWidth = ImGui::GetItemRectSize().x;
    if (!entered) {
        return false;
    }
    // With the pop-up open, Enter picks the highlighted name instead of running the line. OnInput
    // inserts it later; a negative highlight picks nothing.
    if (m_console.popupOpen) {
        m_console.accepted = m_console.highlighted;
        return false;
    }
    return true;
}

void TDLogWindow::DrawPopup()
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::SetNextWindowPos(ImVec2(m_inputLeft, m_inputBottom));
    ImGui::SetNextWindowSize(ImVec2(m_inputWidth - kPopupNarrower, ImGui::GetTextLineHeight() * kPopupLines));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_HorizontalScrollbar;
    ImGui::Begin("input_popup", nullptr, flags);
    // The names are kept out of the Tab order, as Tab asks for completion in the command line.
    ImGui::PushAllowKeyboardFocus(false);
    for (size_t k = 0; k < m_console.candidates.size(); ++k) {
        const auto index = static_cast<int32_t>(k);
        const bool highlighted = index == m_console.highlighted;
        // The index serves as the ID, so equal names would still be separate items.
        ImGui::PushID(index);
        if (ImGui::Selectable(m_console.candidates[k], highlighted)) {
            m_console.accepted = index;
        }
        ImGui::PopID();
        if (highlighted) {
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                ImGui::GetColorU32(kHighlightBorder));
            // Done once per request; repeating it each frame would keep the user from scrolling
            // the list.
            if (m_console.scrollToHighlight) {
                ImGui::SetScrollHereY(0.5f);
                m_console.scrollToHighlight = false;
            }
        }
    }
    ImGui::PopAllowKeyboardFocus();
    // Has to be asked before End, while the pop-up is still the current window.
    const bool popupFocused = ImGui::IsWindowFocused();
    ImGui::End();
    ImGui::PopStyleVar();
    // The list closes only when neither window has the focus, so a click on a name does not close
    // it before the choice is inserted.
    if (!popupFocused && !m_consoleFocused) {
        DebugConsole_ClosePopup(m_console);
    }
}

// ImGui takes a plain function, so the window travels as the user data DrawInput passed.
int TDLogWindow::InputCallback(ImGuiInputTextCallbackData* data)
{
    return static_cast<TDLogWindow*>(data->UserData)->OnInput(data);
}

// Handles Tab, the arrow keys and the every-frame call. It changes the line through the callback
// data and not through m_input, since ImGui edits its own copy while the field is active.
int TDLogWindow::OnInput(ImGuiInputTextCallbackData* data)
{
    DebugConsoleState& console = m_console;
    switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCompletion:
        DebugConsole_Complete(console, data->Buf, data->CursorPos);
        break;
    case ImGuiInputTextFlags_CallbackHistory: {
        const bool up = data->EventKey == ImGuiKey_UpArrow;
        // The arrows move the highlight while the list is open; otherwise they step through the
        // history. A null history line leaves the text as it is.
        if (console.popupOpen) {
            DebugConsole_MoveHighlight(console, up);
        } else if (const char* line = DebugConsole_StepHistory(console, up)) {
            ReplaceText(data, 0, data->BufTextLen, line);
        }
        break;
    }
    case ImGuiInputTextFlags_CallbackAlways:
        if (console.popupOpen && console.accepted >= 0) {
            // The list can have changed since the name was picked, so an index past its end
            // inserts nothing; the pop-up closes all the same.
            if (console.accepted < static_cast<int32_t>(console.candidates.size())) {
                // Only the part of the word before the cursor is replaced. If the word starts at 4
                // and the cursor is at 7, characters 4 to 6 go and the rest of the line stays.
                const int start = DebugConsole_WordStart(data->Buf, data->CursorPos);
                ReplaceText(data, start, data->CursorPos, console.candidates[static_cast<size_t>(console.accepted)]);
            }
            // Comes after the insertion, which still needs the candidate's text and the accepted
            // index.
            DebugConsole_ClosePopup(console);
            console.lastCompletedLength = -1;
        } else if (console.popupOpen) {
            // While the list stays open it is worked out again for the current text and cursor, so
            // it follows the typing.
            DebugConsole_Complete(console, data->Buf, data->CursorPos);
        }
        break;
    default:
        break;
    }
    return 0;
}
