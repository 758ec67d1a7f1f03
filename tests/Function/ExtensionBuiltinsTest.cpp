// The extension rows of the misc family: package queries, option values, and native functions of a real test library defined, called and freed.
#include "BuiltinCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/MiscFamily.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionBinding.h"
#include "Files/Extension/ExtensionCall.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Runner/ExtensionChunk.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Support/GameData.h"
#include "Win32/ExtensionHooks.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using builtin_test::ArrayTexts;
using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Gives the text form of a value of any kind, so one column of strings can hold the expected
// bools, texts and undefined: true reads "1" and undefined reads "undefined".
std::string TextOf(const Value& value)
{
    TextBuilder text;
    text.AppendValue(&value.value);
    return text.Text();
}

// The test library built beside the test program.
std::string NativeLibraryPath()
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path = program;
    // Keeps the folder including its last separator. Without a separator find_last_of returns
    // npos, npos + 1 wraps to 0, and only the bare file name remains.
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"test_native.dll";
    return std::string(path.begin(), path.end());
}

// The name the tests load the library by: the fixtures copy it into the bundle under this name.
constexpr const char* kNativeLibrary = "test_native.dll";

// The bundle with the test library in it and the program's library resolver installed.
class NativeBundleTest : public FileAreaTest {
protected:
    // Copies the test library into the bundle, since names are resolved against that folder. The
    // resolver hook must be installed and the copy made before libraryPath is worked out.
    void SetUp() override
    {
        FileAreaTest::SetUp();
        DLL_InstallHooks(DllHooks{&Win32_ResolveLibraryPath, nullptr, nullptr, nullptr});
        ASSERT_TRUE(CopyFileA(NativeLibraryPath().c_str(), (m_bundle / kNativeLibrary).c_str(), FALSE));
        libraryPath = Win32_ResolveLibraryPath(kNativeLibrary);
    }
    // The library side is reset before the base class deals with the folders, because Windows does
    // not delete a library file that is still loaded.
    void TearDown() override
    {
        Extension_ClearBindings();
        Extension_ClearPackages();
        DLL_ResetForTests();
        DLL_InstallHooks(DllHooks{});
        FileAreaTest::TearDown();
    }
    // Where the bundle's copy resolves to: the path failures name.
    std::string libraryPath;
};

// Registers one package with an option of each kind, values in Base64, and one option of an
// unknown kind. The nameless package in front of it makes sure that lookups go past index 0.
class ExtensionQueriesTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeAll();
        Function_Misc_Register();
        CExtensionPackage package;
        package.name = "Pkg";
        package.version = "1.2.3";
        package.options = {
            {"flag", "VHJ1ZQ==", EXTENSION_OPTION_BOOL},     // "True"
            {"lower", "dHJ1ZQ==", EXTENSION_OPTION_BOOL},    // "true"
            {"speed", "MC4x", EXTENSION_OPTION_REAL},        // "0.1"
            {"title", "aGkgdGhlcmU=", EXTENSION_OPTION_STRING},  // "hi there"
            {"odd", "aGk=", 7},
        };
        Extension_AddPackage(CExtensionPackage{});  // a package with no name comes first
        Extension_AddPackage(package);
    }
    void TearDown() override
    {
        Extension_ClearPackages();
        Function_FreeAll();
    }
};

// A bool option is true only for the exact text "True", so "true" reads as false. The option of
// unknown kind 7 has an undefined value, yet it is still counted, listed by name and present in
// the options struct.
TEST_F(ExtensionQueriesTest, PackagesAreFoundByExactNameAndOptionsDecodeByKind)
{
    EXPECT_EQ(CallBuiltin("extension_exists", {Str("Pkg")}).value.real, 1.0);
    EXPECT_EQ(CallBuiltin("extension_exists", {Str("pkg")}).value.real, 0.0);
    EXPECT_EQ(CallBuiltin("extension_get_version", {Str("Pkg")}).Text(), "1.2.3");
    EXPECT_EQ(CallBuiltin("extension_get_version", {Str("None")}).value.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("extension_get_option_count", {Str("Pkg")}).value.real, 5.0);
    EXPECT_EQ(ArrayTexts(CallBuiltin("extension_get_option_names", {Str("Pkg")})),
              (std::vector<std::string>{"flag", "lower", "speed", "title", "odd"}));

    struct Case {
        const char* option;
        uint32_t kind;
        const char* text;
    };
    const Case cases[] = {
        {"flag", KIND_BOOL, "1"},         {"lower", KIND_BOOL, "0"}, {"title", KIND_STRING, "hi there"},
        {"odd", KIND_UNDEFINED, "undefined"}, {"missing", KIND_UNDEFINED, "undefined"},
    };
    const Value options = CallBuiltin("extension_get_options", {Str("Pkg")});
    ASSERT_EQ(options.value.Kind(), KIND_OBJECT);
    for (const Case& c : cases) {
        const Value value = CallBuiltin("extension_get_option_value", {Str("Pkg"), Str(c.option)});
        EXPECT_EQ(value.value.Kind(), c.kind) << c.option;
        EXPECT_EQ(TextOf(value), c.text) << c.option;
        // Every option but the invented "missing" must be a member, including "odd" whose value is
        // undefined.
        EXPECT_EQ(options.value.obj->HasVar(c.option), std::string(c.option) != "missing") << c.option;
    }
    // The real option is read in single precision and widened.
    const Value speed = CallBuiltin("extension_get_option_value", {Str("Pkg"), Str("speed")});
    // 0.1f widened to double is about 0.100000001490116, which is not equal to the double 0.1, so
    // a plain 0.1 would fail here.
    EXPECT_EQ(speed.value.real, static_cast<double>(0.1f));
    EXPECT_EQ(CallBuiltin("extension_get_option_value", {Str("Nope"), Str("flag")}).value.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("extension_get_options", {Str("Nope")}).value.Kind(), KIND_UNDEFINED);
}

