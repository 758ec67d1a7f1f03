// Tile data word built-ins: the fields, signed results of the setters, flags around one half, getter texts, the global mask.
#include "LayerBuiltinFixture.h"

#include <gtest/gtest.h>

namespace {

// Calls the tile word built-ins by name through the fixture and compares their numbers exactly.
// That works because a 32-bit word fits a double without rounding.
class TileWordBuiltinsTest : public LayerBuiltinTest {
protected:
    double Word(const char* name, std::vector<double> numbers)
    {
        std::vector<RValue> args;
        for (double n : numbers) {
            args.push_back(RValue_MakeReal(n));
        }
        // The kind of the result is not checked here, just its number.
        return Call(name, args).real;
    }
};

// The index is the low 19 bits, so 524287 is its largest value and 524288 counts as index 0.
// Setters answer the word as signed 32 bits: 0x80000000 with the mirror bit added is 0x90000000,
// which reads as -1879048192.
TEST_F(TileWordBuiltinsTest, SettersAndGettersWorkOnTheFields)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    const Case cases[] = {
        {"tile_set_index", {0, 5}, 5},
        {"tile_set_index", {0x30000005, 7}, 0x30000007},  // mirror and flip kept
        {"tile_set_index", {0, 524288}, 524288},          // not masked: bit 19 set
        {"tile_set_index", {0, -1}, -1},                  // a negative index sets everything
        {"tile_get_index", {524288}, 0},
        {"tile_get_empty", {524288}, 1},
        {"tile_set_empty", {0x40000005}, 0x40000000},
        {"tile_set_empty", {4294967295.0}, -524288},      // bit 31 kept, read as signed
        {"tile_get_empty", {0x40000000}, 1},
        {"tile_get_empty", {3}, 0},
        {"tile_set_flip", {0x20000001, 0.5}, 1},
        {"tile_set_flip", {1, 0.51}, 0x20000001},
        {"tile_set_mirror", {2147483648.0, 1}, -1879048192},
        {"tile_set_rotate", {-1, 0}, -1073741825},        // signed words are accepted back
        {"tile_get_mirror", {0x10000000}, 1},
        {"tile_get_flip", {0x10000000}, 0},
        {"tile_get_rotate", {0xC0000000}, 1},
        {"tile_get_index", {4294967295.0}, 524287},
        {"tile_get_index", {-2147483647.0}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Word(c.name, c.args), c.expected) << c.name << " " << c.args[0];
    }
    EXPECT_TRUE(m_errors->Errors().empty());
}

// The getters' texts begin with tilemap_tile_get_ although the functions are registered as
// tile_get_, so the strings can't be built from the names.
TEST_F(TileWordBuiltinsTest, WrongCountsRaiseTheirTextsAndGiveMinusOne)
{
    struct Case {
        const char* name;
        int argc;
        const char* error;
    };
    const Case cases[] = {
        {"tile_set_empty", 2, "tile_set_empty() - wrong number of arguments"},
        {"tile_set_index", 1, "tile_set_index() - wrong number of arguments"},
        {"tile_set_mirror", 3, "tile_set_mirror() - wrong number of arguments"},
        {"tile_set_flip", 0, "tile_set_flip() - wrong number of arguments"},
        {"tile_set_rotate", 1, "tile_set_rotate() - wrong number of arguments"},
        {"tile_get_empty", 0, "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_get_index", 2, "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_mirror", 0, "tilemap_tile_get_mirror() - wrong number of arguments"},
        {"tile_get_flip", 2, "tilemap_tile_get_flip() - wrong number of arguments"},
        {"tile_get_rotate", 0, "tilemap_tile_get_rotate() - wrong number of arguments"},
        {"tilemap_set_global_mask", 2, "tilemap_set_global_mask() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        // Without this, an error left by the previous case could satisfy the check below.
        m_errors->Clear();
        EXPECT_EQ(Word(c.name, std::vector<double>(static_cast<size_t>(c.argc), 1.0)), -1.0) << c.name;
        EXPECT_EQ(m_errors->LastError(), c.error);
    }
    // The last case passed 1.0 twice to tilemap_set_global_mask; had it been stored, the mask
    // would now be 1.
    EXPECT_EQ(g_TilemapGlobalMask, TILEMAP_DEFAULT_MASK) << "a refused call stores nothing";
}

// The default 2147483647 is 0x7FFFFFFF, which leaves out bit 31.
TEST_F(TileWordBuiltinsTest, GlobalMaskIsStoredWholeAndFilledAgainWithThePools)
{
    EXPECT_EQ(Word("tilemap_get_global_mask", {}), 2147483647.0);
    EXPECT_EQ(Word("tilemap_set_global_mask", {4294967295.0}), -1.0);
    // The mask is answered unsigned, unlike the words from the tile setters.
    EXPECT_EQ(Word("tilemap_get_global_mask", {}), 4294967295.0);
    Word("tilemap_set_global_mask", {0x7FFFF});
    EXPECT_EQ(Word("tilemap_get_global_mask", {}), 524287.0);
    // Initialising the pools also puts the default mask back, so this test leaves no changed mask
    // behind.
    Layer_InitPools();
    EXPECT_EQ(Word("tilemap_get_global_mask", {}), 2147483647.0);
}

}  // namespace
