// The game's art, drawn by code: sprite frames and background tiles on RGBA pages.
#include "GameArt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Paints the sprites and background tiles into two in-memory RGBA pages and records where each
// frame lies on them. GameArt_Build allocates the pages, wraps each in a Canvas that writes
// straight into its texels, and calls the Draw functions with a cell's top-left corner. Painting
// simply overwrites, so the order of strokes decides what stays visible, and texels left alone
// remain transparent. GameArt_FindRedTexel stands apart and scans a finished texel buffer.
struct Colour {
    uint8_t r, g, b, a;
};

// Earth and leaf colours; none comes near pure red.
constexpr Colour GRASS = {74, 140, 62, 255};
constexpr Colour GRASS_LIGHT = {104, 170, 80, 255};
constexpr Colour LEAF = {34, 96, 44, 255};
constexpr Colour LEAF_DARK = {20, 64, 32, 255};
constexpr Colour BARK = {110, 78, 46, 255};
constexpr Colour STONE = {128, 128, 136, 255};
constexpr Colour STONE_DARK = {88, 88, 100, 255};
constexpr Colour SKIN = {232, 196, 160, 255};
constexpr Colour SHIRT = {52, 92, 180, 255};
constexpr Colour TROUSERS = {60, 52, 90, 255};
constexpr Colour EYE = {16, 16, 24, 255};

// Sizes of the things drawn.
constexpr int SCENERY_SIZE = 32;
constexpr int PLAYER_SIZE = 16;
constexpr int WALK_FRAMES = 2;
constexpr int WALK_SPRITES = 4;
// Page 0 holds the scenery and the walks, page 1 the three background tiles side by side.
constexpr int SPRITE_PAGE_WIDTH = 256;
constexpr int SPRITE_PAGE_HEIGHT = 64;
constexpr int BACKGROUND_PAGE_WIDTH = 256;

class Canvas {
public:
    explicit Canvas(GameImage& image) : m_image(image) {}
    void Put(int x, int y, Colour c)
    {
        // Clips to the page, not to the sprite's cell: a shape too large for its cell would paint
        // over its neighbour.
        if (x < 0 || y < 0 || x >= m_image.width || y >= m_image.height) {
            return;
        }
        // Rows are stored one after another, four bytes a texel: on a page 256 wide, (3, 2) starts
        // at byte (2 * 256 + 3) * 4 = 2060.
        uint8_t* p = &m_image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(m_image.width) + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    void Rect(int x, int y, int w, int h, Colour c)
    {
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                Put(x + i, y + j, c);
            }
        }
    }
    void Disc(int cx, int cy, int radius, Colour c)
    {
        for (int j = -radius; j <= radius; ++j) {
            for (int i = -radius; i <= radius; ++i) {
                // The rim is included, so a disc is 2 * radius + 1 texels across: radius 3 spans
                // 7.
                if (i * i + j * j <= radius * radius) {
                    Put(cx + i, cy + j, c);
                }
            }
        }
    }

private:
    GameImage& m_image;
};

GameImage Blank(int width, int height)
{
    GameImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return image;
}

// The trunk goes first so the crown covers its top. The lighter disc sits up and to the left,
// leaving a dark rim at the lower right. All of it stays within a 32 x 32 cell.
void DrawTree(Canvas& c, int x, int y)
{
    c.Rect(x + 13, y + 20, 6, 12, BARK);
    c.Disc(x + 16, y + 13, 12, LEAF_DARK);
    c.Disc(x + 14, y + 11, 9, LEAF);
}

void DrawRock(Canvas& c, int x, int y)
{
    c.Disc(x + 16, y + 18, 12, STONE_DARK);
    c.Disc(x + 14, y + 16, 9, STONE);
}

// One walking figure; the stride alternates the legs, the facing places the eyes.
void DrawWalker(Canvas& c, int x, int y, int facing, int stride)
{
    c.Disc(x + 8, y + 4, 3, SKIN);
    c.Rect(x + 5, y + 7, 6, 5, SHIRT);
    // The longer leg reaches y + 15, the last row of the 16-texel cell; the other stops one row
    // short.
    c.Rect(x + 5, y + 12, 2, stride == 0 ? 4 : 3, TROUSERS);
    c.Rect(x + 9, y + 12, 2, stride == 0 ? 3 : 4, TROUSERS);
    // Indexed by facing in the order down, left, right, up. Facing left puts the eyes at x + 5 and
    // x + 7, still on the head, which spans x + 5 to x + 11.
    const int eyeShift[WALK_SPRITES] = {0, -2, 2, 0};
    // The figure walking up shows the back of its head, so it gets no eyes.
    if (facing != GAME_SPRITE_WALK_UP - GAME_SPRITE_WALK_DOWN) {
        c.Put(x + 7 + eyeShift[facing], y + 4, EYE);
        c.Put(x + 9 + eyeShift[facing], y + 4, EYE);
    }
}