// These entries return plain C values, so an unknown package or option cannot come back as
// undefined: it gives an empty string or 0 instead. A bool option asked for as a number gives 1
// for true.
TEST_F(ExtensionQueriesTest, RunnerInterfaceEntriesReadTheSameValues)
{
    EXPECT_STREQ(Extension_GetVersionByName("Pkg"), "1.2.3");
    EXPECT_STREQ(Extension_GetVersionByName("Nope"), "");
    EXPECT_EQ(Extension_GetOptionReal("Pkg", "speed"), static_cast<double>(0.1f));
    EXPECT_EQ(Extension_GetOptionReal("Pkg", "flag"), 1.0);
    EXPECT_EQ(Extension_GetOptionReal("Pkg", "missing"), 0.0);
    EXPECT_STREQ(Extension_GetOptionText("Pkg", "title"), "hi there");
    EXPECT_STREQ(Extension_GetOptionText("Nope", "title"), "");
    RValue value = RValue_MakeUndefined();
    Extension_GetOptionValueByName(&value, "Pkg", "lower");
    EXPECT_EQ(value.Kind(), KIND_BOOL);
    // The entry writes into the caller's value, and the caller frees it.
    RValue_Free(&value);
}

// Reads string options as numbers. "2.5" converts, and "hi there" falls back to 0 without the
// script error that a failed conversion might raise.
TEST_F(ExtensionQueriesTest, OptionRealsNeverRaise)
{
    // Drops the fixture's packages, as this test uses the name "Pkg" for a package of its own.
    Extension_ClearPackages();
    CExtensionPackage package;
    package.name = "Pkg";
    package.options = {{"title", "aGkgdGhlcmU=", EXTENSION_OPTION_STRING},  // "hi there"
                       {"count", "Mi41", EXTENSION_OPTION_STRING}};          // "2.5"
    Extension_AddPackage(package);
    ScriptErrorCapture errors;
    EXPECT_EQ(Extension_GetOptionReal("Pkg", "title"), 0.0);
    EXPECT_EQ(Extension_GetOptionReal("Pkg", "count"), 2.5);
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
}

// Function lookups by name and by id over packages: in package order, by name or external name.
TEST(ExtensionLookups, PackagesAreWalkedInOrder)
{
    // Builds a package with a single file that holds all the given functions, which is enough
    // because these lookups go by package order, name and id.
    auto package = [](const char* name, const char* origin, std::vector<CExtensionFunction> functions) {
        CExtensionPackage record;
        record.name = name;
        record.origin = origin;
        record.files = {CExtensionFile{"lib.dll", 0, "", "", std::move(functions)}};
        return record;
    };
    auto function = [](const char* name, const char* external, int32_t id) {
        CExtensionFunction record;
        record.name = name;
        record.externalName = external;
        record.id = id;
        return record;
    };
    Extension_ClearPackages();
    Extension_AddPackage(package("First", "someone",
                                 {function("shared", "shared", 7), function("unbound", "unbound", -1),
                                  function("", "nameless", 3), function("nice", "ext_symbol", 4)}));
    // A gap in the package list: the walk must step over it to reach "Second" and "Engine".
    Extension_AddEmptyEntry();
    Extension_AddPackage(package("Second", "someone",
                                 {function("shared", "shared", 2), function("unbound", "unbound", 5),
                                  function("named", "named", 3)}));
    Extension_AddPackage(package("Engine", EXTENSION_ENGINE_ORIGIN, {function("engine_fn", "engine_fn", 9)}));

    struct IdCase {
        const char* name;
        int32_t id;
    };
    const IdCase ids[] = {
        {"shared", 7},      // the lower package wins over the lower id
        {"ext_symbol", 4},  // found by its external name
        {"nice", 4},
        {"unbound", 5},     // the first with an id of 0 or more
        {"engine_fn", 9},   // the engine's own package is looked in too
        {"", -1},
        {"missing", -1},
    };
    // Checks both layers. The package layer returns the raw id, and Function_Find returns it
    // shifted by 500000, so "shared" is 7 in one and 500007 in the other. For an unknown name the
    // output stays at -1.
    for (const IdCase& c : ids) {
        EXPECT_EQ(Extension_GetFunctionId(c.name), c.id) << c.name;
        int32_t found = -1;
        EXPECT_EQ(Function_Find(c.name, &found), c.id >= 0) << c.name;
        EXPECT_EQ(found, c.id >= 0 ? 500000 + c.id : -1) << c.name;
    }
    EXPECT_EQ(Extension_GetFunctionId(nullptr), -1);

    struct NameCase {
        int32_t id;
        const char* name;
    };
    // The way back from id to name. Ids 7 and 2 both give "shared", as each belongs to a function
    // of that name in a different package.
    const NameCase names[] = {
        {7, "shared"}, {2, "shared"}, {3, "named"},  // the first package's function of id 3 has no name
        {9, "engine_fn"}, {6, nullptr}, {-1, nullptr},
    };
    for (const NameCase& c : names) {
        const char* name = Extension_GetFunctionName(c.id);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.id;
        } else {
            EXPECT_STREQ(name, c.name) << c.id;
        }
    }
    Extension_ClearPackages();
}

// Each row passes one argument too many or too few and expects the message with that row's own
// function name.
TEST_F(ExtensionQueriesTest, WrongArgumentCountsRaiseEachRowsMessage)
{
    struct Case {
        const char* name;
        int given;
        const char* message;
    };
    const Case cases[] = {
        {"extension_exists", 2, "extension_exists() - requires one argument to be passed in"},
        {"extension_get_version", 0, "extension_get_version() - requires one argument to be passed in"},
        {"extension_get_options", 2, "extension_get_options() - requires one argument to be passed in"},
        {"extension_get_option_count", 2, "extension_get_option_count() - requires one argument to be passed in"},
        {"extension_get_option_names", 3, "extension_get_option_names() - requires one argument to be passed in"},
        {"extension_get_option_value", 1, "extension_get_option_value() - requires two arguments to be passed in"},
    };
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        // Cleared per row so that a call which raises nothing cannot pass on the message before
        // it.
        errors.Clear();
        const Value result = CallBuiltin(c.name, std::vector<Value>(static_cast<size_t>(c.given), Str("Pkg")));
        EXPECT_EQ(errors.LastError(), c.message) << c.name;
    }
}

