// Tile element built-ins: creation defaults and region, setters and getters, defaults of missing ids, visibility, both exists forms, messages.
#include "LayerBuiltinFixture.h"

#include "Files/Run/RunDeferred.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Drives the layer tile built-ins by name through Call and checks what comes back: results, the
// region array, and the recorded errors and warnings. Each test first makes a layer, because a
// tile is created on a named one, and then works through a table of cases by element id. In the
// setter table the rows run in order against a single tile, so a later row sees what earlier rows
// stored. A destroyed tile stays findable by its id until the deferred work is processed, and two
// tests rely on that pending state.
class LayerTileBuiltinsTest : public LayerBuiltinTest {
protected:
    int32_t Create(const char* layer)
    {
        std::vector<RValue> args{Text(layer)};
        // After the layer name come x 10, y 20, sprite 7 and the region 1, 2, 16, 12, which the
        // first test reads back one by one.
        for (double n : {10.0, 20.0, 7.0, 1.0, 2.0, 16.0, 12.0}) {
            args.push_back(RValue_MakeReal(n));
        }
        return static_cast<int32_t>(Call("layer_tile_create", args).real);
    }
    double Get(const char* name, int32_t id) { return Call(name, {RValue_MakeReal(id)}).real; }
    std::vector<double> Region(int32_t id)
    {
        // For an id without a tile the result is a plain -1 and no array, so the list stays empty
        // and a comparison fails instead of reading elements that are not there.
        RValue region = Call("layer_tile_get_region", {RValue_MakeReal(id)});
        std::vector<double> values;
        if (region.Kind() == KIND_ARRAY) {
            for (int32_t i = 0; i < region.arr->length; ++i) {
                values.push_back(region.arr->elements[i].real);
            }
        }
        // The numbers are copied out by now, so the returned array can be released.
        RValue_Free(&region);
        return values;
    }
};

TEST_F(LayerTileBuiltinsTest, NewTilesShowTheirRegionWithDefaultsAndSettersStoreTheirFields)
{
    AddLayer("tiles", 0);
    const int32_t id = Create("tiles");
    // A failed creation returns -1, and every row below would then test the defaults of a missing
    // id.
    ASSERT_GE(id, 0);
    EXPECT_EQ(Region(id), (std::vector<double>{1, 2, 16, 12}));
    // A null setter marks a row that only reads, which is how the creation defaults are checked.
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double read;
    };
    // The read-only rows must stay first, since the setters below overwrite the defaults. Blend is
    // read back unsigned, so -1 gives 4294967295. Visibility is a test against zero without
    // rounding: 0.2 and NaN count as visible, while -0.0 equals zero and hides the tile.
    const Case cases[] = {
        {nullptr, 0, "layer_tile_get_x", 10},
        {nullptr, 0, "layer_tile_get_y", 20},
        {nullptr, 0, "layer_tile_get_sprite", 7},
        {nullptr, 0, "layer_tile_get_visible", 1},
        {nullptr, 0, "layer_tile_get_xscale", 1},
        {nullptr, 0, "layer_tile_get_yscale", 1},
        {nullptr, 0, "layer_tile_get_blend", 4294967295.0},
        {nullptr, 0, "layer_tile_get_alpha", 1},
        {"layer_tile_alpha", 0.25, "layer_tile_get_alpha", 0.25},
        {"layer_tile_blend", 0x00FF8040, "layer_tile_get_blend", 0x00FF8040},
        {"layer_tile_blend", -1, "layer_tile_get_blend", 4294967295.0},
        {"layer_tile_change", 42, "layer_tile_get_sprite", 42},
        {"layer_tile_x", -3.5, "layer_tile_get_x", -3.5},
        {"layer_tile_y", 8, "layer_tile_get_y", 8},
        {"layer_tile_xscale", 2, "layer_tile_get_xscale", 2},
        {"layer_tile_yscale", -1, "layer_tile_get_yscale", -1},
        {"layer_tile_visible", 0.2, "layer_tile_get_visible", 1},
        {"layer_tile_visible", 0, "layer_tile_get_visible", 0},
        {"layer_tile_visible", -0.0, "layer_tile_get_visible", 0},
        {"layer_tile_visible", std::nan(""), "layer_tile_get_visible", 1},
    };
    for (const Case& c : cases) {
        if (c.setter != nullptr) {
            // Setters answer -1 even when they store the value, so only the getter below proves
            // the change.
            EXPECT_EQ(Call(c.setter, {RValue_MakeReal(id), RValue_MakeReal(c.value)}).real, -1.0) << c.setter;
        }
        EXPECT_EQ(Get(c.getter, id), c.read) << (c.setter != nullptr ? c.setter : "") << " " << c.getter;
    }
    // Region values become 32-bit integers: 6.9 is cut to 6, and 3000000000 wraps by 4294967296 to
    // -1294967296.
    Call("layer_tile_region", {RValue_MakeReal(id), RValue_MakeReal(-4), RValue_MakeReal(5), RValue_MakeReal(6.9),
                               RValue_MakeReal(3000000000.0)});
    EXPECT_EQ(Region(id), (std::vector<double>{-4, 5, 6, -1294967296.0}));
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerTileBuiltinsTest, MissingPendingAndOtherElementsGiveTheGettersDefaults)
{
    CLayer* layer = AddLayer("tiles", 0);
    // An element that exists but is no tile, so the getters must check the kind and not just the
    // id.
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    const int32_t pending = Create("tiles");
    Call("layer_tile_destroy", {RValue_MakeReal(pending)});
    struct Case {
        const char* getter;
        double fallback;
    };
    // The fallbacks are not uniform: scales give 1, sprite and region give -1, and the others give
    // 0.
    const Case cases[] = {
        {"layer_tile_get_alpha", 0},   {"layer_tile_get_blend", 0}, {"layer_tile_get_sprite", -1},
        {"layer_tile_get_visible", 0}, {"layer_tile_get_x", 0},     {"layer_tile_get_y", 0},
        {"layer_tile_get_xscale", 1},  {"layer_tile_get_yscale", 1}, {"layer_tile_get_region", -1},
    };
    for (const Case& c : cases) {
        for (int32_t id : {12345, sprite, pending}) {
            EXPECT_EQ(Get(c.getter, id), c.fallback) << c.getter << " " << id;
        }
    }
    // Setters pass over them silently.
    Call("layer_tile_x", {RValue_MakeReal(pending), RValue_MakeReal(99)});
    // The pending tile can still be found here, and its x is the 10 it was created with, not 99.
    EXPECT_EQ(static_cast<CLayerTileElement*>(Layer_FindElement(m_room, pending, nullptr))->x, 10.0f);
    EXPECT_TRUE(m_errors->Errors().empty());
    EXPECT_TRUE(m_errors->Warnings().empty());
}