// Background tiles: every pattern repeats within the period, so the tile wraps at its edges.
void DrawBackgrounds(Canvas& c, int x0)
{
    const int p = GAME_BACKGROUND_PERIOD;
    for (int y = 0; y < p; ++y) {
        for (int x = 0; x < p; ++x) {
            // Picks one texel in 29 along a row: row 0 has tufts at x = 0, 29 and 58, row 1 at 23
            // and 52.
            const bool tuft = ((x * 7 + y * 13) % 29) == 0;
            c.Put(x0 + x, y, tuft ? GRASS_LIGHT : GRASS);
            // The forest border: a leafy band along the tile's top and left edges (a grid of hedges).
            const int edge = std::min(x, y);
            // Solid for six texels, then three ragged ones with gaps: (6, 11) is painted, but (6,
            // 10) is left transparent because 16 divides by 4.
            if (edge < 6 || (edge < 9 && ((x + y) % 4) != 0)) {
                c.Put(x0 + p + x, y, (x + y) % 3 == 0 ? LEAF_DARK : LEAF);
            }
        }
    }
    // Trees: two crowns a tile, placed away from the edges so the tile joins itself cleanly.
    DrawTree(c, x0 + 2 * p + 4, 4);
    // This tree covers x 32 to 56 and y 31 to 61 of the 64-texel tile, clear of the first one.
    DrawTree(c, x0 + 2 * p + 28, 30);
}

}  // namespace

GameArtSet GameArt_Build()
{
    GameArtSet set;
    set.pages.push_back(Blank(SPRITE_PAGE_WIDTH, SPRITE_PAGE_HEIGHT));
    set.pages.push_back(Blank(BACKGROUND_PAGE_WIDTH, GAME_BACKGROUND_PERIOD));
    set.sprites.resize(GAME_SPRITE_COUNT);
    // Canvas keeps a reference into set.pages, so both pages must be added before this; a later
    // push_back could move them and leave it dangling.
    Canvas sprites(set.pages[0]);
    DrawTree(sprites, 0, 0);
    DrawRock(sprites, SCENERY_SIZE, 0);
    set.sprites[GAME_SPRITE_TREE] = {"spr_Tree", SCENERY_SIZE, SCENERY_SIZE, {{0, 0, 0}}};
    set.sprites[GAME_SPRITE_ROCK] = {"spr_Rock", SCENERY_SIZE, SCENERY_SIZE, {{0, SCENERY_SIZE, 0}}};
    const char* walkNames[WALK_SPRITES] = {"spr_PlayerDown", "spr_PlayerLeft", "spr_PlayerRight", "spr_PlayerUp"};
    for (int facing = 0; facing < WALK_SPRITES; ++facing) {
        // Relies on the four walk indices being consecutive and in the same order as walkNames and
        // eyeShift.
        GameArtSprite& walk = set.sprites[GAME_SPRITE_WALK_DOWN + facing];
        walk = {walkNames[facing], PLAYER_SIZE, PLAYER_SIZE, {}};
        for (int stride = 0; stride < WALK_FRAMES; ++stride) {
            // Frames of one facing lie side by side: facing 2 with stride 1 lands at (2 * 2 + 1) *
            // 16 = 80, in the row below the scenery.
            const int x = (facing * WALK_FRAMES + stride) * PLAYER_SIZE;
            DrawWalker(sprites, x, SCENERY_SIZE, facing, stride);
            walk.frames.push_back({0, x, SCENERY_SIZE});
        }
    }
    Canvas backgrounds(set.pages[1]);
    DrawBackgrounds(backgrounds, 0);
    const char* backgroundNames[3] = {"bg_Ground", "bg_ForestBorder", "bg_Trees"};
    for (int k = 0; k < 3; ++k) {
        set.sprites[GAME_SPRITE_GROUND + k] = {backgroundNames[k], GAME_BACKGROUND_PERIOD, GAME_BACKGROUND_PERIOD,
                                               {{1, k * GAME_BACKGROUND_PERIOD, 0}}};
    }
    return set;
}

// Returns a texel index, not a byte offset. Alpha is ignored, so a transparent red texel counts
// too, while blank texels (all zero) do not match. An empty buffer gives -1.
long GameArt_FindRedTexel(const std::vector<uint8_t>& rgba)
{
    for (size_t at = 0; at + 3 < rgba.size(); at += 4) {
        // With a margin of 96 this means red at least 159, and green and blue at most 96.
        if (255 - rgba[at] <= GAME_ART_RED_MARGIN && rgba[at + 1] <= GAME_ART_RED_MARGIN &&
            rgba[at + 2] <= GAME_ART_RED_MARGIN) {
            return static_cast<long>(at / 4);
        }
    }
    return -1;
}
