// The OS and display built-ins of the platform-service family: GUI sizes, the information map, the machine identifier, locale, network modes and DPI.
#include "BuiltinCall.h"
#include "Files/Builtins/PlatformServiceFamily.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Platform/OSInfo.h"
#include "Files/Platform/OSMachine.h"
#include "Harness/ScriptErrorCapture.h"
#include "Platform/MemoryManager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace builtin_test;

namespace {

// Calls the built-ins by name through CallBuiltin and compares their answers with state that the
// tests plant: a client size of 800 x 600 in the shared window settings, an application surface,
// and a registry view of the test's own. The fixture registers the built-ins for each test and
// puts the shared state back afterwards, so a setter called in one test can't alter the next. The
// machine identifier test goes straight to the platform function and needs no fixture. Where the
// host decides the answer, as with network, locale and DPI, the tests ask the platform for the
// expected value or check only the answer's form.
constexpr int32_t kClientWidth = 800;
constexpr int32_t kClientHeight = 600;

class PlatformInfoBuiltinsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Emptied before registering, because adding a name that is already in the table is
        // reported as an error.
        Function_FreeAll();
        Kavo_RegisterFunctions();
        GUI_ResetViewMatricesForTest();
        GR_ApplicationSurface_Reset();
        WindowSettings* window = SharedRunnerBlock_Get();
        // The window block is shared by the process, so the old client size has to be read before
        // it is overwritten; TearDown writes it back.
        savedWidth_ = window->clientWidth;
        savedHeight_ = window->clientHeight;
        window->clientWidth = kClientWidth;
        window->clientHeight = kClientHeight;
    }
    void TearDown() override
    {
        SharedRunnerBlock_Get()->clientWidth = savedWidth_;
        SharedRunnerBlock_Get()->clientHeight = savedHeight_;
        GUI_ResetViewMatricesForTest();
        GR_ApplicationSurface_Reset();
        Function_FreeAll();
    }
    // Keeps the length of the list, which matters because the maximise setter chooses its meaning
    // by argument count; an empty list makes a call without arguments.
    static std::vector<Value> Numbers(const std::vector<double>& numbers)
    {
        std::vector<Value> values;
        for (double d : numbers) values.push_back(Num(d));
        return values;
    }

    int32_t savedWidth_ = 0;
    int32_t savedHeight_ = 0;
};

TEST_F(PlatformInfoBuiltinsTest, GuiSizeFollowsTheSettersTheSurfaceAndTheWindow)
{
    struct Row {
        const char* setter;  // null: none
        std::vector<double> args;
        bool surface;  // an application surface of 640 x 360 exists
        double width;
        double height;
    };
    // Maximised sizes are the window divided by the scale, cut to whole numbers: 800 / 3 gives
    // 266. A lone -1 is an ordinary scale, so the width becomes -800, while the pair -1, -1 means
    // scale 1. Zero scales give the full window instead of a division by zero.
    const Row rows[] = {
        {nullptr, {}, false, 800, 600},
        {nullptr, {}, true, 640, 360},
        {"display_set_gui_size", {320, 240}, true, 320, 240},
        {"display_set_gui_maximise", {2, 2}, false, 400, 300},
        // Maximised, the GUI follows the window even with a surface.
        {"display_set_gui_maximize", {2, 3}, true, 400, 200},
        {"display_set_gui_maximise", {-1, -1}, false, 800, 600},
        {"display_set_gui_maximise", {-1}, false, -800, 600},
        {"display_set_gui_maximise", {0, 0}, false, 800, 600},
        {"display_set_gui_maximise", {3, 3}, false, 266, 200},
    };
    for (const Row& row : rows) {
        // Settings and surface outlast a call, so both are cleared or the previous row would
        // decide this one.
        GUI_ResetSettings();
        GR_ApplicationSurface_Reset();
        if (row.surface) {
            GR_ApplicationSurface_SetId(1);
            GR_ApplicationSurface_SetSize(640, 360);
        }
        if (row.setter != nullptr) CallBuiltin(row.setter, Numbers(row.args));
        const char* what = row.setter != nullptr ? row.setter : "no setter";
        EXPECT_EQ(CallBuiltin("display_get_gui_width", {}).value.real, row.width) << what << " " << row.args.size();
        EXPECT_EQ(CallBuiltin("display_get_gui_height", {}).value.real, row.height) << what << " " << row.args.size();
    }
}