// An image holding an EXTN payload: records and texts are addressed by absolute image offsets.
class ImageBuilder {
public:
    // Appends one 32-bit word and returns its offset, which later records use to point at it.
    // memcpy writes it in the machine's byte order without needing alignment.
    uint32_t Word(uint32_t value)
    {
        const uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + 4);
        std::memcpy(&bytes[at], &value, 4);
        return at;
    }
    // Fills in a word written earlier as a placeholder, needed where a list stands before the
    // record it points to.
    void SetWord(uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
    // Stores the text with its closing zero and pads to a multiple of four, so the next word is
    // aligned: "Pads" takes 5 bytes and is padded to 8.
    uint32_t Text(const char* text)
    {
        const uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return at;
    }
    // Eight zero bytes come first, so the first word lands at offset 8. No real record can then
    // have offset 0, which the format uses for "nothing here".
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
};

TEST(ExtensionChunk, PackagesAndOptionsAreReadFromTheImage)
{
    ImageBuilder image;
    // The payload is a count followed by that many package offsets: 2, the slot of "Pads" and a 0.
    // The slot is patched once the record's offset is known.
    const uint32_t payload = image.Word(2);
    const uint32_t first = image.Word(0);
    image.Word(0);  // a package offset of 0: an empty entry
    const uint32_t name = image.Text("Pads");
    const uint32_t version = image.Text("2.0.1");
    const uint32_t origin = image.Text("someone");
    const uint32_t optionName = image.Text("speed");
    const uint32_t optionValue = image.Text("MC4x");
    const uint32_t option = image.Word(optionName);
    image.Word(optionValue);
    image.Word(EXTENSION_OPTION_REAL);
    // A list is a count followed by offsets. Here it holds the option record and a 0, and both
    // count, so extension_get_option_count gives 2.
    const uint32_t options = image.Word(2);
    image.Word(option);
    image.Word(0);  // an option offset of 0 keeps its defaults
    const uint32_t files = image.Word(0);
    // A package record is six words: origin, name, version, a word left 0, the file list and the
    // option list.
    const uint32_t record = image.Word(origin);
    for (uint32_t word : {name, version, 0u, files, options}) image.Word(word);
    image.SetWord(first, record);
    GameData_SetImage(image.bytes.data(), static_cast<uint32_t>(image.bytes.size()));
    // The length covers the count and two offsets, 3 * 4 = 12 bytes.
    ASSERT_TRUE(ExtensionChunk_Load(image.bytes.data() + payload, 12, image.bytes.data()));

    Function_FreeAll();
    Function_Misc_Register();
    EXPECT_EQ(Extension_PackageCount(), 2);
    EXPECT_EQ(Extension_GetPackage(1), nullptr);
    EXPECT_EQ(Extension_FindPackage("Pads"), 0);
    EXPECT_EQ(CallBuiltin("extension_get_version", {Str("Pads")}).Text(), "2.0.1");
    EXPECT_EQ(CallBuiltin("extension_get_option_count", {Str("Pads")}).value.real, 2.0);
    EXPECT_EQ(CallBuiltin("extension_get_option_value", {Str("Pads"), Str("speed")}).value.real,
              static_cast<double>(0.1f));
    // A chunk whose package list runs past its length is refused and leaves no package.
    ConsoleCapture errors(&ErrorConsole);
    // With a length of 8 there is room for the count and one offset, but the count still says 2.
    // The refusal also removes the packages that the first load had put in.
    EXPECT_FALSE(ExtensionChunk_Load(image.bytes.data() + payload, 8, image.bytes.data()));
    EXPECT_EQ(Extension_PackageCount(), 0);
    EXPECT_EQ(errors.Text(), "EXTN: the package list lies outside the chunk\n");
    // The image belongs to this test's local vector, so the global pointer to it is withdrawn
    // before the vector goes away.
    GameData_SetImage(nullptr, 0);
    Function_FreeAll();
}

// One package of one file of one function, built so that a case can damage one field of it.
struct HostileChunk {
    ImageBuilder image;
    uint32_t payload = 0, package = 0, files = 0, file = 0, function = 0, options = 0;

    // Texts are written before the records that name them, so a record's words stay side by side
    // and can be damaged at fixed distances: in a function +4 is the id and +20 the argument
    // count, in a file +16 is the function count and +20 the function offset, in a package +4 is
    // the name and +16 the file list.
    HostileChunk()
    {
        payload = image.Word(1);
        const uint32_t packageSlot = image.Word(0);
        const uint32_t name = image.Text("f");
        function = image.Word(name);
        for (uint32_t word : {3u, 0u, 2u, name, 2u, 2u, 2u}) image.Word(word);
        file = image.Word(image.Text("lib.dll"));
        for (uint32_t word : {0u, 0u, 0u, 1u, function}) image.Word(word);
        files = image.Word(1);
        image.Word(file);
        options = image.Word(0);
        const uint32_t origin = image.Text("someone");
        const uint32_t packageName = image.Text("Pkg");
        package = image.Word(origin);
        for (uint32_t word : {packageName, 0u, 0u, files, options}) image.Word(word);
        image.SetWord(packageSlot, package);
    }
    // Loads with the length of a count and one offset, 8 bytes. The image is registered only for
    // the duration of the load, as it lives inside this object.
    bool Load()
    {
        GameData_SetImage(image.bytes.data(), static_cast<uint32_t>(image.bytes.size()));
        const bool loaded = ExtensionChunk_Load(image.bytes.data() + payload, 8, image.bytes.data());
        GameData_SetImage(nullptr, 0);
        return loaded;
    }
};

