// The ini_ built-ins through the registry: one current INI, reads with defaults, writes on close, errors without one.
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/FileFamily.h"
#include "Files/Code/Script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the INI built-ins through the registry as a script would, with one current INI that is
// held outside the fixture. Each test passes values made by Str or RValue_MakeReal to Call, which
// finds the function by name, runs it, frees arguments and result, and returns the result as text.
// An INI comes from a string or from a file of the test's areas, and its changes are written when
// it is closed or another is opened. The last test opens none and expects an error from each call
// in its table.
RValue Str(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, text);
    return v;
}

class IniBuiltinsTest : public FileAreaTest {
protected:
    void SetUp() override
    {
        FileAreaTest::SetUp();
        Function_FreeAll();
        File_RegisterBuiltins();
    }
    void TearDown() override
    {
        // Closing writes a changed INI to the save area, so it has to come before the base class
        // takes the areas away.
        File_CloseCurrentIni();
        Function_FreeAll();
        FileAreaTest::TearDown();
    }

    // Calls a built-in and returns its result as text (numbers as "%g"), "<undefined>" for none.
    static std::string Call(const char* name, std::vector<RValue> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const FunctionRecord* record = Function_GetRecord(id);
        RValue result = RValue_MakeUndefined();
        // EXPECT_TRUE only reports an unknown name and lets the call go on, so the record is
        // tested before it is used.
        if (record != nullptr) {
            record->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        }
        // The arguments are given up to this call and freed here, after the built-in has read
        // them; a caller must not use them again.
        for (RValue& a : args) {
            RValue_Free(&a);
        }
        std::string text = "<undefined>";
        if (result.Kind() == KIND_STRING) {
            text = RValue_StringText(&result);
        } else if (result.Kind() == KIND_NUMBER) {
            // Other kinds, a bool included, stay "<undefined>", so the "1" and "0" expected of the
            // exists functions also show that they return numbers.
            char number[64];
            snprintf(number, sizeof number, "%g", result.real);
            text = number;
        }
        RValue_Free(&result);
        return text;
    }
};

TEST_F(IniBuiltinsTest, ReadsWritesAndTheTextOnClose)
{
    // The blank before 7.5 and the letters after it are there on purpose: the number is read from
    // the front as far as it goes.
    Call("ini_open_from_string", {Str("[s]\nname=Ann\nlevel= 7.5xyz\n")});
    EXPECT_EQ(Call("ini_read_string", {Str("s"), Str("name"), Str("none")}), "Ann");
    EXPECT_EQ(Call("ini_read_string", {Str("s"), Str("missing"), RValue_MakeReal(3)}), "3");
    EXPECT_EQ(Call("ini_read_real", {Str("s"), Str("level"), RValue_MakeReal(0)}), "7.5");
    EXPECT_EQ(Call("ini_read_real", {Str("s"), Str("name"), RValue_MakeReal(9)}), "0");  // no number in it
    // The default counts only where the key is missing: here 9 comes back, while the present but
    // unreadable "Ann" above gave 0.
    EXPECT_EQ(Call("ini_read_real", {Str("t"), Str("x"), RValue_MakeReal(9)}), "9");
    EXPECT_EQ(Call("ini_key_exists", {Str("s"), Str("name")}), "1");
    EXPECT_EQ(Call("ini_section_exists", {Str("t")}), "0");
    // A real is stored as text with six decimals, so 1.5 turns up below as "1.500000".
    Call("ini_write_real", {Str("s"), Str("score"), RValue_MakeReal(1.5)});
    Call("ini_write_real", {Str("s"), Str("huge"), RValue_MakeReal(1e300)});
    // The deleted key must not be in the text: score follows name directly in the expected head.
    Call("ini_key_delete", {Str("s"), Str("level")});
    const std::string text = Call("ini_close", {});
    const std::string head = "[s]\r\nname=\"Ann\"\r\nscore=\"1.500000\"\r\nhuge=\"";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // 1e300 in full: 301 digits and six decimals, nothing cut.
    EXPECT_EQ(text.size(), head.size() + 301 + 7 + 3);
    // The last ten characters are the point, six zeros, the closing quote and the two of the line
    // end.
    EXPECT_EQ(text.substr(text.size() - 10), ".000000\"\r\n");
    // An INI opened from a string hands its text back on close and leaves no file in the save
    // area.
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "FileFromString"));
    EXPECT_EQ(Call("ini_close", {}), "");  // none open
}

TEST_F(IniBuiltinsTest, AFileIniIsWrittenOnCloseOnlyWhenChanged)
{
    ASSERT_TRUE(m_bundle.WriteFile("opts.ini", "[a]\nk=1\n"));
    Call("ini_open", {Str("opts.ini")});
    EXPECT_EQ(Call("ini_read_string", {Str("a"), Str("k"), Str("")}), "1");
    Call("ini_close", {});
    // The file was read from the bundle and nothing was changed, so closing it makes no copy in
    // the save area.
    EXPECT_FALSE(ScratchFolder::Exists(m_save / "opts.ini"));
    Call("ini_open", {Str("opts.ini")});
    Call("ini_write_string", {Str("a"), Str("k"), Str("2")});
    // Deleting a section that is not there must leave the rest as it is; the text checked below
    // still holds [a].
    Call("ini_section_delete", {Str("gone")});
    Call("ini_open", {Str("other.ini")});  // opening another closes (and writes) the first
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "opts.ini"), "[a]\r\nk=\"2\"\r\n");
    Call("ini_open", {Str("")});  // an empty name changes nothing
    // As other.ini is still the current one, this lands there, which the last check reads.
    Call("ini_write_string", {Str("b"), Str("x"), Str("y")});
    Call("ini_close", {});
    EXPECT_EQ(ScratchFolder::ReadFile(m_save / "other.ini"), "[b]\r\nx=\"y\"\r\n");
}

TEST_F(IniBuiltinsTest, EveryCallThatNeedsAnIniSaysSo)
{
    ScriptErrorCapture errors;
    struct Case {
        const char* name;
        int32_t arguments;
        const char* error;
    };
    const Case cases[] = {
        {"ini_read_string", 3, "Trying to read from undefined INI file"},
        {"ini_read_real", 3, "Trying to read from undefined INI file"},
        {"ini_key_exists", 2, "Trying to read from undefined INI file"},
        {"ini_section_exists", 1, "Trying to read from undefined INI file"},
        {"ini_write_string", 3, "Trying to write to undefined INI file"},
        {"ini_write_real", 3, "Trying to write to undefined INI file"},
        {"ini_key_delete", 2, "Trying to change undefined INI file"},
        {"ini_section_delete", 1, "Trying to change undefined INI file"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that a call that raises nothing cannot pass with the message of
        // the row before.
        errors.Clear();
        // The texts are made anew for each row because Call frees what it is given.
        std::vector<RValue> args;
        for (int32_t k = 0; k < c.arguments; ++k) {
            args.push_back(Str("x"));
        }
        Call(c.name, args);
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
    }
}

}  // namespace
