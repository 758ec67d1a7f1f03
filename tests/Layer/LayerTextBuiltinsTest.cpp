// Text element built-ins: not-found results, stored fields and their conversions, font references, owned texts and lookups.
#include "LayerBuiltinFixture.h"

#include <cstring>

#include "Files/Font/Font_Main.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Support/GameData.h"
#include "Harness/MemoryInUse.h"

#include <gtest/gtest.h>

namespace {

// These tests call the text element built-ins by name, as a game would, and check the result, the
// stored element fields and the captured errors. The fixture gives the font table three empty
// slots, which sets the bound for font references. Most tests create an element through the Create
// helper and read its record with Element. The last test follows the ownership of the text itself,
// first for heap copies and then for a text that lies in the loaded game data.
constexpr uint32_t kFontTag = 0x01000006;

// The kinds must agree first, so a real 2 and an integer 2 differ. Values other than numbers are
// compared by their raw 64 bits, which suits references and integers. Strings would be compared by
// pointer, so the tests compare their characters instead.
bool SameValue(const RValue& a, const RValue& b)
{
    if (a.Kind() != b.Kind()) {
        return false;
    }
    return a.Kind() == KIND_NUMBER ? a.real == b.real : a.i64 == b.i64;
}

// Replaces the font table after the base set-up and initialises it again before the base
// tear-down, so the three empty slots do not reach other tests.
class LayerTextBuiltinsTest : public LayerGameTest {
protected:
    void SetUp() override
    {
        LayerGameTest::SetUp();
        // Three empty font slots: the bound of font references, each as a deleted font.
        Font_ResetTable(3);
    }
    void TearDown() override
    {
        Font_Init();
        LayerGameTest::TearDown();
    }
    // Creates the element through the built-in, so argument checks and conversions take part.
    // Gives the new element's id, or -1 when the layer is not found.
    int32_t Create(const RValue& layer, const RValue& font, const RValue& text, double x = 0, double y = 0)
    {
        return static_cast<int32_t>(
            Call("layer_text_create", {layer, RValue_MakeReal(x), RValue_MakeReal(y), font, text}).real);
    }
    // The cast is unchecked, so the id must belong to a text element. A room is passed for
    // elements that are not in the fixture's room, and an unknown id gives null.
    CLayerTextElement* Element(int32_t id, CRoom* room = nullptr)
    {
        return static_cast<CLayerTextElement*>(Layer_FindElement(room != nullptr ? room : m_room, id, nullptr));
    }
};

TEST_F(LayerTextBuiltinsTest, MissingElementsGiveTheNotFoundResultsSilently)
{
    CLayer* layer = AddLayer("texts", 0);
    // An element that exists but is of another kind. The text built-ins must treat its id just
    // like 9999, which names nothing.
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    // A built-in has two failure results: preset for a wrong number of arguments and notFound for
    // an id without a text element. They can differ, as for layer_text_get_xscale with -1 and 1.
    struct Case {
        const char* name;
        double preset;
        double notFound;
    };
    const Case getters[] = {
        {"layer_text_get_x", 0, 0},           {"layer_text_get_y", 0, 0},
        {"layer_text_get_xscale", -1, 1},     {"layer_text_get_yscale", -1, 1},
        {"layer_text_get_angle", -1, 0},      {"layer_text_get_blend", -1, 16777215},
        {"layer_text_get_alpha", -1, 1},      {"layer_text_get_font", 0, 0},
        {"layer_text_get_xorigin", -1, 0},    {"layer_text_get_yorigin", -1, 0},
        {"layer_text_get_origin", -1, 0},     {"layer_text_get_text", 0, 0},
        {"layer_text_get_halign", 0, 0},      {"layer_text_get_valign", 0, 0},
        {"layer_text_get_charspacing", -1, 0}, {"layer_text_get_linespacing", -1, 0},
        {"layer_text_get_paragraphspacing", -1, 0}, {"layer_text_get_framew", -1, -1},
        {"layer_text_get_frameh", -1, -1},    {"layer_text_get_wrap", -1, 0},
        {"layer_text_get_wrapmode", -1, 0},
    };
    for (const Case& c : getters) {
        for (int32_t id : {sprite, 9999}) {
            // A real each time: the text getter gives the number 0, halign no 32-bit integer.
            EXPECT_TRUE(SameValue(Call(c.name, {RValue_MakeReal(id)}), RValue_MakeReal(c.notFound))) << c.name;
        }
        // Called without arguments, so the count check answers before any lookup and reports an
        // error, unlike the silent not-found case.
        EXPECT_TRUE(SameValue(Call(c.name), RValue_MakeReal(c.preset))) << c.name;
        EXPECT_EQ(m_errors->LastError(), std::string(c.name) + "() - wrong number of arguments");
    }
    const Case setters[] = {
        {"layer_text_x", 0, 0},        {"layer_text_y", 0, 0},         {"layer_text_xscale", 0, 0},
        {"layer_text_yscale", 0, 0},   {"layer_text_angle", -1, -1},   {"layer_text_blend", -1, -1},
        {"layer_text_alpha", -1, -1},  {"layer_text_font", 0, 0},      {"layer_text_xorigin", -1, -1},
        {"layer_text_yorigin", -1, -1}, {"layer_text_origin", -1, -1}, {"layer_text_text", 0, 0},
        {"layer_text_halign", 0, 0},   {"layer_text_valign", 0, 0},    {"layer_text_charspacing", -1, -1},
        {"layer_text_linespacing", -1, -1}, {"layer_text_paragraphspacing", -1, -1},
        {"layer_text_framew", -1, -1}, {"layer_text_frameh", -1, -1},  {"layer_text_wrap", -1, -1},
        {"layer_text_wrapmode", -1, -1},
    };
    // The getter loop ends with an error recorded. It has to be cleared here, and again after each
    // setter, or the check for silence would see an old message.
    m_errors->Clear();
    for (const Case& c : setters) {
        EXPECT_EQ(Call(c.name, {RValue_MakeReal(sprite), RValue_MakeReal(1)}).real, c.notFound) << c.name;
        EXPECT_TRUE(m_errors->Errors().empty()) << c.name;
        // layer_text_x, _y, _xscale and _yscale check their count like the others.
        EXPECT_EQ(Call(c.name, {RValue_MakeReal(sprite)}).real, c.preset) << c.name;
        EXPECT_EQ(m_errors->LastError(), std::string(c.name) + "() - wrong number of arguments");
        m_errors->Clear();
    }
    // Several setters were given this sprite's id with the value 1. Its x is still 0, so none
    // wrote through the wrong record type.
    EXPECT_EQ(static_cast<CLayerSpriteElement*>(Layer_FindElement(m_room, sprite, nullptr))->x, 0.0f);
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerTextBuiltinsTest, SettersStoreWhatTheGettersReturn)
{
    AddLayer("texts", 0);
    const int32_t id = Create(Text("texts"), RValue_MakeReal(2), RValue_MakeReal(12.5), 3, 4);
    struct Case {
        const char* setter;
        RValue value;
        const char* getter;
        RValue read;
    };
    // The rows run in order on one element. Rows without a setter read what creation stored. A
    // blend of -1 is kept as unsigned 32 bits and reads 4294967295. The alignments keep eight
    // bits, so 258 becomes 2 and 300 becomes 44, and they come back as integers. A font set by
    // plain number 0 is read as a reference, and a wrap of 0.7 reads as 1.
    const Case cases[] = {
        {nullptr, {}, "layer_text_get_font", RValue_MakeRef(kFontTag, 2)},
        {nullptr, {}, "layer_text_get_x", RValue_MakeReal(3)},
        {nullptr, {}, "layer_text_get_y", RValue_MakeReal(4)},
        {nullptr, {}, "layer_text_get_blend", RValue_MakeReal(16777215)},
        {nullptr, {}, "layer_text_get_framew", RValue_MakeReal(-1)},
        {"layer_text_x", RValue_MakeReal(-6), "layer_text_get_x", RValue_MakeReal(-6)},
        {"layer_text_y", RValue_MakeReal(7.5), "layer_text_get_y", RValue_MakeReal(7.5)},
        {"layer_text_xscale", RValue_MakeReal(2), "layer_text_get_xscale", RValue_MakeReal(2)},
        {"layer_text_yscale", RValue_MakeReal(-1), "layer_text_get_yscale", RValue_MakeReal(-1)},
        {"layer_text_angle", RValue_MakeReal(90), "layer_text_get_angle", RValue_MakeReal(90)},
        {"layer_text_blend", RValue_MakeReal(-1), "layer_text_get_blend", RValue_MakeReal(4294967295.0)},
        {"layer_text_alpha", RValue_MakeReal(0.25), "layer_text_get_alpha", RValue_MakeReal(0.25)},
        {"layer_text_font", RValue_MakeRef(kFontTag, 1), "layer_text_get_font", RValue_MakeRef(kFontTag, 1)},
        {"layer_text_font", RValue_MakeReal(0), "layer_text_get_font", RValue_MakeRef(kFontTag, 0)},
        {"layer_text_xorigin", RValue_MakeReal(5), "layer_text_get_xorigin", RValue_MakeReal(5)},
        {"layer_text_yorigin", RValue_MakeReal(-5), "layer_text_get_yorigin", RValue_MakeReal(-5)},
        {"layer_text_origin", RValue_MakeReal(4), "layer_text_get_origin", RValue_MakeReal(4)},
        {"layer_text_halign", RValue_MakeReal(258), "layer_text_get_halign", RValue_MakeInt32(2)},
        {"layer_text_valign", RValue_MakeReal(300), "layer_text_get_valign", RValue_MakeInt32(44)},
        {"layer_text_charspacing", RValue_MakeReal(1.5), "layer_text_get_charspacing", RValue_MakeReal(1.5)},
        {"layer_text_linespacing", RValue_MakeReal(2.5), "layer_text_get_linespacing", RValue_MakeReal(2.5)},
        {"layer_text_paragraphspacing", RValue_MakeReal(3.5), "layer_text_get_paragraphspacing", RValue_MakeReal(3.5)},
        {"layer_text_framew", RValue_MakeReal(200), "layer_text_get_framew", RValue_MakeReal(200)},
        {"layer_text_frameh", RValue_MakeReal(100), "layer_text_get_frameh", RValue_MakeReal(100)},
        {"layer_text_wrap", RValue_MakeReal(0.7), "layer_text_get_wrap", RValue_MakeReal(1)},
        {"layer_text_wrapmode", RValue_MakeReal(2), "layer_text_get_wrapmode", RValue_MakeReal(2)},
    };
    for (const Case& c : cases) {
        if (c.setter != nullptr) {
            Call(c.setter, {RValue_MakeReal(id), c.value});
        }
        EXPECT_TRUE(SameValue(Call(c.getter, {RValue_MakeReal(id)}), c.read)) << c.getter;
    }
    // A number as text is stored in its text form.
    RValue text = Call("layer_text_get_text", {RValue_MakeReal(id)});
    // Creation was given the number 12.5 as its text, and the stored form has two decimals. The
    // returned string value belongs to the caller, which frees it below.
    EXPECT_STREQ(RValue_StringText(&text), "12.50");
    RValue_Free(&text);
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerTextBuiltinsTest, FontsAreBoundedByTheFontSlots)
{
    AddLayer("texts", 0);
    struct Case {
        RValue font;
        int32_t stored;
        const char* error;  // after "<built-in> argument <n>"; "" for none
    };
    // Three slots allow the indices 0 to 2, so 3 is the first one too large and -1 lies below the
    // range. Both are reported and still stored.
    const Case cases[] = {
        {RValue_MakeReal(2), 2, ""},  // an empty (deleted) slot is taken
        {RValue_MakeReal(3), 3, " invalid reference to (font) - requested 3 max is 3"},
        {RValue_MakeReal(-1), -1, " invalid reference to (font) - requested -1 max is 3"},
    };
    for (const Case& c : cases) {
        const bool fails = c.error[0] != '\0';
        m_errors->Clear();
        const int32_t id = Create(Text("texts"), c.font, Text("t"));
        // With the error suppressed the built-in goes on and keeps the index as read.
        ASSERT_NE(id, -1);
        EXPECT_EQ(Element(id)->font, c.stored);
        // The font is argument 4 of the create call, after layer, x and y, but argument 2 of the
        // setter, and the message counts from one.
        EXPECT_EQ(m_errors->LastError(), fails ? std::string("layer_text_create argument 4") + c.error : "");
        // The font lookups bound what was kept: past the table there is no font.
        EXPECT_EQ(Font_Get(Element(id)->font), nullptr);
        m_errors->Clear();
        // Set to another index first. Otherwise the value left by the creation would satisfy the
        // check even if the setter stored nothing.
        Element(id)->font = 0;
        Call("layer_text_font", {RValue_MakeReal(id), c.font});
        EXPECT_EQ(Element(id)->font, c.stored);
        EXPECT_EQ(m_errors->LastError(), fails ? std::string("layer_text_font argument 2") + c.error : "");
    }
    m_errors->Clear();
    // A missing layer is an error that ends the call with -1, whereas a font out of range still
    // yields an element.
    EXPECT_EQ(Create(Text("absent"), RValue_MakeReal(0), Text("t")), -1);
    EXPECT_EQ(m_errors->LastError(), "layer_textitem_create() - could not find specified layer in current room\n");
    EXPECT_EQ(Call("layer_text_create", {Text("texts")}).real, -1.0);
    EXPECT_EQ(m_errors->LastError(), "layer_textitem_create() - wrong number of arguments");
}

TEST_F(LayerTextBuiltinsTest, HeapTextsAreFreedOnceAndGameDataTextsNever)
{
    CLayer* layer = AddLayer("texts", 0);
    // One round first, so that pools and removal lists have their room.
    for (int32_t round = 0; round < 2; ++round) {
        const uint64_t before = MemoryInUse();
        const int32_t id = Create(Text("texts"), RValue_MakeReal(0), Text("first text"));
        // Each replacement has to free the copy it displaces, and the destruction frees the third.
        // One copy missed or freed twice would show in the memory total of the second round.
        Call("layer_text_text", {RValue_MakeReal(id), Text("second, longer text")});
        Call("layer_text_text", {RValue_MakeReal(id), Text("third")});
        // For the fixture's room this only queues the element. The layer is empty and the memory
        // returned once the deferred pass has run.
        Call("layer_text_destroy", {RValue_MakeReal(id)});
        Run_ProcessDeferred();
        EXPECT_EQ(layer->elements.count, 0);
        if (round == 1) {
            EXPECT_EQ(MemoryInUse(), before) << "every copy freed once";
        }
    }

    DataFileLayer assets;
    assets.name = "assets";
    assets.id = 40;
    assets.type = 3;
    DataFileLayerAsset stored{"Label", std::vector<uint32_t>(19, 0), "from the data", 9};
    assets.assets[4] = {stored};
    Load(1, {assets});
    // Directs the built-ins to room 0, the loaded one, instead of the fixture's room. That is why
    // Element is given the room explicitly below.
    Call("layer_set_target_room", {RValue_MakeReal(0)});
    // The asset is stored as "Label" and is found by "LABEL", so the lookup by name ignores case.
    const int32_t id = static_cast<int32_t>(Call("layer_text_get_id", {Text("assets"), Text("LABEL")}).real);
    ASSERT_NE(id, -1);
    CLayerTextElement* element = Element(id, Room_Get(0));
    // The element points straight into the game data instead of owning a copy. The pointer is kept
    // to look at those bytes once the text is replaced.
    const char* inData = element->text;
    ASSERT_TRUE(GameData_Contains(inData));
    EXPECT_EQ(Call("layer_text_exists", {Text("assets"), RValue_MakeReal(id)}).real, 1.0);
    // The element exists, but not on the layer named here, so the answer is 0.
    EXPECT_EQ(Call("layer_text_exists", {Text("in_0"), RValue_MakeReal(id)}).real, 0.0);
    // Replacing the text must neither free nor overwrite the old one, since that memory belongs to
    // the game data. The element gets a text of its own.
    Call("layer_text_text", {RValue_MakeReal(id), Text("replaced")});
    EXPECT_STREQ(element->text, "replaced");
    EXPECT_STREQ(inData, "from the data") << "the game data is left as it is";
    // Removed at once in a stored room, whatever the kind.
    Call("layer_text_destroy", {RValue_MakeReal(id)});
    EXPECT_EQ(Layer_FindElement(Room_Get(0), id, nullptr), nullptr);
}

}  // namespace