TEST_F(PlatformInfoBuiltinsTest, MaximiseTakesItsArgumentsByCountAndTheSizeSetterClearsIt)
{
    // With four arguments the order is scale x, scale y, offset x, offset y. The explicit size
    // stays at -1 while maximised.
    CallBuiltin("display_set_gui_maximise", Numbers({2, 3, 10, 20}));
    GUISettings s = GUI_GetSettings();
    EXPECT_TRUE(s.maximise);
    EXPECT_EQ(s.guiScaleX, 2.0f);
    EXPECT_EQ(s.guiScaleY, 3.0f);
    EXPECT_EQ(s.guiOffsetX, 10.0f);
    EXPECT_EQ(s.guiOffsetY, 20.0f);
    EXPECT_EQ(s.guiWidth, -1);

    // The pair -1, -1 also drops the offsets 10 and 20 left by the call before.
    CallBuiltin("display_set_gui_maximise", Numbers({-1, -1}));
    s = GUI_GetSettings();
    EXPECT_EQ(s.guiScaleX, 1.0f);
    EXPECT_EQ(s.guiOffsetX, kGUIOffsetNotSet);
    EXPECT_EQ(s.guiOffsetY, kGUIOffsetNotSet);

    // A third argument sets only the x offset; y stays unset instead of becoming 0.
    CallBuiltin("display_set_gui_maximise", Numbers({4, 5, 6}));
    s = GUI_GetSettings();
    EXPECT_EQ(s.guiOffsetX, 6.0f);
    EXPECT_EQ(s.guiOffsetY, kGUIOffsetNotSet);

    // An explicit size undoes everything the call above left: scale 4 returns to 1 and offset 6 to
    // unset.
    EXPECT_EQ(CallBuiltin("display_set_gui_size", Numbers({100, 50})).value.real, 0.0);
    s = GUI_GetSettings();
    EXPECT_FALSE(s.maximise);
    EXPECT_EQ(s.guiScaleX, 1.0f);
    EXPECT_EQ(s.guiOffsetX, kGUIOffsetNotSet);
    EXPECT_EQ(s.guiWidth, 100);
    EXPECT_EQ(s.guiHeight, 50);
}

TEST_F(PlatformInfoBuiltinsTest, InfoMapHoldsEveryKeyAndEachCallMakesANewMap)
{
    const Value first = CallBuiltin("os_get_info", {});
    const Value second = CallBuiltin("os_get_info", {});
    ASSERT_EQ(first.value.Kind(), KIND_REF);
    // The low 32 bits of the reference hold the map's index, which is what the map store is asked
    // for.
    const int32_t a = static_cast<int32_t>(first.value.i64 & 0xFFFFFFFF);
    const int32_t b = static_cast<int32_t>(second.value.i64 & 0xFFFFFFFF);
    EXPECT_NE(a, b);
    CDS_Map* map = DS_GetMap(a);
    ASSERT_NE(map, nullptr);
    for (const char* key :
         {"video_adapter_description", "video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
          "video_adapter_revision", "video_adapter_dedicatedvideomemory", "video_adapter_dedicatedsystemmemory",
          "video_adapter_sharedsystemmemory", "video_d3d11_device", "video_d3d11_context", "video_d3d11_swapchain",
          "udid", "is64bit"}) {
        EXPECT_NE(map->FindText(key), nullptr) << key;
    }
    // The count catches a key that the list above doesn't name, so a new key has to be added in
    // both places.
    EXPECT_EQ(map->Size(), 13);
    EXPECT_EQ(map->FindText("is64bit")->real, 1.0);
    EXPECT_EQ(map->FindText("video_d3d11_device")->Kind(), KIND_PTR);
    // Each call made a map of its own, so each has to be destroyed here.
    DestroyDsMap(a, true);
    DestroyDsMap(b, true);
}