TEST(ExtensionChunk, DamagedChunksFailTheLoadNamingTheDamage)
{
    // The undamaged chunk has to load first, or the refusals below could come from a mistake in
    // the builder and not from the damage.
    ASSERT_TRUE(HostileChunk().Load());
    EXPECT_EQ(Extension_GetFunctionId("f"), 3);
    struct Case {
        const char* what;
        // A lambda without captures converts to this function pointer, so each row can carry its
        // own damage.
        void (*damage)(HostileChunk&);
        const char* message;
    };
    // Each row changes one word of the image. An id of 0xFFFFFFFF is -1 when read as signed, and
    // one past EXTENSION_MAX_FUNCTION_ID tests the limit's edge. A wild package offset is noticed
    // at the origin name, the record's first field.
    const Case cases[] = {
        {"huge id", [](HostileChunk& c) { c.image.SetWord(c.function + 4, 0x7FFFFFFEu); },
         "EXTN: package 0: the function id is damaged\n"},
        {"id past the limit", [](HostileChunk& c) { c.image.SetWord(c.function + 4, EXTENSION_MAX_FUNCTION_ID + 1); },
         "EXTN: package 0: the function id is damaged\n"},
        {"negative id", [](HostileChunk& c) { c.image.SetWord(c.function + 4, 0xFFFFFFFFu); },
         "EXTN: package 0: the function id is damaged\n"},
        {"function list past the image", [](HostileChunk& c) { c.image.SetWord(c.file + 16, 0x40000000u); },
         "EXTN: package 0: the function list lies outside the game data\n"},
        {"file list past the image", [](HostileChunk& c) { c.image.SetWord(c.package + 16, 0xFFFFFFF0u); },
         "EXTN: package 0: the file list lies outside the game data\n"},
        {"option list count past the image", [](HostileChunk& c) { c.image.SetWord(c.options, 0x10000000u); },
         "EXTN: package 0: the option list lies outside the game data\n"},
        {"argument types past the image", [](HostileChunk& c) { c.image.SetWord(c.function + 20, 0x3FFFFFFFu); },
         "EXTN: package 0: the argument types lies outside the game data\n"},
        {"name outside the image", [](HostileChunk& c) { c.image.SetWord(c.package + 4, 0x7FFFFFFFu); },
         "EXTN: package 0: the package name lies outside the game data\n"},
        {"function offset of 0", [](HostileChunk& c) { c.image.SetWord(c.file + 20, 0); },
         "EXTN: package 0: a function offset of 0 is damaged\n"},
        {"package past the image", [](HostileChunk& c) { c.image.SetWord(c.payload + 4, 0x7FFFFFF0u); },
         "EXTN: package 0: the origin name lies outside the game data\n"},
    };
    for (const Case& c : cases) {
        // A fresh chunk per row keeps the damage of one row out of the next.
        HostileChunk chunk;
        c.damage(chunk);
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_FALSE(chunk.Load()) << c.what;
        EXPECT_EQ(errors.Text(), c.message) << c.what;
        EXPECT_EQ(Extension_PackageCount(), 0) << c.what;
        // The function of the chunk that loaded at the start must be gone too, so a failed load
        // leaves nothing of the old packages behind.
        EXPECT_EQ(Extension_GetFunctionId("f"), -1) << c.what;
    }
    Extension_ClearBindings();
    Extension_ClearPackages();
}

// A package whose library is the test library: its functions are bound by id and called as the
// interpreter calls extension functions.
TEST_F(NativeBundleTest, PackageFunctionsAreBoundAndCalledById)
{
    ImageBuilder image;
    // Two slots are reserved: the first for the package to be called, the second for the engine's
    // own package. Both are patched when their records exist.
    const uint32_t payload = image.Word(2);
    const uint32_t firstPackage = image.Word(0);
    const uint32_t enginePackage = image.Word(0);
    const uint32_t libraryName = image.Text(kNativeLibrary);
    // A function record: name, id, kind, return type, external name, argument types.
    auto function = [&image](const char* name, uint32_t id, uint32_t returnType, std::vector<uint32_t> types) {
        // The name text goes in before the record, since a text written in between would split the
        // record's words.
        const uint32_t text = image.Text(name);
        const uint32_t at = image.Word(text);
        for (uint32_t word : {id, 0u, returnType, text, static_cast<uint32_t>(types.size())}) image.Word(word);
        for (uint32_t type : types) image.Word(type);
        return at;
    };
    // In these records type 2 is a number and 1 a text, unlike external_define, where 0 is a
    // number and 1 a text.
    const uint32_t add = function("real_rr", 0, 2, {2, 2});
    const uint32_t length = function("text_s", 2, 1, {1});
    const uint32_t hidden = function("real_r", 1, 2, {2});
    auto file = [&image, libraryName](uint32_t kind, std::vector<uint32_t> functions) {
        const uint32_t at = image.Word(libraryName);
        for (uint32_t word : {0u, 0u, kind, static_cast<uint32_t>(functions.size())}) image.Word(word);
        for (uint32_t f : functions) image.Word(f);
        return at;
    };
    const uint32_t callable = file(0, {add, length});
    // "real_r" exists in the library, but its file's kind marks it as not callable, so a call by
    // its id must do nothing.
    const uint32_t notHere = file(EXTENSION_FILE_NOT_CALLABLE, {hidden});
    const uint32_t files = image.Word(2);
    image.Word(callable);
    image.Word(notHere);
    const uint32_t name = image.Text("Natives");
    const uint32_t record = image.Word(image.Text("someone"));
    for (uint32_t word : {name, 0u, 0u, files, 0u}) image.Word(word);
    image.SetWord(firstPackage, record);
    // The engine's own package names a function of a higher id that must stay unbound.
    const uint32_t engineFunction = function("real_none", 9, 2, {});
    const uint32_t engineFile = file(0, {engineFunction});
    const uint32_t engineFiles = image.Word(1);
    image.Word(engineFile);
    const uint32_t engineOrigin = image.Text(EXTENSION_ENGINE_ORIGIN);
    const uint32_t engineName = image.Text("Engine");
    const uint32_t engineRecord = image.Word(engineOrigin);
    for (uint32_t word : {engineName, 0u, 0u, engineFiles, 0u}) image.Word(word);
    image.SetWord(enginePackage, engineRecord);

    GameData_SetImage(image.bytes.data(), static_cast<uint32_t>(image.bytes.size()));
    ASSERT_TRUE(ExtensionChunk_Load(image.bytes.data() + payload, 12, image.bytes.data()));
    GameData_SetImage(nullptr, 0);

    // Function_Find reports 500000 plus the id from the chunk, so ids 0, 2 and 9 become 500000,
    // 500002 and 500009.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("real_rr", &id));
    EXPECT_EQ(id, 500000);
    ASSERT_TRUE(Function_Find("text_s", &id));
    EXPECT_EQ(id, 500002);
    // The engine's own package is found by name, but its function is never bound.
    ASSERT_TRUE(Function_Find("real_none", &id));
    EXPECT_EQ(id, 500009);
    EXPECT_EQ(Extension_GetCallKind(1), EXTENSION_FILE_NOT_CALLABLE);
    // -1 stands for an id without a binding, unlike id 1, which has one whose kind forbids the
    // call.
    EXPECT_EQ(Extension_GetCallKind(9), -1);

    // Extension_Call takes the id without the 500000 offset. "real_rr" weights its second argument
    // by 100: 3 + 4 * 100 = 403.
    const Value sum = [] {
        Value out;
        RValue args[2] = {RValue_MakeReal(3), RValue_MakeReal(4)};
        Extension_Call(nullptr, nullptr, 0, 2, args, &out.value);
        return out;
    }();
    EXPECT_EQ(sum.value.real, 403.0);
    Value text;
    RValue word = RValue_MakeUndefined();
    RValue_SetString(&word, "abcde");
    Extension_Call(nullptr, nullptr, 2, 1, &word, &text.value);
    // The argument stays the caller's after the call, so the test frees the string itself.
    RValue_Free(&word);
    EXPECT_EQ(text.Text(), "5");
    Value untouched;
    RValue one = RValue_MakeReal(1);
    Extension_Call(nullptr, nullptr, 1, 1, &one, &untouched.value);
    // The output is still undefined, as Value starts out, which shows that the call wrote no
    // answer.
    EXPECT_EQ(untouched.value.Kind(), KIND_UNDEFINED);
    Value engine;
    Extension_Call(nullptr, nullptr, 9, 0, nullptr, &engine.value);
    EXPECT_EQ(engine.value.Kind(), KIND_UNDEFINED);
}

