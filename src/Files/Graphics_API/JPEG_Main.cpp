// JPEG images: decoding from memory through a memory source of the program's own, whole, header only or in the background.
#include "Files/Graphics_API/JPEG_Main.h"

#include "Platform/MemoryManager.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// Header reads are retried while the source suspends; ours never does, so a few tries are plenty.
constexpr int kHeaderTries = 4;

// The end marker handed out once the data is used up, so libjpeg stops instead of reading past it.
const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

// One decode: libjpeg's records first, so its callbacks find the rest from the pointers they get.
struct JpegContext {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jmp_buf jump;
    // The data ran out (the fake end marker was handed out) and the image data stopped at that marker:
    // an image cut short fails; one that merely lacks its end marker does not.
    bool truncated;
    bool scanCutShort;
    uint8_t* pixels;
};

JpegContext* ContextOf(j_common_ptr info)
{
    return reinterpret_cast<JpegContext*>(info);
}

// The standard error exit ends the process; this one fails the decode instead.
void ErrorExit(j_common_ptr info)
{
    longjmp(ContextOf(info)->jump, 1);
}

void OutputNothing(j_common_ptr) {}

// Warnings (level -1) are not shown. The one that matters says the image data hit a marker early:
// when that marker is the fake end, the data was cut short and the decode stops here instead of
// filling the rest of the image with nothing.
void NoteMessage(j_common_ptr info, int level)
{
    if (level != -1 || info->err->msg_code != JWRN_HIT_MARKER) return;
    JpegContext* c = ContextOf(info);
    c->scanCutShort = true;
    if (c->truncated) longjmp(c->jump, 1);
}

void SourceNothing(j_decompress_ptr) {}

boolean FillFakeEnd(j_decompress_ptr info)
{
    JpegContext* c = ContextOf(reinterpret_cast<j_common_ptr>(info));
    c->truncated = true;
    c->source.next_input_byte = kFakeEnd;
    c->source.bytes_in_buffer = sizeof(kFakeEnd);
    return TRUE;
}

// A skip past the end stops at the end.
void SkipInput(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* s = info->src;
    if (count <= 0) return;
    const size_t n = static_cast<size_t>(count) < s->bytes_in_buffer ? static_cast<size_t>(count) : s->bytes_in_buffer;
    s->next_input_byte += n;
    s->bytes_in_buffer -= n;
}

void Setup(JpegContext* c, const uint8_t* data, uint32_t size)
{
    c->info.err = jpeg_std_error(&c->error);
    c->error.error_exit = ErrorExit;
    c->error.output_message = OutputNothing;
    c->error.emit_message = NoteMessage;
    c->source.next_input_byte = data;
    c->source.bytes_in_buffer = size;
    c->source.init_source = SourceNothing;
    c->source.fill_input_buffer = FillFakeEnd;
    c->source.skip_input_data = SkipInput;
    c->source.resync_to_restart = jpeg_resync_to_restart;
    c->source.term_source = SourceNothing;
}

void ReadHeaderBody(JpegContext* c)
{
    int result = JPEG_SUSPENDED;
    for (int i = 0; i < kHeaderTries && result == JPEG_SUSPENDED; ++i) result = jpeg_read_header(&c->info, TRUE);
    if (result != JPEG_HEADER_OK) ERREXIT(&c->info, JERR_NO_IMAGE);
}

// Colour images come out as RGBA straight from the library's converter (alpha 255, grey spread to
// R, G and B); four-component images come out as they are stored. Rows go straight into the result.
void DecodeBody(JpegContext* c)
{
    ReadHeaderBody(c);
    // Refused before the library sizes its buffers for it.
    if (c->info.image_width > kImageMaxSide || c->info.image_height > kImageMaxSide) {
        ERREXIT(&c->info, JERR_IMAGE_TOO_BIG);
    }
    const J_COLOR_SPACE space = c->info.jpeg_color_space;
    if (space == JCS_GRAYSCALE || space == JCS_RGB || space == JCS_YCbCr) c->info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&c->info);
    if (c->info.output_components != kImageBytesPerPixel) ERREXIT(&c->info, JERR_BAD_J_COLORSPACE);
    const uint64_t rowBytes = static_cast<uint64_t>(c->info.output_width) * kImageBytesPerPixel;
    c->pixels = Image_AllocPixels(c->info.output_width, c->info.output_height, false);
    if (c->pixels == nullptr) ERREXIT1(&c->info, JERR_OUT_OF_MEMORY, 0);
    while (c->info.output_scanline < c->info.output_height) {
        JSAMPROW rows[1] = {c->pixels + c->info.output_scanline * rowBytes};
        if (jpeg_read_scanlines(&c->info, rows, 1) != 1) ERREXIT(&c->info, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(&c->info);
}

bool RunDecode(JpegContext* c, bool headerOnly)
{
    if (setjmp(c->jump)) return false;
    jpeg_create_decompress(&c->info);
    c->info.src = &c->source;
    if (headerOnly) {
        ReadHeaderBody(c);
        jpeg_calc_output_dimensions(&c->info);
    } else {
        DecodeBody(c);
    }
    return true;
}

JpegContext* NewContext(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size == 0) return nullptr;
    auto* c = static_cast<JpegContext*>(MemoryManager::AllocBlock(sizeof(JpegContext), __FILE__, __LINE__, true));
    if (c != nullptr) Setup(c, data, size);
    return c;
}

void DeleteContext(JpegContext* c)
{
    jpeg_destroy_decompress(&c->info);
    if (c->pixels != nullptr) Image_FreePixels(c->pixels);
    MEMORY_FREE(c);
}

uint8_t* DecodeForJob(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool)
{
    return ReadJPEG(data, size, width, height);
}

}  // namespace

uint8_t* ReadJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    JpegContext* c = NewContext(data, size);
    if (c == nullptr) return nullptr;
    uint8_t* pixels = nullptr;
    if (RunDecode(c, false) && !(c->truncated && c->scanCutShort)) {
        pixels = c->pixels;
        c->pixels = nullptr;
        *width = static_cast<int32_t>(c->info.output_width);
        *height = static_cast<int32_t>(c->info.output_height);
    }
    DeleteContext(c);
    return pixels;
}

bool JPEG_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    JpegContext* c = NewContext(data, size);
    if (c == nullptr) return false;
    const bool ok = RunDecode(c, true) && !c->truncated;
    if (ok) {
        *width = static_cast<int32_t>(c->info.output_width);
        *height = static_cast<int32_t>(c->info.output_height);
    }
    DeleteContext(c);
    return ok;
}

void JPEG_FreePixels(void* pixels)
{
    Image_FreePixels(pixels);
}

bool JPEG_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                      bool flag)
{
    return Image_SubmitDecode(DecodeForJob, data, size, callback, user, priority, flag);
}
