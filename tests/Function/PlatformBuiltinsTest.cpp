// The platform-service family: registration, digests and Base64, cloud saves, the application surface, release mode, video without a player and the pause frame.
#include "BuiltinCall.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Builtins/CloudBuiltins.h"
#include "Files/Builtins/PlatformServiceFamily.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/InputRecorder.h"
#include "Files/IO/InputPasses.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Networking/HTTP_REQ_CONTEXT.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/RunnerReleaseMode.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace builtin_test;

namespace {

// Empties the registry first, so it can be called before each test without registering a name
// twice. The three calls together supply the rows used by both fixtures below.
void RegisterPlatformFamily()
{
    Function_FreeAll();
    Kavo_RegisterFunctions();
    Win8_RegisterFunctions();
    Platform_RegisterFunctions();
}

class PlatformBuiltinsTest : public testing::Test {
protected:
    void SetUp() override { RegisterPlatformFamily(); }
    void TearDown() override { Function_FreeAll(); }
};

// Gives -99 for a name that is not registered. It cannot be -1, because that is a genuine count in
// the table below, for xboxlive_matchmaking_create, and a missing row would then pass.
int32_t ArgumentCount(const char* name)
{
    int32_t id = -1;
    if (!Function_Find(name, &id)) return -99;
    return Function_GetRecord(id)->argumentCount;
}

// Uses no fixture, since InitTDLFunctions fills the registry itself. Duplicates are looked for in
// two ways: by the error raised while registering, and by names that occur twice in the finished
// registry.
TEST(PlatformRegistration, EveryFamilyTogetherRegistersNoNameTwice)
{
    // Must exist before the registration starts, or errors raised during it would be lost.
    ScriptErrorCapture errors;
    Function_FreeAll();
    InitTDLFunctions();
    for (const std::string& error : errors.Errors()) {
        // Other errors are let through here; the test is about repeated names.
        EXPECT_EQ(error.find("called twice"), std::string::npos) << error;
    }
    std::set<std::string> names;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = 0;
        ASSERT_TRUE(Function_Get(i, &name, &function, &count));
        // insert gives false in second when the name is in the set already. The set holds
        // std::string, so equal texts at different addresses still collide.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    Function_FreeAll();
}

TEST_F(PlatformBuiltinsTest, RowsCarryTheirArgumentCounts)
{
    struct Row {
        const char* name;
        int32_t count;
    };
    // A sample taken from across the families rather than the full list. A row that is missing
    // shows up as -99 against its expected count.
    const Row rows[] = {
        {"virtual_key_add", 5}, {"cloud_file_save", 2}, {"url_get_domain", 1}, {"shop_leave_rating", 4},
        {"device_mouse_check_button", 2}, {"os_set_orientation_lock", 2},
        {"application_get_position", 0}, {"video_get_volume", 0},
        // Names of other targets, with the groups written as "the same names as" expanded.
        {"xboxone_read_player_leaderboard", 4}, {"xboxlive_stats_get_social_leaderboard", 7},
        {"xboxlive_chat_set_communication_relationship", 3}, {"xboxlive_matchmaking_create", -1},
        {"switch_controller_support_set_all", 8}, {"ps5_gamepad_set_trigger_effect_weapon", 5},
        {"zin_rewarded_ad", 6}, {"extension_stubfunc_real", 0}, {"win8_secondarytile_pin", 8},
        {"uwp_appbar_add_element", 7}, {"uwp_check_privilege", 3},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ArgumentCount(row.name), row.count) << row.name;
    }
}

TEST_F(PlatformBuiltinsTest, OtherTargetsAnswerTheirFixedValue)
{
    // Captures the error console, where the rows with a message write it.
    ConsoleCapture console(&ErrorConsole);
    struct Row {
        const char* name;
        double answer;
        const char* message;
    };
    const Row rows[] = {
        {"psn_default_user", -1.0, ""},
        {"switch_accounts_select_account", -1.0, ""},
        {"achievement_login", 0.0, ""},
        {"winphone_tile_cycle_images", 0.0, ""},
        {"win8_search_enable", 0.0, "Windows8 functionality not supported\n"},
        {"uwp_livetile_tile_clear", 0.0, "Windows UWP functionality not supported\n"},
    };
    for (const Row& row : rows) {
        // Cleared for each row so that the text belongs to this call alone. An empty message in
        // the table then demands silence, not merely the absence of a certain text.
        console.Clear();
        // The same two arguments go to each row whatever it declares, as the answer is fixed and
        // must not depend on them.
        const Value result = CallBuiltin(row.name, {Num(1), Str("x")});
        EXPECT_EQ(result.value.Kind(), KIND_NUMBER) << row.name;
        EXPECT_EQ(result.value.real, row.answer) << row.name;
        EXPECT_EQ(console.Text(), row.message) << row.name;
    }
}