// Adds the function table with the misc family to the bundle fixture, so scripts' external_define
// and external_call run against the real library.
class ExternalCallTest : public NativeBundleTest {
protected:
    void SetUp() override
    {
        NativeBundleTest::SetUp();
        Function_FreeAll();
        Function_Misc_Register();
    }
    void TearDown() override
    {
        // The table goes first and the libraries after it, the reverse of SetUp.
        Function_FreeAll();
        NativeBundleTest::TearDown();
    }
    // external_define(library, name, 0, result kind, kinds...).
    Value Define(const char* name, int resultKind, const std::vector<int>& kinds, const std::string& dll = "")
    {
        // An empty dll argument means the bundle's test library. The number of kinds is passed
        // ahead of the kinds, because external_define checks the two against each other.
        std::vector<Value> args = {Str((dll.empty() ? library : dll).c_str()), Str(name), Num(0), Num(resultKind),
                                   Num(static_cast<double>(kinds.size()))};
        for (int kind : kinds) args.push_back(Num(kind));
        return CallBuiltin("external_define", args);
    }
    std::string library = kNativeLibrary;
};

// Every mixed signature of up to four arguments, with both result kinds: argument i (real value i + 1,
// or a text of i + 5 characters) comes back weighted by 100 to the power i.
TEST_F(ExternalCallTest, EveryMixedSignatureReceivesItsArgumentsInOrder)
{
    ScriptErrorCapture errors;
    for (int count = 0; count <= 4; ++count) {
        // The bits of mask choose the kinds: a set bit i makes argument i a text. For 0 to 4
        // arguments that is 1 + 2 + 4 + 8 + 16 = 31 signatures, each run with both result kinds.
        for (int mask = 0; mask < (1 << count); ++mask) {
            std::string code;
            std::vector<int> kinds;
            std::vector<Value> args;
            // The library's functions without arguments answer 7, so a call that never happened is
            // not mistaken for a correct 0.
            double expected = count == 0 ? 7.0 : 0.0;
            for (int i = 0; i < count; ++i) {
                const bool text = (mask >> i & 1) != 0;
                code += text ? 's' : 'r';
                kinds.push_back(text ? 1 : 0);
                args.push_back(text ? Str(std::string(static_cast<size_t>(i + 5), 'x').c_str()) : Num(i + 1));
                // For "rs" the number 1 and a text of 6 characters give 1 + 6 * 100 = 601. Swapped
                // or lost arguments would change the digits.
                expected += (text ? i + 5 : i + 1) * std::pow(100.0, i);
            }
            if (code.empty()) code = "none";
            for (int resultKind : {0, 1}) {
                const std::string name = (resultKind == 0 ? "real_" : "text_") + code;
                const Value id = Define(name.c_str(), resultKind, kinds);
                ASSERT_GE(id.value.real, 0.0) << name;
                // external_call expects the id in front of the arguments. It is taken out again
                // below, so the second result kind can put its own id there.
                args.insert(args.begin(), id);
                const Value result = CallBuiltin("external_call", args);
                args.erase(args.begin());
                if (resultKind == 0) {
                    EXPECT_EQ(result.value.real, expected) << name;
                } else {
                    // The text form is a whole number without decimals, hence the cast before it
                    // is turned into a string.
                    EXPECT_EQ(result.Text(), std::to_string(static_cast<long long>(expected))) << name;
                }
            }
        }
    }
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();
}

TEST_F(ExternalCallTest, FiveToSixteenRealsArePassedInOrder)
{
    for (int count = 5; count <= 16; ++count) {
        const std::string name = "reals_" + std::to_string(count);
        const Value id = Define(name.c_str(), 0, std::vector<int>(static_cast<size_t>(count), 0));
        std::vector<Value> args = {id};
        double expected = 0.0;
        for (int i = 0; i < count; ++i) {
            args.push_back(Num(i + 0.5));
            // Each argument is weighted by its position, so a swap changes the sum. Five arguments
            // give 0.5 + 3 + 7.5 + 14 + 22.5 = 47.5, and halves are exact in binary, which allows
            // an exact comparison.
            expected += (i + 0.5) * (i + 1);
        }
        EXPECT_EQ(CallBuiltin("external_call", args).value.real, expected) << name;
    }
}

