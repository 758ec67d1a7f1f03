// TDTextureGroupView: the switches bound to the load manager's settings and the table of the loadable groups that are not the engine's own.
#include "Files/Debug/Overlay/TDTextureGroupView.h"

#include <imgui.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Sprite/SpriteDefault.h"

#include <cctype>

namespace {

const ImVec2 kFirstSize(500.0f, 400.0f);
constexpr int kTableColumns = 4;
// Groups named with this prefix (in any letter case) are the engine's own: not listed.
constexpr char kEnginePrefix[] = "__KV__";
// Leaves out the terminating zero, which gives 6 characters.
constexpr size_t kEnginePrefixLength = sizeof kEnginePrefix - 1;

// Only the group's letters are raised to upper case, so the prefix itself must be written in
// capitals: "__kv__icons" matches, "_KV_icons" does not. The length test comes first and keeps the
// indexing inside the name.
bool IsEngineGroup(const std::string& name)
{
    if (name.size() < kEnginePrefixLength) {
        return false;
    }
    for (size_t k = 0; k < kEnginePrefixLength; ++k) {
        // The cast is needed because toupper is undefined for negative char values other than EOF.
        if (std::toupper(static_cast<unsigned char>(name[k])) != kEnginePrefix[k]) {
            return false;
        }
    }
    return true;
}

const char* StatusText(int32_t status)
{
    switch (status) {
    case TEXTURE_GROUP_UNLOADED:
        return "Unloaded";
    case TEXTURE_GROUP_LOADING:
        return "Loading";
    case TEXTURE_GROUP_LOADED:
        return "Loaded";
    case TEXTURE_GROUP_FETCHED:
        return "Fetched";
    default:
        return "Unknown";
    }
}

}  // namespace

TDTextureGroupView::TDTextureGroupView() : TDDebugWindowBase("Texture Groups", DEBUG_OVERLAY_TEXTURE_GROUPS_WINDOW) {}

// Adds one row per listed group, so it must be called between BeginTable and EndTable. The group's
// own index is used for its prefetch choice, its ID and the load calls, since skipped groups make
// the row number differ from it.
void TDTextureGroupView::DrawGroups()
{
    TextureLoadSettings& settings = TextureLoadManager_Settings();
    TextureLoadManager* manager = TextureLoadManager_Get();
    const int32_t count = TextureGroup_Count();
    // Resizing keeps the choices already made and gives true to new entries only. A negative count
    // is treated as 0, as it would turn into a huge size.
    m_prefetch.resize(static_cast<size_t>(count > 0 ? count : 0), true);
    m_listed.clear();
    for (int32_t group = 0; group < count; ++group) {
        const TextureGroupInfo* info = TextureGroup_Get(group);
        // The null test must stand first, because the last test reads the name.
        if (info == nullptr || !TextureGroup_IsDynamic(group) || IsEngineGroup(info->name)) {
            continue;
        }
        m_listed.push_back(group);
        // The checkbox and button labels are the same in each row; the pushed ID tells them apart.
        ImGui::PushID(group);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(info->name.c_str());
        const int32_t status = TextureGroup_GetStatus(group);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(StatusText(status));
        ImGui::TableNextColumn();
        // A vector of bool has no real bool to point at, so the checkbox works on a copy that is
        // written back.
        bool prefetch = m_prefetch[static_cast<size_t>(group)];
        ImGui::Checkbox("prefetch", &prefetch);
        m_prefetch[static_cast<size_t>(group)] = prefetch;
        ImGui::TableNextColumn();
        // The button is tested before the manager, so it is drawn even without a manager, and
        // pressing it then does nothing. A loading group gets no button, as neither branch accepts
        // that status.
        if (status == TEXTURE_GROUP_UNLOADED && ImGui::Button("Load") && manager != nullptr) {
            manager->LoadGroup(group, prefetch, settings.async);
        } else if ((status == TEXTURE_GROUP_LOADED || status == TEXTURE_GROUP_FETCHED) && ImGui::Button("Unload") &&
                   manager != nullptr) {
            manager->UnloadGroup(group);
        }
        ImGui::PopID();
    }
}

void TDTextureGroupView::Draw()
{
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("TextureGroup", &visible)) {
        // A reference to the load manager's own settings: the checkboxes below change them at
        // once, and DrawGroups reads the async choice in the same frame.
        TextureLoadSettings& settings = TextureLoadManager_Settings();
        ImGui::Checkbox("Autoload textures", &settings.autoload);
        ImGui::Checkbox("Async textures", &settings.async);
        ImGui::Text("Default Sprite : %d", static_cast<int>(Sprite_GetDefault()));
        // EndTable belongs only to a BeginTable that returned true. When the table or window is
        // not drawn, m_listed keeps the groups of the last time it was.
        if (ImGui::BeginTable("Texture Groups", kTableColumns)) {
            ImGui::TableSetupColumn("Name  ");
            ImGui::TableSetupColumn("Status");
            ImGui::TableHeadersRow();
            DrawGroups();
            ImGui::EndTable();
        }
    }
    RecordCollapsed();
    ImGui::End();
}
