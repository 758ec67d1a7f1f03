// PNG images: decoding from memory (whole, header only, in the background) and writing RGBA pixels into the save area.
#include "Files/Graphics_API/PNG_Main.h"

#include "Files/Base/LoadSave.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// All that one decode needs. It lives in an allocated block rather than in locals of the function
// that calls setjmp, so its values still hold after libpng jumps back and the cleanup can find
// what was allocated.
struct PNGReadState {
    bool error;
    const uint8_t* data;
    uint32_t size;
    // Next byte to hand to libpng; never greater than size.
    uint32_t cursor;
    // With a block given by the caller, the size that block was made for, set before decoding;
    // otherwise -1 until the decode fills it in.
    int32_t width;
    int32_t height;
    png_structp png;
    png_infop info;
    png_infop endInfo;
    uint8_t* pixels;
    // True only for a block DecodeBody allocated itself. A block given by the caller is never
    // freed through the state.
    bool ownsPixels;
    png_bytep* rows;
    // Only the header is wanted: decoding stops after the image information.
    bool headerOnly;
};

namespace {

// The PNG signature's length.
constexpr uint32_t kSignatureBytes = 8;

// libpng reports errors by jumping back; its messages are not shown (outside data may be anything).
void SilentError(png_structp png, png_const_charp)
{
    // Lands in the setjmp of RunDecode or RunEncode. libpng requires that its error function does
    // not return.
    png_longjmp(png, 1);
}

void SilentWarning(png_structp, png_const_charp) {}

// Compares with what is left instead of adding to the cursor, which could wrap. With size 100 and
// cursor 90, a request for 20 exceeds the remaining 10 and fails the decode.
void ReadFromState(png_structp png, png_bytep out, png_size_t length)
{
    auto* s = static_cast<PNGReadState*>(png_get_io_ptr(png));
    if (length > s->size - s->cursor) png_error(png, "read past the end of the data");
    memcpy(out, s->data + s->cursor, length);
    s->cursor += static_cast<uint32_t>(length);
}

// Asks libpng to turn each colour type into 8-bit RGBA. Types without alpha get an opaque one. A
// palette with a tRNS chunk is left out of that, because its expansion to RGB already brings alpha
// from the chunk. Must run between png_read_info and png_read_update_info.
void ChooseTransforms(PNGReadState* s)
{
    const int type = png_get_color_type(s->png, s->info);
    const int depth = png_get_bit_depth(s->png, s->info);
    const bool trns = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !trns)) {
        png_set_add_alpha(s->png, 0xFF, PNG_FILLER_AFTER);
    }
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
    if (depth == 16) png_set_strip_16(s->png);
    png_set_interlace_handling(s->png);
}