// The rows lack the count, give a count of 2 with one kind, and mix a text into five arguments.
// "a.dll" does not exist, so an attempt to load it would raise a different message than the one
// expected.
TEST_F(ExternalCallTest, DefinitionsAreCheckedBeforeAnythingLoads)
{
    struct Case {
        std::vector<Value> args;
        const char* error;
    };
    const Case cases[] = {
        {{Str("a.dll"), Str("f"), Num(0), Num(0)}, "Wrong number of arguments to external_define()"},
        {{Str("a.dll"), Str("f"), Num(0), Num(0), Num(2), Num(0)}, "Wrong number of arguments to external_define()"},
        {{Str("a.dll"), Str("f"), Num(0), Num(0), Num(5), Num(0), Num(0), Num(1), Num(0), Num(0)},
         "DLL functions with more than 4 arguments cannot have string arguments"},
    };
    ScriptErrorCapture errors;
    for (const Case& c : cases) {
        errors.Clear();
        EXPECT_EQ(CallBuiltin("external_define", c.args).value.real, -1.0);
        EXPECT_EQ(errors.LastError(), c.error);
    }
    // One more than the 16 arguments allowed, all of them numbers, so the rule about texts cannot
    // be what refuses it.
    std::vector<Value> seventeen = {Str("a.dll"), Str("f"), Num(0), Num(0), Num(17)};
    for (int i = 0; i < 17; ++i) seventeen.push_back(Num(0));
    EXPECT_EQ(CallBuiltin("external_define", seventeen).value.real, -1.0);
    EXPECT_EQ(errors.LastError(), "DLL functions can have at most 16 arguments");
    // No refused definition may leave a record behind.
    EXPECT_EQ(DLL_FunctionCount(), 0);
}

// An id of -1, the answer of a failed define, gives -1 back, whereas an unknown id or a wrong
// number of arguments gives 0. None of them raises a script error.
TEST_F(ExternalCallTest, CallsThatCannotRunGiveTheirFixedAnswers)
{
    ScriptErrorCapture errors;
    EXPECT_EQ(CallBuiltin("external_call", {Num(-1)}).value.real, -1.0);
    EXPECT_EQ(CallBuiltin("external_call", {Num(99)}).value.real, 0.0);
    const Value add = Define("real_rr", 0, {0, 0});
    // The same function bound again reuses its record.
    EXPECT_EQ(Define("real_rr", 0, {0, 0}).value.real, add.value.real);
    EXPECT_EQ(CallBuiltin("external_call", {add, Num(1)}).value.real, 0.0);
    EXPECT_EQ(CallBuiltin("external_call", {add, Num(1), Num(2)}).value.real, 201.0);
    const Value null = Define("null_text", 1, {});
    const Value text = CallBuiltin("external_call", {null});
    EXPECT_EQ(text.value.Kind(), KIND_STRING);
    // A null text from the library stays a string by kind but has no characters to point at, so
    // code reading such a result must expect a null pointer.
    EXPECT_EQ(RValue_StringText(&text.value), nullptr);
    EXPECT_TRUE(errors.Errors().empty()) << errors.LastError();

    // A freed library answers 0 for every function bound from it.
    CallBuiltin("external_free", {Str(library.c_str())});
    EXPECT_EQ(CallBuiltin("external_call", {add, Num(1), Num(2)}).value.real, 0.0);
    // The record itself outlives the free with its module cleared, so ids held by a script remain
    // valid to pass and simply answer 0.
    EXPECT_EQ(DLL_GetFunction(static_cast<int32_t>(add.value.real))->module, nullptr);
}

// Scripts get the same short message for any failure, and the details go to the release console:
// the resolved path and argument kinds for a missing function, the system's error and a reason for
// a missing library.
TEST_F(ExternalCallTest, MissingFunctionsAndLibrariesAreReported)
{
    ScriptErrorCapture errors;
    ConsoleCapture console(&ReleaseConsole);
    EXPECT_EQ(Define("no_such_function", 0, {0, 1}).value.real, -1.0);
    EXPECT_EQ(errors.LastError(), "Error defining an external function.");
    EXPECT_TRUE(console.Contains("Could not find function \"no_such_function\" in \"" + libraryPath +
                                 "\" with argument types [0, 1].\n"))
        << console.Text();
    EXPECT_EQ(Define("f", 0, {}, "absent.dll").value.real, -1.0);
    EXPECT_TRUE(console.Contains("LoadLibraryW(\"absent.dll\") failed with error code")) << console.Text();
    EXPECT_TRUE(console.Contains(". File doesn't exist.\n")) << console.Text();
}

