/* Build-time tool: renders characters 32 to 127 of a monospaced font file into the built-in font's
 * 256 x 128 glyph sheet and writes it, as a PNG with its glyph rows, into a C++ source.
 * Usage: fontsheet <font file> <output .cpp> */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Draws each character with FreeType, packs the cells left to right into rows of g_sheet, and
   records every cell's place in a Row. The finished sheet is then encoded as a PNG in memory and
   printed with the rows as C++ arrays. Drawing has to be complete before EncodeSheet reads
   g_sheet. Whatever goes wrong along the checked steps ends the process through Fail with status
   1. */
enum {
    kSheetWidth = 256,
    kSheetHeight = 128,
    kFirst = 32,
    kCount = 96,
    /* The built-in font's metrics: 11 points at 96 dots per inch, every glyph advancing 9 pixels, the
     * line box (and the space's cell) 21 pixels tall. */
    kPoints = 11,
    kDpi = 96,
    kAdvance = 9,
    kLineBox = 21,
    /* Free texels around every cell, so that sampling one texel beyond a glyph reads transparency. */
    kPad = 2,
};

/* x, y, w and h give the cell in the sheet, with h measured from the top of the line and not from
   the top of the ink. shift is the advance and offset the bitmap's left bearing. */
typedef struct {
    int ch, x, y, w, h, shift, offset;
} Row;

/* Texels hold alpha in the top byte, then blue, green and red in the lowest. */
static uint32_t g_sheet[kSheetHeight][kSheetWidth];

static void Fail(const char* what)
{
    fprintf(stderr, "fontsheet: %s\n", what);
    exit(1);
}

typedef struct {
    unsigned char* bytes;
    size_t size;
} Buffer;

/* Called by libpng for each piece of output. The first call finds bytes NULL, where realloc acts
   as malloc. */
static void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    Buffer* out = (Buffer*)png_get_io_ptr(png);
    out->bytes = realloc(out->bytes, out->size + length);
    if (out->bytes == NULL) {
        Fail("out of memory");
    }
    memcpy(out->bytes + out->size, data, length);
    out->size += length;
}

static void FlushNothing(png_structp png)
{
    (void)png;
}