// Everything libpng may jump out of; no local here needs destroying.
void DecodeBody(PNGReadState* s)
{
    png_set_read_fn(s->png, s, ReadFromState);
    // Decode has already compared the signature, so reading starts behind it and libpng is told
    // those bytes are gone. The two lines belong together: with only one of them libpng would look
    // for the first chunk in the wrong place.
    s->cursor = kSignatureBytes;
    png_set_sig_bytes(s->png, kSignatureBytes);
    png_read_info(s->png, s->info);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int type = 0;
    png_get_IHDR(s->png, s->info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    if (s->headerOnly) {
        s->width = static_cast<int32_t>(w);
        s->height = static_cast<int32_t>(h);
        return;
    }
    ChooseTransforms(s);
    // Makes png_get_rowbytes report the row size after the transforms rather than the stored one.
    png_read_update_info(s->png, s->info);
    const png_size_t rowBytes = png_get_rowbytes(s->png, s->info);
    // The pixel block is sized for this layout, so any other row length would misplace rows or run
    // past its end.
    if (rowBytes != static_cast<png_size_t>(w) * kImageBytesPerPixel) png_error(s->png, "not 8-bit RGBA");
    // Rows are written by the header's size, so a block made for another size is refused before
    // anything is written to it.
    if (s->pixels != nullptr && (static_cast<png_uint_32>(s->width) != w || static_cast<png_uint_32>(s->height) != h)) {
        png_error(s->png, "the given block does not fit the image");
    }
    if (s->pixels == nullptr) {
        s->pixels = Image_AllocPixels(w, h, false);
        s->ownsPixels = true;
        if (s->pixels == nullptr) png_error(s->png, "out of memory");
    }
    // Kept in the state, not in a local, so that DestroyStructs can free it after an error jump as
    // well.
    s->rows = static_cast<png_bytep*>(MemoryManager::AllocBlock(sizeof(png_bytep) * h, __FILE__, __LINE__, false));
    if (s->rows == nullptr) png_error(s->png, "out of memory");
    for (png_uint_32 i = 0; i < h; ++i) s->rows[i] = s->pixels + static_cast<uint64_t>(i) * rowBytes;
    s->width = static_cast<int32_t>(w);
    s->height = static_cast<int32_t>(h);
    // Reads all rows, and all passes of an interlaced image. png_read_end is not called, so chunks
    // after the image data are not parsed.
    png_read_image(s->png, s->rows);
}

// Runs at the end of Decode and again from PNG_DeleteReadState, so every pointer is cleared once
// released. The pixels are left alone, as they may still be wanted.
void DestroyStructs(PNGReadState* s)
{
    if (s->png != nullptr) png_destroy_read_struct(&s->png, &s->info, &s->endInfo);
    s->png = nullptr;
    s->info = s->endInfo = nullptr;
    if (s->rows != nullptr) MEMORY_FREE(s->rows);
    s->rows = nullptr;
}

// Holds the setjmp in a frame that stays alive for the whole of DecodeBody; returning from it
// earlier would leave libpng a dead place to jump to.
bool RunDecode(PNGReadState* s)
{
    if (setjmp(png_jmpbuf(s->png))) return false;
    DecodeBody(s);
    return true;
}

// Checks the signature, creates the libpng records, decodes, and releases the records on success
// and failure alike. After a failure only pixels the decode allocated itself are freed.
bool Decode(PNGReadState* s)
{
    // The length is tested first because png_sig_cmp reads eight bytes. Null data arrives here
    // with size 0 and is turned away too.
    if (s->size < kSignatureBytes || png_sig_cmp(s->data, 0, kSignatureBytes) != 0) {
        ReleaseConsole->Output("Not a PNG\n");
        s->error = true;
        return false;
    }
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, SilentError, SilentWarning);
    if (s->png != nullptr) s->info = png_create_info_struct(s->png);
    if (s->info != nullptr) s->endInfo = png_create_info_struct(s->png);
    // Each record is created only if the one before it was, so a non-null endInfo means all three
    // exist.
    const bool ok = s->endInfo != nullptr && RunDecode(s);
    DestroyStructs(s);
    if (!ok) {
        ReleaseConsole->Output("ReadPNG :: a PNG error occured\n");
        s->error = true;
        if (s->ownsPixels) {
            Image_FreePixels(s->pixels);
            s->pixels = nullptr;
            s->ownsPixels = false;
        }
    }
    return ok;
}

// Given pixels fix the size the image must have; the header tells it first.
uint8_t* DecodeInto(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool allowScale)
{
    int32_t w = -1;
    int32_t h = -1;
    *width = *height = -1;
    // The data is parsed twice: once for the size, so the block can be allocated, then in full
    // into that block.
    if (!PNG_ReadHeader(data, size, &w, &h)) return nullptr;
    uint8_t* pixels = Image_AllocPixels(w, h, false);
    if (pixels == nullptr) return nullptr;
    PNGReadState* s = PNG_CreateReadState(data, size, pixels);
    s->width = w;
    s->height = h;
    const bool ok = ReadPNG(s);
    PNG_DeleteReadState(s);
    if (!ok) {
        Image_FreePixels(pixels);
        return nullptr;
    }
    // Scaling works on the same block and may change w and h, so the caller's sizes are set only
    // afterwards.
    if (allowScale) Image_ApplyTextureScale(pixels, &w, &h, Image_GetTextureScale());
    *width = w;
    *height = h;
    return pixels;
}

}  // namespace