TEST_F(ExternalCallTest, LibrariesComeFromTheBundleOrVariantsNeverTheSaveArea)
{
    ScriptErrorCapture errors;
    ConsoleCapture console(&ReleaseConsole);
    // Only the "_x64" variant lies in the bundle: it loads under the requested name's path.
    ASSERT_TRUE(CopyFileA(library.c_str(), (m_bundle / "plugin_x64.dll").c_str(), FALSE));
    // "plugin.dll" itself does not exist in the bundle, so success here proves that the variant
    // was tried. The call then shows that it is the test library: "real_r" returns its argument.
    const Value variant = Define("real_r", 0, {0}, "plugin.dll");
    ASSERT_GE(variant.value.real, 0.0) << console.Text();
    EXPECT_EQ(CallBuiltin("external_call", {variant, Num(4)}).value.real, 4.0);
    // A library written into the save area is not loaded from there.
    ASSERT_TRUE(CopyFileA(library.c_str(), (m_save / "saved.dll").c_str(), FALSE));
    errors.Clear();
    EXPECT_EQ(Define("real_r", 0, {0}, "saved.dll").value.real, -1.0);
    EXPECT_EQ(errors.LastError(), "Error defining an external function.");

    // Names with folder parts load only from inside the bundle: the save area's absolute path, the
    // library's build path and a bundle folder that lacks the file are refused without a load.
    ASSERT_TRUE(CreateDirectoryA((m_bundle / "sub").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(library.c_str(), (m_bundle / "sub\\inner.dll").c_str(), FALSE));
    const Value inner = Define("real_r", 0, {0}, "sub\\inner.dll");
    ASSERT_GE(inner.value.real, 0.0) << console.Text();
    EXPECT_EQ(CallBuiltin("external_call", {inner, Num(6)}).value.real, 6.0);
    // The first two are absolute paths to real library files, so the refusal comes from where they
    // lie and not from a missing file.
    for (const std::string& refused : {m_save / "saved.dll", NativeLibraryPath(), std::string("sub\\saved.dll")}) {
        console.Clear();
        EXPECT_EQ(Define("real_r", 0, {0}, refused).value.real, -1.0) << refused;
        // Comparing the whole console text shows that nothing else was logged, such as a failed
        // LoadLibraryW.
        EXPECT_EQ(console.Text(), "Unable to load DLL " + refused +
                                      ": a library with a folder in its name loads only from the game's folder\n");
    }
}

// A bare name the system takes for a device is no library, nor is a name leading out of the bundle, and
// a failed load diagnoses only a name that resolved: the diagnosis opens and reads the named file, so
// it never opens a device even when a variant of the name was tried.
TEST_F(ExternalCallTest, RefusedNamesAreNeitherLoadedNorOpened)
{
    ScriptErrorCapture errors;
    ConsoleCapture console(&ReleaseConsole);
    ScratchFolder outside("outside");
    ASSERT_TRUE(CopyFileA(library.c_str(), (outside / "plugin.dll").c_str(), FALSE));
    // Cuts the scratch folder's own name out of its path and puts "..\" before it, giving a
    // relative name that leaves the bundle by one step.
    const std::string traversal = "..\\" + outside.Path().substr(outside.Path().find("tandrel-")) + "plugin.dll";
    // Windows reads a device name with an extension, a trailing dot or a space before the dot
    // still as that device, which is why forms like "aux .dll" and "CON." are in the list.
    for (const std::string& refused : {std::string("NUL"), std::string("nul.dll"), std::string("CONIN$"),
                                       std::string("aux .dll"), std::string("COM1"), std::string("LPT1.dll"),
                                       std::string("CON."), traversal}) {
        EXPECT_EQ(Win32_ResolveLibraryPath(refused.c_str()), "") << refused;
        console.Clear();
        EXPECT_EQ(Define("real_r", 0, {0}, refused).value.real, -1.0) << refused;
        // A diagnosis follows the system's message as ". <text>".
        EXPECT_EQ(console.Text().find("\"). "), std::string::npos) << console.Text();
    }
    // Starts with the letters of a device name but is an ordinary file name, so it is returned
    // unchanged and not as the empty string of a refusal.
    EXPECT_EQ(Win32_ResolveLibraryPath("console.dll"), "console.dll") << "near misses go to the system's search";
}

// A library freed and defined again binds its functions anew: they answer again.
TEST_F(ExternalCallTest, FreedLibrariesDefinedAgainAnswerAgain)
{
    const Value add = Define("real_rr", 0, {0, 0});
    ASSERT_GE(add.value.real, 0.0);
    CallBuiltin("external_free", {Str(library.c_str())});
    EXPECT_EQ(CallBuiltin("external_call", {add, Num(1), Num(2)}).value.real, 0.0);
    const Value again = Define("real_rr", 0, {0, 0});
    // The second define fills the old record again, so the id stays the same and a script that
    // kept it gets answers again.
    EXPECT_EQ(again.value.real, add.value.real);
    EXPECT_EQ(CallBuiltin("external_call", {again, Num(1), Num(2)}).value.real, 201.0);
}

TEST_F(ExternalCallTest, PreGraphicsCallsTheFirstLibraryThatExists)
{
    ConsoleCapture errors(&ErrorConsole);
    // "init_text" returns the text last handed to the initialisation, which tells whether it ran
    // and with which argument.
    const Value text = Define("init_text", 1, {});
    // Libraries outside the bundle are not taken, so the list goes on to the bundle's: one named by its
    // path, and one of a bare name that only the current directory holds.
    ScratchFolder elsewhere("elsewhere");
    ASSERT_TRUE(CopyFileA(NativeLibraryPath().c_str(), (elsewhere / "stray.dll").c_str(), FALSE));
    // The current directory belongs to the whole process, so it is saved here and put back right
    // after the call, before any check.
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.Path().c_str()));
    // The list is separated by "|" and tried from left to right. Two entries that must be passed
    // over stand in front of the right one.
    const std::string outside = NativeLibraryPath() + "|stray.dll|" + library;
    Extension_CallInitFunction(outside.c_str(), "PreGraphicsInitialisation", "first");
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(errors.Text(), "");
    EXPECT_EQ(CallBuiltin("external_call", {text}).Text(), "first");
    // Two bars in a row make an empty entry, which is skipped like the absent library before it.
    const std::string list = std::string("absent.dll||") + library + "|" + library;
    Extension_CallInitFunction(list.c_str(), "PreGraphicsInitialisation", "ready");
    EXPECT_EQ(errors.Text(), "");
    EXPECT_EQ(CallBuiltin("external_call", {text}).Text(), "ready");
    // An error is reported once for the whole list, and only when no entry could be used.
    Extension_CallInitFunction("absent.dll|gone.dll", "PreGraphicsInitialisation", "x");
    EXPECT_EQ(errors.Text(), "Failed to initialized extension, tried files: absent.dll|gone.dll.\n");
    ConsoleCapture release(&ReleaseConsole);
    // A missing entry point returns -1. The argument kinds are shown as [1], since such a function
    // takes a single text.
    EXPECT_EQ(DLL_LoadAndCall(library.c_str(), "no_such_entry", "x"), -1);
    EXPECT_TRUE(release.Contains("Could not find function \"no_such_entry\" in \"" + libraryPath +
                                 "\" with argument types [1].\n"))
        << release.Text();
}

