// The font built-ins over the font table: sprite fonts added, replaced and deleted, the getters, the antialiasing switch and the argument errors.
#include "ResourceTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/TPageEntry.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// Calls the font built-ins by name through Resource_Call and compares their answers with what the
// font table holds. SetUp starts the sprite table before the font table, MakeSprite adds the
// sprite that sprite fonts are made from, and Real reduces an answer to a number so that
// references and plain numbers compare alike. The sprite borrows its frame pointers from the
// fixture's vectors, so these must stay unchanged for as long as a test uses the sprite.
class FontBuiltinsTest : public ResourceTest {
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        Sprite_Init();
        Font_Init();
    }
    void TearDown() override
    {
        // Fonts are freed before the sprite table is started again, the reverse of SetUp. Both
        // steps run while m_entries and m_pointers still exist, because members are destroyed
        // after TearDown.
        Font_Free();
        Sprite_Init();
        ResourceTest::TearDown();
    }
    // A sprite of three 16 x 24 frames on page entries of their own.
    int32_t MakeSprite()
    {
        // The entries get their final size before their addresses are taken; growing the vector
        // later would leave the collected pointers dangling. One set of storage serves the
        // fixture, so a test makes one sprite.
        m_entries.assign(3, TPageEntry{});
        m_pointers.clear();
        for (TPageEntry& e : m_entries) {
            e.cropWidth = 4;
            m_pointers.push_back(&e);
        }
        const int32_t index = Sprite_AddNew("spr_letters");
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = 3;
        sprite->width = 16;
        sprite->height = 24;
        sprite->tpes = m_pointers.data();
        return index;
    }
    // A reference is cut to the low 32 bits of its payload, read as signed, so a reference to
    // index -1 gives -1.0. Other kinds are read from the real field.
    static double Real(const char* name, const std::vector<Value>& args)
    {
        const Value result = Resource_Call(name, args);
        return result.value.Kind() == KIND_REF ? static_cast<int32_t>(result.value.i64) : result.value.real;
    }
    std::vector<TPageEntry> m_entries;
    std::vector<TPageEntry*> m_pointers;
};

TEST_F(FontBuiltinsTest, SpriteFontsAreAddedReadReplacedAndDeleted)
{
    const int32_t sprite = MakeSprite();
    const Value font = Resource_Call("font_add_sprite", {Num(sprite), Num('A'), Num(1), Num(0)});
    EXPECT_EQ(Resource_RefParts(font), std::make_pair(int32_t{ASSET_TYPE_FONT}, int32_t{0}));
    EXPECT_EQ(Real("font_exists", {font}), 1.0);
    EXPECT_EQ(Resource_Call("font_get_name", {font}).Text(), "__newfont0");
    // The expected range is read from the font itself, so this checks that the getter passes the
    // value on, not which characters the font covers.
    EXPECT_EQ(Real("font_get_first", {font}), Font_Get(0)->GetFirst());
    EXPECT_EQ(Real("font_get_last", {font}), Font_Get(0)->GetLast());
    EXPECT_EQ(Real("font_get_bold", {font}), 0.0);
    EXPECT_EQ(Real("font_get_italic", {font}), 0.0);
    EXPECT_EQ(Resource_Call("font_get_fontname", {font}).Text(), Font_Get(0)->name);
    // Three characters match the sprite's three frames.
    const Value ext = Resource_Call("font_add_sprite_ext", {Num(sprite), Str("xyz"), Num(0), Num(1)});
    EXPECT_EQ(Resource_RefParts(ext).second, 1);

    EXPECT_EQ(Real("font_replace_sprite", {font, Num(sprite), Num('a'), Num(0), Num(1)}), 1.0);
    EXPECT_EQ(Real("font_replace_sprite_ext", {ext, Num(sprite), Str("pqr"), Num(0), Num(1)}), 1.0);
    EXPECT_EQ(Real("font_delete", {font}), 1.0);
    EXPECT_EQ(Real("font_exists", {font}), 0.0);
    // The empty slot's answers.
    EXPECT_EQ(Real("font_get_first", {font}), -1.0);
    EXPECT_EQ(Real("font_get_last", {font}), -1.0);
    // Size answers 0 for an empty slot, where first and last answer -1.
    EXPECT_EQ(Real("font_get_size", {font}), 0.0);
    EXPECT_EQ(Resource_Call("font_get_fontname", {font}).Text(), "");
    // Index 40 lies beyond the two slots used, and the name getter still answers with a text.
    EXPECT_EQ(Resource_Call("font_get_name", {Num(40)}).Text(), "<undefined>");
    EXPECT_EQ(Real("font_set_cache_size", {ext, Num(100)}), 0.0);
}

TEST_F(FontBuiltinsTest, MissingFontsAndSpritesRaiseTheirErrorsAndStop)
{
    const int32_t sprite = MakeSprite();
    const Value font = Resource_Call("font_add_sprite", {Num(sprite), Num('A'), Num(1), Num(0)});
    ASSERT_TRUE(Font_Delete(0));
    // The new font does not take over deleted slot 0: the check after the loop still finds no font
    // there.
    const Value live = Resource_Call("font_add_sprite", {Num(sprite), Num('A'), Num(1), Num(0)});
    ScriptErrorCapture errors;
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* error;
    };
    const Case cases[] = {
        {"font_add_sprite", {Num(sprite + 1), Num('A'), Num(1), Num(0)}, "Trying to create font from non-existing sprite."},
        {"font_add_sprite_ext", {Num(sprite + 1), Str("A"), Num(1), Num(0)}, "Trying to create font from non-existing sprite."},
        {"font_replace_sprite", {font, Num(sprite), Num('A'), Num(1), Num(0)}, "Trying to replace non-existing font."},
        {"font_replace_sprite_ext", {live, Num(sprite + 1), Str("A"), Num(1), Num(0)}, "Trying to replace font from non-existing sprite."},
        {"font_delete", {font}, "Trying to delete non-existing font."},
    };
    for (const Case& c : cases) {
        errors.Clear();
        const Value result = Resource_Call(c.name, c.args);
        EXPECT_EQ(errors.LastError(), c.error) << c.name;
        EXPECT_NE(result.value.Kind(), KIND_REF) << c.name << ": no font was made";
    }
    // A missing font ends the replacement: the deleted slot is not rebuilt.
    EXPECT_FALSE(Font_Exists(0));
    errors.Clear();
    Resource_Call("font_get_size", {Num(40)});
    EXPECT_FALSE(errors.Errors().empty()) << "the bound check";
}

TEST_F(FontBuiltinsTest, AntialiasingIsOnAtStartAndFontFilesThatCannotLoadGiveMinusOne)
{
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 1.0);
    Resource_Call("font_add_enable_aa", {Num(0)});
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 0.0);
    // Puts the switch back to its starting value for whatever runs next.
    Resource_Call("font_add_enable_aa", {Num(1)});
    ConsoleCapture console(&ErrorConsole);
    const Value font = Resource_Call("font_add", {Str("no_such_font.ttf"), Num(12), Num(0), Num(0), Num(32), Num(127)});
    // A failed load answers a font reference with index -1, not a plain number, and font_exists
    // accepts it.
    EXPECT_EQ(Resource_RefParts(font), std::make_pair(int32_t{ASSET_TYPE_FONT}, int32_t{-1}));
    EXPECT_EQ(Real("font_exists", {font}), 0.0);
}

}  // namespace