// Shows this process a machine identifier of the test's own while it lives: HKEY_LOCAL_MACHINE is
// mapped to a private volatile key that holds only that value. The prefix's own identifier is never
// touched, so the other test programs running meanwhile (the ds tests' protected maps digest it)
// keep reading the real one.
class MachineIdSetting {
public:
    explicit MachineIdSetting(const wchar_t* value)
        : path_(L"Software\\TandrelMachineId-" + std::to_wstring(GetCurrentProcessId()))
    {
        // The process id in the path keeps test programs that run at the same time apart.
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &root_, nullptr);
        HKEY key = nullptr;
        RegCreateKeyExW(root_, L"SOFTWARE\\Microsoft\\Cryptography", 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr);
        // REG_SZ data is sized in bytes with its closing zero: 200 characters make 402 bytes.
        RegSetValueExW(key, L"MachineGuid", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        // Mapped last, once the value is in place, so a read through HKEY_LOCAL_MACHINE can't find
        // the key half built.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, root_);
    }
    ~MachineIdSetting()
    {
        // The mapping goes first, so the real hive is back before the private one is emptied. The
        // tree is cleared before the key is deleted by name, because RegDeleteKeyW refuses a key
        // that still has subkeys.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegDeleteTreeW(root_, nullptr);
        RegCloseKey(root_);
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
    }
    // A copy would close the same handle and lift the mapping a second time.
    MachineIdSetting(const MachineIdSetting&) = delete;
    MachineIdSetting& operator=(const MachineIdSetting&) = delete;

private:
    std::wstring path_;
    HKEY root_ = nullptr;
};

// Copies the text before freeing the buffer, which belongs to the caller. A null result becomes a
// visible text, since std::string can't be built from null.
std::string MachineId()
{
    char* id = OS_GetMachineGuid();
    std::string text = id != nullptr ? id : "<null>";
    if (id != nullptr) MEMORY_FREE(id);
    return text;
}

TEST(PlatformMachineId, TheRegistryValueArrivesAsUtf8)
{
    {
        // U+00E9 takes two bytes in UTF-8 and U+4E2D three. The scope ends this setting before the
        // next one, which uses the same key path.
        MachineIdSetting setting(L"1234abcd-\x00e9-\x4e2d");
        EXPECT_EQ(MachineId(), "1234abcd-\xC3\xA9-\xE4\xB8\xAD");
    }
    {
        // A value longer than the old 64-character read.
        const std::wstring longer(200, L'7');
        MachineIdSetting setting(longer.c_str());
        EXPECT_EQ(MachineId(), std::string(200, '7'));
    }
}

TEST_F(PlatformInfoBuiltinsTest, NetworkModesZeroToThreeAskTheSystemAndOthersRaise)
{
    ScriptErrorCapture errors;
    // Asked of the platform first, so the test holds on a machine with or without a network.
    const double connected = Platform_IsNetworkConnected() ? 1.0 : 0.0;
    for (double mode : {0.0, 1.0, 2.0, 3.0}) {
        EXPECT_EQ(CallBuiltin("os_is_network_connected", {Num(mode)}).value.real, connected) << mode;
    }
    EXPECT_EQ(CallBuiltin("os_is_network_connected", {}).value.real, connected);
    EXPECT_TRUE(errors.Errors().empty());
    // The nearest whole numbers on either side of the accepted range 0 to 3. The message prints
    // the mode as an integer, "(4)" and not "(4.000000)".
    for (double mode : {4.0, -1.0}) {
        errors.Clear();
        const Value answer = CallBuiltin("os_is_network_connected", {Num(mode)});
        EXPECT_EQ(answer.value.real, 0.0);
        EXPECT_EQ(errors.LastError(), "os_is_network_connected called with unsupported attempt_connection parameter (" +
                                          std::to_string(static_cast<int>(mode)) + ")\n");
    }
}

TEST_F(PlatformInfoBuiltinsTest, LocaleVersionAndDpiCarryTheSystemsAnswers)
{
    const std::string language = CallBuiltin("os_get_language", {}).Text();
    const std::string region = CallBuiltin("os_get_region", {}).Text();
    EXPECT_GE(language.size(), 2u);
    EXPECT_LT(language.size(), 16u);
    EXPECT_GE(region.size(), 2u);
    // Letters only: "en" and "US" would pass, a joined "en-US" would not.
    for (char c : language) EXPECT_TRUE(c >= 'a' && c <= 'z') << language;
    for (char c : region) EXPECT_TRUE(c >= 'A' && c <= 'Z') << region;
    // Major and minor in their halves: at least Windows 6.0, never a fraction.
    const double version = Platform_GetOSVersion();
    // Version 6.0 is 393216 in this form and 10.0 is 655360.
    EXPECT_GE(version, 6 * 65536.0);
    EXPECT_EQ(version, static_cast<double>(static_cast<int64_t>(version)));
    EXPECT_GT(CallBuiltin("display_get_dpi_x", {}).value.real, 0.0);
    EXPECT_EQ(CallBuiltin("display_get_dpi_y", {}).value.real, Display_GetDPIY());
    EXPECT_EQ(CallBuiltin("os_get_config", {}).Text(), "Default");
}

}  // namespace