static Buffer EncodeSheet(void)
{
    Buffer out = {NULL, 0};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    /* The NULL tests come first because png_jmpbuf needs a valid png. Later libpng errors jump
       back to this setjmp and end in Fail. */
    if (png == NULL || info == NULL || setjmp(png_jmpbuf(png))) {
        Fail("cannot encode the sheet");
    }
    png_set_write_fn(png, &out, WriteBytes, FlushNothing);
    png_set_IHDR(png, info, kSheetWidth, kSheetHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSheetHeight; ++y) {
        unsigned char line[kSheetWidth * 4];
        for (int x = 0; x < kSheetWidth; ++x) {
            const uint32_t texel = g_sheet[y][x];
            line[x * 4 + 0] = (unsigned char)(texel & 0xFF);
            line[x * 4 + 1] = (unsigned char)((texel >> 8) & 0xFF);
            line[x * 4 + 2] = (unsigned char)((texel >> 16) & 0xFF);
            line[x * 4 + 3] = (unsigned char)(texel >> 24);
        }
        png_write_row(png, line);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return out;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        Fail("usage: fontsheet <font file> <output .cpp>");
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        Fail("cannot open the font file");
    }
    /* Sizes are in 64ths of a point, so 11 points are passed as 704. The width of 0 means the same
       as the height. */
    if (FT_Set_Char_Size(face, 0, kPoints * 64, kDpi, kDpi) != 0) {
        Fail("cannot size the font");
    }
    for (int y = 0; y < kSheetHeight; ++y) {
        for (int x = 0; x < kSheetWidth; ++x) {
            /* White with zero alpha: filtering at a glyph's edge then blends only alpha and brings
               in no dark fringe. */
            g_sheet[y][x] = 0x00FFFFFFu;
        }
    }
    /* FreeType metrics are in 64ths of a pixel, and adding 63 rounds up: 14.25 pixels are 912, and
       975 >> 6 gives 15. */
    const int ascender = (int)((face->size->metrics.ascender + 63) >> 6);
    Row rows[kCount];
    int penX = kPad, penY = kPad;
    for (int k = 0; k < kCount; ++k) {
        const int ch = kFirst + k;
        Row* row = &rows[k];
        memset(row, 0, sizeof *row);
        row->ch = ch;
        row->shift = kAdvance;
        /* The slot belongs to the face and is overwritten by the next FT_Load_Char, so its pixels
           are copied to the sheet within the same pass. */
        const FT_GlyphSlot slot = face->glyph;
        const int drawn = ch != ' ' && ch != 127 && FT_Load_Char(face, (FT_ULong)ch, FT_LOAD_RENDER) == 0;
        int top = 0;
        if (ch == ' ') {
            row->w = kAdvance;
            row->h = kLineBox;
        } else if (drawn) {
            /* Blank lines from the line's top to the ink. With an ascender of 15 and a bitmap_top
               of 11, top is 4, and 11 rows of ink make h 15. A glyph rising above the ascender
               starts at 0 instead. */
            top = ascender - slot->bitmap_top;
            if (top < 0) {
                top = 0;
            }
            row->w = (int)slot->bitmap.width;
            row->h = top + (int)slot->bitmap.rows;
            row->offset = slot->bitmap_left;
            if (((slot->advance.x + 63) >> 6) != kAdvance) {
                Fail("the font is not monospaced at 9 pixels");
            }
        }
        if (row->h > kLineBox) {
            Fail("a glyph is taller than the line box");
        }
        /* Cells 9 pixels wide step by 11 from x = 2, so 23 fit: the last ends at 253 and a 24th
           would pass 256. Rows step by 23 from y = 2, which leaves room for five. */
        if (penX + row->w + kPad > kSheetWidth) {
            penX = kPad;
            penY += kLineBox + kPad;
        }
        if (penY + kLineBox + kPad > kSheetHeight) {
            Fail("the glyphs do not fit the sheet");
        }
        row->x = penX;
        row->y = penY;
        if (drawn) {
            for (unsigned r = 0; r < slot->bitmap.rows; ++r) {
                for (unsigned c = 0; c < slot->bitmap.width; ++c) {
                    /* Rows in the bitmap lie pitch bytes apart, which can be more than its width.
                       The coverage becomes the texel's alpha. */
                    const unsigned char coverage = slot->bitmap.buffer[r * (unsigned)slot->bitmap.pitch + c];
                    g_sheet[penY + top + (int)r][penX + (int)c] = 0x00FFFFFFu | ((uint32_t)coverage << 24);
                }
            }
        }
        penX += row->w + kPad;
    }
    const Buffer png = EncodeSheet();

    FILE* out = fopen(argv[2], "w");
    if (out == NULL) {
        Fail("cannot write the output");
    }
    fprintf(out, "// Generated at build time by tools/FontSheet from %s: the built-in font's sheet and rows.\n",
            strrchr(argv[1], '/') != NULL ? strrchr(argv[1], '/') + 1 : argv[1]);
    fprintf(out, "#include \"Files/Font/BuiltinFontSheet.h\"\n\n");
    fprintf(out, "const uint8_t kBuiltinFontSheetPng[] = {");
    for (size_t i = 0; i < png.size; ++i) {
        fprintf(out, "%s%u,", i % 24 == 0 ? "\n    " : "", png.bytes[i]);
    }
    fprintf(out, "\n};\nconst uint32_t kBuiltinFontSheetPngSize = %zu;\n\n", png.size);
    fprintf(out, "const BuiltinGlyphRow kBuiltinFontRows[%d] = {\n", kCount);
    for (int k = 0; k < kCount; ++k) {
        const Row* r = &rows[k];
        fprintf(out, "    {%d, %d, %d, %d, %d, %d, %d, 0},\n", r->ch, r->x, r->y, r->w, r->h, r->shift, r->offset);
    }
    fprintf(out, "};\n");
    fclose(out);
    free(png.bytes);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