// Stores the data pointer without copying, so the data must outlive the decode. Fields not set
// here, such as png, rows and ownsPixels, have to come zeroed from the allocation, since the
// cleanup tests them.
PNGReadState* PNG_CreateReadState(const uint8_t* data, uint32_t size, uint8_t* pixels)
{
    auto* s = static_cast<PNGReadState*>(MemoryManager::AllocBlock(sizeof(PNGReadState), __FILE__, __LINE__, true));
    if (s == nullptr) return nullptr;
    s->data = data;
    s->size = data != nullptr ? size : 0;
    s->width = s->height = -1;
    s->pixels = pixels;
    return s;
}

// Also frees decoded pixels that nobody claimed with PNG_TakePixels.
void PNG_DeleteReadState(PNGReadState* state)
{
    if (state == nullptr) return;
    DestroyStructs(state);
    if (state->ownsPixels) Image_FreePixels(state->pixels);
    MEMORY_FREE(state);
}

bool ReadPNG(PNGReadState* state)
{
    return state != nullptr && Decode(state);
}

int32_t PNG_StateWidth(const PNGReadState* state)
{
    return state->width;
}

int32_t PNG_StateHeight(const PNGReadState* state)
{
    return state->height;
}

bool PNG_StateError(const PNGReadState* state)
{
    return state->error;
}

// Hands the pixels to the caller, who must free them; PNG_DeleteReadState then leaves them alone.
uint8_t* PNG_TakePixels(PNGReadState* state)
{
    uint8_t* pixels = state->pixels;
    state->pixels = nullptr;
    state->ownsPixels = false;
    return pixels;
}

// Unlike DecodeInto, parses the data once and lets DecodeBody allocate the pixels when it knows
// the size. On failure the sizes stay -1.
uint8_t* ReadPNG_FromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool allowScale)
{
    *width = *height = -1;
    PNGReadState* s = PNG_CreateReadState(data, size, nullptr);
    if (s == nullptr) return nullptr;
    uint8_t* pixels = nullptr;
    if (ReadPNG(s)) {
        int32_t w = s->width;
        int32_t h = s->height;
        pixels = PNG_TakePixels(s);
        if (allowScale) Image_ApplyTextureScale(pixels, &w, &h, Image_GetTextureScale());
        *width = w;
        *height = h;
    }
    PNG_DeleteReadState(s);
    return pixels;
}

// Runs the normal decode but stops after png_read_info, before pixels or rows are allocated. That
// call reads every chunk ahead of the image data, so a bad one there can fail the header too.
bool PNG_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    PNGReadState* s = PNG_CreateReadState(data, size, nullptr);
    if (s == nullptr) return false;
    s->headerOnly = true;
    const bool ok = ReadPNG(s);
    if (ok) {
        *width = s->width;
        *height = s->height;
    }
    PNG_DeleteReadState(s);
    return ok;
}

void PNG_FreeReadState() {}

void PNG_FreePixels(void* pixels)
{
    Image_FreePixels(pixels);
}

bool PNG_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                     bool allowScale)
{
    return Image_SubmitDecode(DecodeInto, data, size, callback, user, priority, allowScale);
}

// ---- Writing ----