TEST_F(PlatformBuiltinsTest, VirtualKeyHandlesOutsideTheTableRaiseAnError)
{
    ScriptErrorCapture errors;
    for (const char* name : {"virtual_key_delete", "virtual_key_show", "virtual_key_hide"}) {
        // 0 and 129 are refused as well as the negative handle, so 0 is no valid first handle and
        // a table index cannot be taken from the handle unchecked.
        for (double handle : {0.0, 129.0, -5.0}) {
            // Without this, an error left by the previous handle would satisfy the check even if
            // this call raised nothing.
            errors.Clear();
            CallBuiltin(name, {Num(handle)});
            EXPECT_EQ(errors.LastError(), "Illegal virtual key handle") << name << " " << handle;
        }
    }
}

TEST_F(PlatformBuiltinsTest, TextDigestsMatchReferenceVectors)
{
    struct Row {
        const char* function;
        const char* text;
        const char* digest;
    };
    // The utf8 rows digest the bytes of the text as they are, the unicode rows digest 16-bit units
    // with the low byte first: "abc" is 61 62 63 in one and 61 00 62 00 63 00 in the other. Empty
    // text has no bytes in either form, so both give the same MD5. The text with C3 A9 holds two
    // characters in three bytes, which shows up a conversion that works byte by byte.
    const Row rows[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "A\xC3\xA9", "8cc1345540832a00d8e7da11eb50e444"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5_string_unicode", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"md5_string_unicode", "A\xC3\xA9", "f4c6ee81a43a47667114ece36603e726"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        // U+1F600: units 0xF600 then 0x0001, the low half first.
        {"md5_string_unicode", "\xF0\x9F\x98\x80", "3a027bf5e5541e10f98dc576cc42b991"},
        {"sha1_string_unicode", "\xF0\x9F\x98\x80", "c7caa935d2910f33488d8a17bd12be06d29cee1c"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CallBuiltin(row.function, {Str(row.text)}).Text(), row.digest) << row.function << " " << row.text;
    }
}

TEST_F(PlatformBuiltinsTest, Base64RoundTripsAndDecodingStopsAtAZeroByte)
{
    struct Row {
        const char* function;
        const char* in;
        const char* out;
    };
    // Covers both paddings: the 5 bytes of "hello" leave two over and end in one equals sign, the
    // 4 bytes of the emoji leave one over and end in two. "YQBi" decodes to 61 00 62, and as the
    // result is text it ends at the zero, which leaves "a".
    const Row rows[] = {
        {"base64_encode", "", ""},
        {"base64_encode", "hello", "aGVsbG8="},
        {"base64_encode", "\xF0\x9F\x98\x80", "8J+YgA=="},
        {"base64_decode", "aGVsbG8=", "hello"},
        {"base64_decode", "8J+YgA==", "\xF0\x9F\x98\x80"},
        {"base64_decode", "YQBi", "a"},
        {"base64_decode", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CallBuiltin(row.function, {Str(row.in)}).Text(), row.out) << row.function << " " << row.in;
    }
}

// Adds the platform rows to the file area fixture, which supplies m_save and m_bundle. The base
// set-up runs first and the base clean-up last, so the folders exist for as long as the built-ins
// are registered.
class PlatformFileDigestTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        RegisterPlatformFamily();
    }
    void TearDown() override
    {
        Function_FreeAll();
        FileAreaTest::TearDown();
    }
};

// Walks one recording through its whole life: start, one frame, save, play back. The order
// matters, because the save ends the recording and the playback needs the file it wrote.
TEST_F(PlatformFileDigestTest, DebugInputRowsRecordSaveAndPlayBack)
{
    IO_ResetForTest();
    IO_Init();
    CallBuiltin("debug_input_record", {Num(INPUT_RECORD_KEYBOARD)});
    EXPECT_TRUE(InputRecorder_Get().recording);
    EXPECT_EQ(InputRecorder_Get().flags, INPUT_RECORD_KEYBOARD);
    // One update while recording stores one frame. This is the frame that frameCount reports after
    // the file is loaded again.
    IO_Update();
    CallBuiltin("debug_input_save", {Str("input.rec")});
    EXPECT_FALSE(InputRecorder_Get().recording);
    // The bare name given to the built-in must end up in the save folder.
    EXPECT_TRUE(ScratchFolder::Exists(m_save / "input.rec"));
    CallBuiltin("debug_input_playback", {Str("input.rec")});
    EXPECT_TRUE(InputRecorder_Get().playing);
    EXPECT_EQ(InputRecorder_Get().frameCount, 1);
    // Playback is still running here. It is stopped so that recorded input does not reach later
    // tests.
    InputRecorder_ResetForTest();
    IO_ResetForTest();
}