TEST_F(LayerTileBuiltinsTest, ExistsTakesAnIdOrALayerAndAnId)
{
    CLayer* layer = AddLayer("tiles", 0);
    AddLayer("other", 1);
    const int32_t sprite = Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
    const int32_t tile = Create("tiles");
    const int32_t pending = Create("tiles");
    Call("layer_tile_destroy", {RValue_MakeReal(pending)});
    struct Case {
        std::vector<const char*> layer;  // empty: the one-argument form
        int32_t id;
        double exists;
    };
    // The one-argument form accepts an element of another kind and a pending one. The form with a
    // layer wants a tile that is not pending and lies on that very layer.
    const Case cases[] = {
        {{}, tile, 1},       {{}, sprite, 1},          {{}, pending, 1}, {{}, 999, 0},
        {{"tiles"}, tile, 1}, {{"tiles"}, sprite, 0},  {{"tiles"}, pending, 0},
        {{"other"}, tile, 0}, {{"missing"}, tile, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        if (!c.layer.empty()) {
            args.push_back(Text(c.layer[0]));
        }
        args.push_back(RValue_MakeReal(c.id));
        EXPECT_EQ(Call("layer_tile_exists", args).real, c.exists) << (c.layer.empty() ? "" : c.layer[0]) << " " << c.id;
    }
    // Asking about the layer "missing" is answered with 0 and no warning, unlike creating a tile
    // on it.
    EXPECT_TRUE(m_errors->Warnings().empty());
    // Removed by the run loop after the stage: then gone for the one-argument form too.
    Run_ProcessDeferred();
    EXPECT_EQ(Call("layer_tile_exists", {RValue_MakeReal(pending)}).real, 0.0);
}

TEST_F(LayerTileBuiltinsTest, CountsAndUnknownLayersAreReported)
{
    AddLayer("tiles", 0);
    struct Case {
        const char* name;
        size_t argc;
        const char* error;
    };
    // The expected texts differ in form: the plain setters and getters put their name in quotes,
    // the others do not.
    const Case cases[] = {
        {"layer_tile_create", 7, "layer_tile_create() - wrong number of arguments"},
        {"layer_tile_destroy", 2, "layer_tile_destroy() - wrong number of arguments"},
        {"layer_tile_region", 4, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_get_region", 0, "layer_tile_get_region() - wrong number of arguments"},
        {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_exists", 0, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_alpha", 1, "\"layer_tile_alpha\"() - wrong number of arguments"},
        {"layer_tile_visible", 3, "\"layer_tile_visible\"() - wrong number of arguments"},
        {"layer_tile_get_x", 2, "\"layer_tile_get_x\"() - wrong number of arguments"},
        {"layer_tile_get_blend", 0, "\"layer_tile_get_blend\"() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        // Without this, LastError could still hold the message of the previous row.
        m_errors->Clear();
        std::vector<RValue> args(c.argc, RValue_MakeReal(0));
        // On a wrong count the existence check answers 0, which reads as false, and the others
        // answer -1.
        const double preset = std::string(c.name) == "layer_tile_exists" ? 0.0 : -1.0;
        EXPECT_EQ(Call(c.name, args).real, preset) << c.name;
        EXPECT_EQ(m_errors->LastError(), c.error);
    }
    m_errors->Clear();
    EXPECT_EQ(Create("missing"), -1);
    EXPECT_TRUE(m_errors->Errors().empty());
    // An unknown layer is a warning, not an error, and its text ends with a newline.
    EXPECT_EQ(m_errors->Warnings(),
              std::vector<std::string>{"layer_tile_create() - could not find specified layer in current room\n"});
}

}  // namespace