// Binding an export named "RegisterCallbacks" hands it the runner's event and ds_map entries.
TEST_F(ExternalCallTest, RegisterCallbacksReceivesTheRunnersEntries)
{
    // The hooks must be installed before the define, because the callbacks are handed over while
    // "RegisterCallbacks" is being bound.
    Win32_InstallExtensionHooks();
    ASSERT_GE(Define("RegisterCallbacks", 0, {0, 0, 0, 0}).value.real, 0.0);
    const Value make = Define("make_map_through_callbacks", 0, {});
    // The library builds a map through the entries it was given and returns its id. Finding 42
    // under "answer" in the runner's own store shows that both sides work on the same maps.
    const double map = CallBuiltin("external_call", {make}).value.real;
    ASSERT_GE(map, 0.0);
    CDS_Map* made = DS_GetMap(static_cast<int32_t>(map));
    ASSERT_NE(made, nullptr);
    RValue* answer = made->FindText("answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->real, 42.0);
    DS_DestroyAll();
}

TEST(ExternalCallDiagnosis, NonLibrariesAreNamed)
{
    ScratchFolder folder("diagnose");
    struct Case {
        const char* file;
        std::string bytes;
        const char* diagnosis;
    };
    // The literal is split after "\x7f" because the E that follows is a hex digit and would become
    // part of the escape. Read as a little-endian word, the first two bytes 7f 45 are the 0x457f
    // of the message.
    std::string elf = "\x7f" "ELF" + std::string(100, '\0');
    // Built by offset: 2 + 58 = 60 puts the header offset 0x80 at 0x3C, and 60 + 4 + 64 = 128 =
    // 0x80 is where "PE" then stands. The bytes 4c 01 are machine 0x014c = 332. Strings with inner
    // zeros need their length given, or they would end at the first one.
    std::string wrongMachine = "MZ" + std::string(58, '\0') + std::string("\x80\0\0\0", 4) + std::string(64, '\0') +
                               std::string("PE\0\0\x4c\x01", 6) + std::string(40, '\0');
    const Case cases[] = {
        {"empty.dll", "", "The file is empty."},
        {"tiny.dll", "MZ", "The file is too small to be a valid DLL."},
        {"elf.so", elf, "The file is not a valid DLL (expected a 0x5a4d signature, got 0x457f). Looks like a "
                        "Mac/Linux binary (ELF)."},
        {"x86.dll", wrongMachine,
         "Machine type mismatch - DLL is type 332 (x86/I386), game is type 34404 (x64/AMD64)."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(folder.WriteFile(c.file, c.bytes));
        EXPECT_EQ(DLL_Diagnose((folder / c.file).c_str()), c.diagnosis) << c.file;
    }
    EXPECT_EQ(DLL_Diagnose(folder.Path().c_str()), "Path points to a directory, not a file.");
    // An empty diagnosis means that nothing was found wrong with the file, as for the real test
    // library.
    EXPECT_EQ(DLL_Diagnose(NativeLibraryPath().c_str()), "");
}

// A sparse 3 GiB file whose PE header lies past 2 GiB: sizes and offsets are read in 64 bits.
TEST(ExternalCallDiagnosis, FilesPastTwoGibibytesAreRead)
{
    ScratchFolder folder("diagnose-large");
    const std::string path = folder / "large.dll";
    constexpr int64_t kSize = 3LL << 30;
    // 0xB0000000 is 2,952,790,016, which is above 2^31 and would turn negative in a signed 32-bit
    // offset, yet lies inside the 3 GiB file.
    constexpr uint32_t kPeOffset = 0xB0000000u;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    // Lets the file take up disk space just for the parts that are written. The result is not
    // checked, as a file system without sparse files still gives a file with the same content.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &done, nullptr);
    // Seeks and writes in one step, and a short write counts as failure too.
    auto writeAt = [file](int64_t offset, const std::string& bytes) {
        LARGE_INTEGER at;
        at.QuadPart = offset;
        DWORD written = 0;
        return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
               WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    };
    std::string head = "MZ" + std::string(58, '\0');
    head.append(reinterpret_cast<const char*>(&kPeOffset), 4);
    EXPECT_TRUE(writeAt(0, head));
    EXPECT_TRUE(writeAt(kPeOffset, std::string("PE\0\0\x4c\x01", 6)));
    LARGE_INTEGER end;
    end.QuadPart = kSize;
    // Moves the end out to 3 GiB without writing data, so the size itself is also beyond 32 signed
    // bits.
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    // The handle was opened without sharing, so it has to be closed before DLL_Diagnose can open
    // the file.
    CloseHandle(file);
    EXPECT_EQ(DLL_Diagnose(path.c_str()),
              "Machine type mismatch - DLL is type 332 (x86/I386), game is type 34404 (x64/AMD64).");
    DeleteFileA(path.c_str());
}

// The external rows follow the event rows, and are left out when native calls are not allowed.
TEST(ExternalRows, FollowTheEventRowsOnlyWhenAllowed)
{
    Function_FreeAll();
    Function_Misc_Register();
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("external_define", &id));
    EXPECT_EQ(id, 5);
    EXPECT_STREQ(Function_GetRecord(6)->name, "external_call");
    EXPECT_STREQ(Function_GetRecord(7)->name, "external_free");
    EXPECT_STREQ(Function_GetRecord(8)->name, "window_handle");
    Function_FreeAll();

    // The choice is made while the rows are registered, so the switch has to be set before that.
    // "window_handle" then moves up from place 8 to 5, which shows that ids depend on this
    // setting.
    CommandLine_SetNoExternalCalls();
    Function_Misc_Register();
    EXPECT_FALSE(Function_Find("external_define", &id));
    EXPECT_FALSE(Function_Find("external_call", &id));
    EXPECT_FALSE(Function_Find("external_free", &id));
    EXPECT_STREQ(Function_GetRecord(5)->name, "window_handle");
    Function_FreeAll();
    // The switch is process-wide and would otherwise hide the external rows from later tests.
    CommandLine_Reset();
}

TEST_F(ExternalCallTest, CallsSwitchedOffAnswerZero)
{
    // The second hook answers whether calls are switched off. Defining still works, and the call
    // that would give 1 + 2 * 100 = 201 answers 0.
    DLL_InstallHooks(DllHooks{nullptr, [] { return true; }, nullptr, nullptr});
    const Value add = Define("real_rr", 0, {0, 0});
    ASSERT_GE(add.value.real, 0.0);
    EXPECT_EQ(CallBuiltin("external_call", {add, Num(1), Num(2)}).value.real, 0.0);
}

}  // namespace