TEST_F(PlatformFileDigestTest, TheSaveAreaWinsOverTheBundleAndAMissingFileGivesNothing)
{
    // The two files of the same name differ in content, so the digest tells which was read: the
    // expected value is that of "abc", the text in the save area.
    ASSERT_TRUE(m_bundle.WriteFile("both.txt", "bundle"));
    ASSERT_TRUE(m_save.WriteFile("both.txt", "abc"));
    ASSERT_TRUE(m_bundle.WriteFile("bundled.txt", "abc"));
    // More than one read piece, so the pieces are joined in order.
    ASSERT_TRUE(m_save.WriteFile("long.txt", std::string(5000, 'a')));
    EXPECT_EQ(CallBuiltin("md5_file", {Str("both.txt")}).Text(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CallBuiltin("sha1_file", {Str("both.txt")}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // This file is in the bundle alone, so its digest shows that the search goes on there when the
    // save area has no such file.
    EXPECT_EQ(CallBuiltin("sha1_file", {Str("bundled.txt")}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(CallBuiltin("md5_file", {Str("long.txt")}).Text(), "7aaa7dec709fa4fa82f3746abfd80bdb");
    // A missing file gives empty text and not the digest of empty data,
    // d41d8cd98f00b204e9800998ecf8427e, so a script can tell the two apart.
    EXPECT_EQ(CallBuiltin("md5_file", {Str("missing.txt")}).Text(), "");
    EXPECT_EQ(CallBuiltin("sha1_file", {Str("")}).Text(), "");
}

TEST_F(PlatformFileDigestTest, CloudSavesCheckTheirArgumentsAndNeverMoveTheCounter)
{
    ASSERT_TRUE(m_save.WriteFile("slot.sav", "data"));
    ScriptErrorCapture errors;
    ConsoleCapture console(&ErrorConsole);
    // Reads the coming id without taking it. The calls below must all answer with this same
    // number, which they could not do if one of them moved the counter on.
    const double next = AsyncList_NextRequestId();
    EXPECT_EQ(CallBuiltin("cloud_string_save", {Str("t"), Str("d")}).value.real, next);
    // One text among the two arguments is enough: a number is accepted in the first place here and
    // in the second place in the next call. Two numbers are refused further down.
    EXPECT_EQ(CallBuiltin("cloud_string_save", {Num(1), Str("d")}).value.real, next);
    EXPECT_EQ(CallBuiltin("cloud_file_save", {Str("slot.sav"), Num(2)}).value.real, next);
    EXPECT_EQ(CallBuiltin("cloud_synchronise", {}).value.real, next);
    EXPECT_TRUE(errors.Errors().empty());

    // A file that cannot be opened gives 0 and a line on the console, and is not a script error.
    // Wrong types and a wrong count also give 0 but do raise one.
    EXPECT_EQ(CallBuiltin("cloud_file_save", {Str("none.sav"), Str("d")}).value.real, 0.0);
    EXPECT_EQ(console.Text(), "ERROR!!! :: Failed to open file: none.sav\n");
    EXPECT_EQ(CallBuiltin("cloud_string_save", {Num(1), Num(2)}).value.real, 0.0);
    EXPECT_EQ(errors.LastError(), "Illegal argument type");
    EXPECT_EQ(CallBuiltin("cloud_string_save", {Str("t")}).value.real, 0.0);
    EXPECT_EQ(errors.LastError(), "Illegal argument count");
    // The refused calls must leave the counter alone too.
    EXPECT_EQ(AsyncList_NextRequestId(), next);
}

// A finished request with the response "headtail" whose first offset bytes are the description part.
struct CloudCase {
    // Selects which entries get text: 0 fills the description and the result, 1 the description
    // alone, and the negative status puts the second part in errorString.
    int32_t status;
    // Where the response is divided. With 4, bytes 0 to 3 are "head" and bytes 4 to 7 are "tail".
    int32_t offset;
    // This and the next two fields are expected values in the notation of MapText, where "<0>" is
    // a number zero and not a text.
    const char* description;
    const char* result;
    const char* error;
};

// Turns an entry into text that can be compared in one step. An absent key and a zero get
// different marks, because the handler must store a zero for a text it does not have, and leaving
// the key out would be a different result.
std::string MapText(CDS_Map* map, const char* key)
{
    const RValue* value = map->FindText(key);
    if (value == nullptr) return "<absent>";
    if (value->Kind() == KIND_STRING) return RValue_StringText(value);
    return value->real == 0.0 ? "<0>" : "<number>";
}

TEST(PlatformCloudHandler, TheMapFollowsTheStatusAndTheOffsetStaysInsideTheResponse)
{
    const CloudCase cases[] = {
        {0, 4, "head", "tail", "<0>"},
        {1, 4, "head", "<0>", "<0>"},
        {-3, 4, "<0>", "<0>", "tail"},
        // A length past the response is held to it: no second text.
        {0, 1000, "headtail", "<0>", "<0>"},
    };
    ConsoleCapture release(&ReleaseConsole);
    for (const CloudCase& c : cases) {
        // The response is 8 bytes long. The request is made with a bare new because the request
        // list deletes it at the end of the loop body.
        auto* request = new HTTP_REQ_CONTEXT(nullptr, 8, &CloudFuncAsync, nullptr, nullptr, true);
        std::memcpy(request->data, "headtail", 8);
        // The handler takes the received count as the length of the description part, so the
        // case's offset goes in here.
        request->received = c.offset;
        request->status = c.status;
        int32_t mapIndex = -1;
        // The handler is called directly, so the outcome does not depend on a connection. It
        // passes back the index of the map it made, which this test then has to destroy.
        EXPECT_EQ(CloudFuncAsync(request, nullptr, &mapIndex), CLOUD_ASYNC_EVENT);
        CDS_Map* map = DS_GetMap(mapIndex);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->FindText("id")->real, request->id);
        EXPECT_EQ(map->FindText("status")->real, c.status);
        EXPECT_EQ(MapText(map, "description"), c.description) << c.status << " " << c.offset;
        EXPECT_EQ(MapText(map, "resultString"), c.result) << c.status << " " << c.offset;
        EXPECT_EQ(MapText(map, "errorString"), c.error) << c.status << " " << c.offset;
        // id, status and the three texts: the entries that hold a zero are present and counted.
        EXPECT_EQ(map->Size(), 5);
        DestroyDsMap(mapIndex, true);
        {
            // The request list is shared, so its lock is held while the request is taken out and
            // deleted. The block ends the lock before the next case, and the request must not be
            // used after it.
            std::lock_guard<std::recursive_mutex> lock(Async_HttpMutex());
            AsyncList_RemoveAndDelete(request);
        }
    }
    // Comes from the last case: the offset of 1000 has been brought down to the 8 bytes of the
    // buffer, and the whole response is printed.
    EXPECT_TRUE(release.Contains("CloudFuncAsync. nDownloadBufferSize: 8. nDownloadOffset: 8. Buffer: headtail.\n"));
}

// The remembered size must survive both a resize and a second switch-off while the surface is off.
// The state is global, so the test resets it at both ends.
TEST_F(PlatformBuiltinsTest, TheSurfaceComesBackAtTheSizeItHadWhenSwitchedOff)
{
    GR_ApplicationSurface_Reset();
    GR_ApplicationSurface_SetInUse(true, true);
    GR_ApplicationSurface_SetSize(640, 480);
    // At this moment 640 by 480 is remembered as the size to return to.
    CallBuiltin("application_surface_enable", {Num(0)});
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled", {}).value.real, 0.0);
    // The window grows while it is off; the frame drawing holds it at the old size.
    GR_ApplicationSurface_SetSize(1024, 768);
    GR_ApplicationSurface_KeepRememberedSize();
    // Switching off again while off must not overwrite what was remembered.
    CallBuiltin("application_surface_enable", {Num(0.4)});
    // 0.4 counted as off, so this was a second switch-off. Had it stored the current size anew, a
    // wrong size could come back when the surface is enabled.
    GR_ApplicationSurface_KeepRememberedSize();
    CallBuiltin("application_surface_enable", {Num(1)});
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled", {}).value.real, 1.0);
    // The size from before the first switch-off, not the 1024 by 768 set in between.
    EXPECT_EQ(GR_ApplicationSurface_Get()->width, 640);
    EXPECT_EQ(GR_ApplicationSurface_Get()->height, 480);

    // Fixes the border for a number used as a switch: exactly 0.5 is still off and 0.6 is on.
    CallBuiltin("application_surface_draw_enable", {Num(0.5)});
    EXPECT_EQ(CallBuiltin("application_surface_is_draw_enabled", {}).value.real, 0.0);
    CallBuiltin("application_surface_draw_enable", {Num(0.6)});
    EXPECT_EQ(CallBuiltin("application_surface_is_draw_enabled", {}).value.real, 1.0);
    GR_ApplicationSurface_Reset();
}

TEST_F(PlatformBuiltinsTest, ReleaseModeSwitchesTheChecksExceptInAWallpaper)
{
    // Gives the test a known starting point, since the mode is global and could have been left
    // either way.
    Runner_SetReleaseMode(true);
    CallBuiltin("tdl_release_mode", {Num(1)});
    EXPECT_FALSE(Runner_DebugChecks());
    // 0.2 counts as off, so the debug checks come back. This also prepares the next step, which
    // needs them on to show that nothing changes.
    CallBuiltin("tdl_release_mode", {Num(0.2)});
    EXPECT_TRUE(Runner_DebugChecks());
    Run_GetLoopConfig().wallpaperMode = true;
    // The same call that turned the checks off above must have no effect in wallpaper mode.
    CallBuiltin("tdl_release_mode", {Num(1)});
    EXPECT_TRUE(Runner_DebugChecks());
    // The loop configuration is shared with other tests, so the flag is put back.
    Run_GetLoopConfig().wallpaperMode = false;
}

TEST_F(PlatformBuiltinsTest, VideoRowsGiveTheNoVideoAnswers)
{
    const Value drawn = CallBuiltin("video_draw", {});
    ASSERT_EQ(drawn.value.Kind(), KIND_ARRAY);
    // An ASSERT, because the elements read below exist only if the length is right.
    ASSERT_EQ(drawn.value.arr->length, 3);
    EXPECT_EQ(drawn.value.arr->elements[0].real, -1.0);
    for (int i = 1; i < 3; ++i) {
        const RValue& slot = drawn.value.arr->elements[i];
        EXPECT_EQ(slot.Kind(), KIND_REF);
        // Compares the whole packed value, so the kind of reference and the index of -1 must both
        // match. A plain number -1 would not do.
        EXPECT_EQ(slot.i64, RValue_MakeRef(kRefSurface, -1).i64);
    }
    for (const char* name : {"video_get_status", "video_get_duration", "video_get_position", "video_is_looping"}) {
        EXPECT_EQ(CallBuiltin(name, {}).value.real, 0.0) << name;
    }
    // Volume is the odd one out: with no video it answers full volume, while the other queries
    // answer 0.
    EXPECT_EQ(CallBuiltin("video_get_volume", {}).value.real, 1.0);
    ConsoleCapture release(&ReleaseConsole);
    // A file missing from the bundle does not stop the call: the name is passed on unchanged after
    // a message, and the answer is still 0.
    EXPECT_EQ(CallBuiltin("video_open", {Str("intro.mp4")}).value.real, 0.0);
    EXPECT_EQ(release.Text(), "Unable to find file in bundle, passing to video open as-is\n");
}

TEST_F(PlatformBuiltinsTest, PausedReadsOneForTheOneFrameAfterTheFocusWasLost)
{
    InputDevices_Reset();
    ConsoleCapture console(&ErrorConsole);
    // Raising the event merely marks it as pending. The built-in goes on answering 0 until the
    // next update picks it up, so all scripts of one frame see the same value.
    PauseEvent_Raise();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).value.real, 0.0);
    PauseEvent_Update();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).value.real, 1.0);
    // The second update ends the pause by itself, with no call to say that the focus has returned.
    PauseEvent_Update();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).value.real, 0.0);
    // A further update with nothing pending must be silent. The exact comparison below would show
    // a repeated message.
    PauseEvent_Update();
    EXPECT_EQ(console.Text(),
              "Pause event has been registered for this frame\nPause event has been unregistered\n");
    InputDevices_Reset();
}

TEST_F(PlatformBuiltinsTest, DevicesOutsideThePointerTableGiveZeroOrLeaveTheResult)
{
    // Device 10 lies past the end of the table and -1 before its start. The raw rows answer 0 for
    // both, while the gui rows set no result, so the value stays undefined and a script can tell
    // it from a true position of 0.
    EXPECT_EQ(CallBuiltin("device_mouse_raw_x", {Num(10)}).value.real, 0.0);
    EXPECT_EQ(CallBuiltin("device_mouse_raw_y", {Num(-1)}).value.real, 0.0);
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {Num(10)}).value.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("device_mouse_y_to_gui", {Num(-1)}).value.Kind(), KIND_UNDEFINED);
}

}  // namespace