namespace {

// Where an encode stands, for the message of a libpng error.
enum class WriteStage { InitIO, Header, Bytes, End };

// The growing output of one encode; size never exceeds capacity. It belongs to PNG_EncodeToMemory,
// outside the frame that calls setjmp, so the buffer, the rows and the stage are still valid after
// an error jump.
struct PNGWriteTarget {
    uint8_t* data;
    uint64_t size;
    uint64_t capacity;
    WriteStage stage;
    png_bytep* rows;
};

// The encoded file grows by doubling from this many bytes.
constexpr uint64_t kFirstEncodeCapacity = 4096;

// Appends to the buffer, doubling it until the new bytes fit: with 4000 of 4096 bytes used,
// another 5000 need 9000, so the capacity goes through 8192 to 16384.
void WriteToTarget(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* t = static_cast<PNGWriteTarget*>(png_get_io_ptr(png));
    if (t->size + length > t->capacity) {
        uint64_t capacity = t->capacity == 0 ? kFirstEncodeCapacity : t->capacity;
        while (capacity < t->size + length) capacity *= 2;
        auto* grown = static_cast<uint8_t*>(MemoryManager::AllocBlock(capacity, __FILE__, __LINE__, false));
        // Jumps while the old buffer is still in the target, so PNG_EncodeToMemory can free it.
        if (grown == nullptr) png_error(png, "out of memory");
        if (t->data != nullptr) memcpy(grown, t->data, t->size);
        if (t->data != nullptr) MEMORY_FREE(t->data);
        t->data = grown;
        t->capacity = capacity;
    }
    memcpy(t->data + t->size, bytes, length);
    t->size += length;
}

// Given explicitly because libpng would otherwise use its own flush, which treats the target as a
// FILE.
void FlushNothing(png_structp) {}

// Sets the stage before each group of calls, so after a jump it names the step that failed.
// Expects tightly packed RGBA rows, top row first.
void EncodeBody(png_structp png, png_infop info, PNGWriteTarget* t, const uint8_t* pixels, int32_t width, int32_t height)
{
    t->stage = WriteStage::InitIO;
    png_set_write_fn(png, t, WriteToTarget, FlushNothing);
    t->stage = WriteStage::Header;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    t->stage = WriteStage::Bytes;
    t->rows = static_cast<png_bytep*>(MemoryManager::AllocBlock(sizeof(png_bytep) * height, __FILE__, __LINE__, false));
    if (t->rows == nullptr) png_error(png, "out of memory");
    const uint64_t stride = static_cast<uint64_t>(width) * kImageBytesPerPixel;
    for (int32_t i = 0; i < height; ++i) t->rows[i] = const_cast<png_bytep>(pixels + i * stride);
    png_write_image(png, t->rows);
    t->stage = WriteStage::End;
    png_write_end(png, nullptr);
}

bool RunEncode(png_structp png, png_infop info, PNGWriteTarget* t, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (setjmp(png_jmpbuf(png))) return false;
    EncodeBody(png, info, t, pixels, width, height);
    return true;
}

const char* StageMessage(WriteStage stage)
{
    switch (stage) {
    case WriteStage::InitIO: return "[write_png_file] Error during init_io\n";
    case WriteStage::Header: return "[write_png_file] Error during writing header\n";
    case WriteStage::Bytes: return "[write_png_file] Error during writing bytes";
    default: return "[write_png_file] Error during end of write";
    }
}

}  // namespace

// Returns a block the caller must release with MEMORY_FREE, or null with size 0 when the input is
// unusable, the encode fails or the result does not fit in 32 bits.
uint8_t* PNG_EncodeToMemory(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* size)
{
    *size = 0;
    if (pixels == nullptr || width <= 0 || height <= 0) return nullptr;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (png == nullptr) {
        ReleaseConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        ReleaseConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return nullptr;
    }
    PNGWriteTarget target = {};
    const bool ok = RunEncode(png, info, &target, pixels, width, height);
    // libpng's records and the row table go whether or not the encode worked; only the encoded
    // bytes may leave this function.
    png_destroy_write_struct(&png, &info);
    if (target.rows != nullptr) MEMORY_FREE(target.rows);
    // The file's size travels as 32 bits.
    if (!ok || target.size > UINT32_MAX) {
        if (!ok) ReleaseConsole->Output("%s", StageMessage(target.stage));
        if (target.data != nullptr) MEMORY_FREE(target.data);
        return nullptr;
    }
    *size = static_cast<uint32_t>(target.size);
    return target.data;
}

// Encodes completely in memory first, so a failed encode never reaches the save file.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    uint32_t size = 0;
    uint8_t* encoded = PNG_EncodeToMemory(pixels, width, height, &size);
    if (encoded == nullptr) return false;
    const bool ok = LoadSave_WriteSaveFile(name, encoded, size);
    MEMORY_FREE(encoded);
    return ok;
}
