/* Build-time tool: draws the embedded texture table (an opaque white image, the fourteen particle
 * shapes white with the shape in alpha, the debug overlay's 256 x 128 image and a PNG) and writes it,
 * laid out as the runner reads it, into a C++ source. Everything is computed: the output is the same
 * on every run.
 * Usage: particleshapes <output .cpp> */
#include <png.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    kSide = 64,
    kOverlayWidth = 256,
    kOverlayHeight = 128,
    kEntries = 17,
    kShapes = 14,
    /* Entry table: the count, then size and offset per entry; the images follow from here, each on a
     * multiple of the alignment. */
    kImagesStart = 256,
    kImageAlign = 128,
    kRawHeader = 16,
    /* Samples per pixel side where a shape has hard edges: edges come out smooth. */
    kSamples = 4,
    /* The cloud is faint: its alpha never passes this. */
    kCloudMaxAlpha = 92,
};

static const double kPi = 3.14159265358979323846;

typedef struct {
    unsigned char* bytes;
    size_t size;
} Buffer;

static void Fail(const char* what)
{
    fprintf(stderr, "particleshapes: %s\n", what);
    exit(1);
}

static void Append(Buffer* out, const void* data, size_t length)
{
    out->bytes = realloc(out->bytes, out->size + length);
    if (out->bytes == NULL) {
        Fail("out of memory");
    }
    memcpy(out->bytes + out->size, data, length);
    out->size += length;
}

static double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

/* A fixed generator for the irregular shapes: the same numbers on every run. */
static uint32_t g_seed = 12345u;

static double Next(void)
{
    g_seed = g_seed * 1103515245u + 12345u;
    return (double)((g_seed >> 8) & 0xFFFFFFu) / 16777216.0;
}

/* Distance from (x, y) to the segment (ax, ay)-(bx, by). */
static double SegmentDistance(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((x - ax) * dx + (y - ay) * dy) / length2 : 0.0;
    t = Clamp01(t);
    const double px = ax + t * dx - x, py = ay + t * dy - y;
    return sqrt(px * px + py * py);
}

/* Each shape gives the opacity 0..1 at a point measured from the image's centre (y down). */
typedef double (*Shape)(double x, double y);

/* A dot of 5 x 5 pixels on the pixel right of and below the centre. */
static double Pixel(double x, double y)
{
    return fabs(x - 0.5) <= 2.0 && fabs(y - 0.5) <= 2.0 ? 1.0 : 0.0;
}

static double Disk(double x, double y)
{
    return Clamp01((31.0 - sqrt(x * x + y * y)) / 3.0);
}

/* Pixels 3 to 60 on both axes: centres from -28.5 to 28.5. */
static double Square(double x, double y)
{
    return fabs(x) <= 28.5 && fabs(y) <= 28.5 ? 1.0 : 0.0;
}

/* Pixels 4 to 59 across (56), rows 27 to 37 (11). */
static double Line(double x, double y)
{
    return fabs(x) <= 27.5 && y >= -4.5 && y <= 5.5 ? 1.0 : 0.0;
}

static double StarCoverage(double x, double y)
{
    /* Five points of radius 30 and five inner corners of radius 12, pointing up. */
    double px[10], py[10];
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? 30.0 : 12.0;
        const double a = -kPi / 2.0 + k * kPi / 5.0;
        px[k] = r * cos(a);
        py[k] = r * sin(a);
    }
    int inside = 0;
    for (int i = 0, j = 9; i < 10; j = i++) {
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) {
            inside = !inside;
        }
    }
    return inside ? 1.0 : 0.0;
}

static double Star(double x, double y)
{
    return 0.75 * StarCoverage(x, y);
}

static double Circle(double x, double y)
{
    return fabs(sqrt(x * x + y * y) - 28.0) <= 1.25 ? 1.0 : 0.0;
}

/* Opaque at the outer edge, fading to nothing at radius 10. */
static double Ring(double x, double y)
{
    const double d = sqrt(x * x + y * y);
    return Clamp01((d - 10.0) / 20.0) * Clamp01((31.0 - d) / 1.5);
}

static double Sphere(double x, double y)
{
    return Clamp01(1.0 - sqrt(x * x + y * y) / 31.0);
}

static double Flare(double x, double y)
{
    const double d2 = x * x + y * y;
    return Clamp01(exp(-d2 / 9.0) + 0.45 * exp(-d2 / 196.0)) * Clamp01((31.0 - sqrt(d2)) / 2.0);
}

/* Rays of uneven length and angle around a small core. */
enum { kSparkRays = 7 };
static double g_sparkAngle[kSparkRays], g_sparkLength[kSparkRays];

static double Spark(double x, double y)
{
    double v = exp(-(x * x + y * y) / 6.0);
    for (int k = 0; k < kSparkRays; ++k) {
        const double ex = g_sparkLength[k] * cos(g_sparkAngle[k]), ey = g_sparkLength[k] * sin(g_sparkAngle[k]);
        const double along = Clamp01((x * ex + y * ey) / (g_sparkLength[k] * g_sparkLength[k]));
        const double width = 1.6 * (1.0 - along) + 0.3;
        const double d = SegmentDistance(x, y, 0.0, 0.0, ex, ey);
        const double ray = Clamp01(width - d) * (1.0 - 0.6 * along);
        v = v > ray ? v : ray;
    }
    return Clamp01(v);
}

/* Soft blobs scattered over the image. */
enum { kExplosionBlobs = 26, kCloudBlobs = 14 };
static double g_blobX[kExplosionBlobs], g_blobY[kExplosionBlobs], g_blobR[kExplosionBlobs];
static double g_cloudX[kCloudBlobs], g_cloudY[kCloudBlobs], g_cloudR[kCloudBlobs];

static double Explosion(double x, double y)
{
    double v = 0.0;
    for (int k = 0; k < kExplosionBlobs; ++k) {
        const double dx = x - g_blobX[k], dy = y - g_blobY[k];
        const double blob = Clamp01((g_blobR[k] - sqrt(dx * dx + dy * dy)) / 2.5);
        v = v > blob ? v : blob;
    }
    return v * Clamp01((31.5 - sqrt(x * x + y * y)) / 2.0);
}

static double Cloud(double x, double y)
{
    double v = 0.0;
    for (int k = 0; k < kCloudBlobs; ++k) {
        const double dx = x - g_cloudX[k], dy = y - g_cloudY[k];
        v += 0.35 * exp(-(dx * dx + dy * dy) / (g_cloudR[k] * g_cloudR[k]));
    }
    return Clamp01(v) * Clamp01((31.0 - sqrt(x * x + y * y)) / 3.0) * kCloudMaxAlpha / 255.0;
}

static double Smoke(double x, double y)
{
    const double d2 = x * x + y * y;
    return Clamp01(1.1 * exp(-d2 / 256.0)) * Clamp01((31.0 - sqrt(d2)) / 4.0);
}

/* Six arms with two pairs of branches each. */
static double Snow(double x, double y)
{
    double d = 1e9;
    for (int k = 0; k < 6; ++k) {
        const double a = k * kPi / 3.0 - kPi / 2.0;
        const double ux = cos(a), uy = sin(a);
        double e = SegmentDistance(x, y, 0.0, 0.0, 28.0 * ux, 28.0 * uy);
        d = d < e ? d : e;
        for (int b = 0; b < 2; ++b) {
            const double at = b == 0 ? 12.0 : 20.0;
            const double length = b == 0 ? 8.0 : 6.0;
            for (int side = -1; side <= 1; side += 2) {
                const double ba = a + side * kPi / 4.0;
                e = SegmentDistance(x, y, at * ux, at * uy, at * ux + length * cos(ba), at * uy + length * sin(ba));
                d = d < e ? d : e;
            }
        }
    }
    return d <= 1.5 ? 1.0 : 0.0;
}

static double Opaque(double x, double y)
{
    (void)x;
    (void)y;
    return 1.0;
}

static void SetUpIrregularShapes(void)
{
    for (int k = 0; k < kSparkRays; ++k) {
        g_sparkAngle[k] = 2.0 * kPi * k / kSparkRays + (Next() - 0.5) * 0.7;
        g_sparkLength[k] = 10.0 + 16.0 * Next();
    }
    for (int k = 0; k < kExplosionBlobs; ++k) {
        const double a = 2.0 * kPi * Next(), r = 22.0 * sqrt(Next());
        g_blobX[k] = r * cos(a);
        g_blobY[k] = r * sin(a);
        g_blobR[k] = 4.0 + 6.0 * Next();
    }
    for (int k = 0; k < kCloudBlobs; ++k) {
        const double a = 2.0 * kPi * Next(), r = 18.0 * sqrt(Next());
        g_cloudX[k] = r * cos(a);
        g_cloudY[k] = r * sin(a);
        g_cloudR[k] = 5.0 + 7.0 * Next();
    }
}

/* White texels with the shape's opacity in alpha, alpha last; hard-edged shapes are supersampled. */
static void DrawShape(uint8_t* texels, int width, int height, Shape shape, int samples)
{
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            double sum = 0.0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double x = px + (sx + 0.5) / samples - width / 2.0;
                    const double y = py + (sy + 0.5) / samples - height / 2.0;
                    sum += shape(x, y);
                }
            }
            uint8_t* texel = texels + ((size_t)py * width + px) * 4;
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = (uint8_t)lround(255.0 * Clamp01(sum / (samples * samples)));
        }
    }
}

static void PutU32(uint8_t* at, uint32_t value)
{
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
    at[2] = (uint8_t)(value >> 16);
    at[3] = (uint8_t)(value >> 24);
}

/* A "RAW " image: the tag, width, height and a zero word, then the texels. */
static Buffer RawImage(int width, int height, Shape shape, int samples)
{
    Buffer out = {NULL, 0};
    uint8_t header[kRawHeader] = {'R', 'A', 'W', ' '};
    PutU32(header + 4, (uint32_t)width);
    PutU32(header + 8, (uint32_t)height);
    Append(&out, header, sizeof header);
    uint8_t* texels = malloc((size_t)width * height * 4);
    if (texels == NULL) {
        Fail("out of memory");
    }
    DrawShape(texels, width, height, shape, samples);
    Append(&out, texels, (size_t)width * height * 4);
    free(texels);
    return out;
}

static void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    Append((Buffer*)png_get_io_ptr(png), data, length);
}

static void FlushNothing(png_structp png)
{
    (void)png;
}

static Buffer PngImage(int width, int height, Shape shape)
{
    Buffer out = {NULL, 0};
    uint8_t* texels = malloc((size_t)width * height * 4);
    if (texels == NULL) {
        Fail("out of memory");
    }
    DrawShape(texels, width, height, shape, 1);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (png == NULL || info == NULL || setjmp(png_jmpbuf(png))) {
        Fail("cannot encode the PNG image");
    }
    png_set_write_fn(png, &out, WriteBytes, FlushNothing);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, texels + (size_t)y * width * 4);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(texels);
    return out;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        Fail("usage: particleshapes <output .cpp>");
    }
    SetUpIrregularShapes();
    /* Shapes 0..13 in the order of the shape numbers, with their sampling. */
    static const Shape kShapeTable[kShapes] = {Pixel,  Disk,  Square, Line,      Star,  Circle, Ring,
                                               Sphere, Flare, Spark,  Explosion, Cloud, Smoke,  Snow};
    static const int kSharp[kShapes] = {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    Buffer images[kEntries];
    images[0] = RawImage(kSide, kSide, Opaque, 1);
    for (int s = 0; s < kShapes; ++s) {
        images[1 + s] = RawImage(kSide, kSide, kShapeTable[s], kSharp[s] ? kSamples : 1);
    }
    images[15] = RawImage(kOverlayWidth, kOverlayHeight, Opaque, 1);
    images[16] = PngImage(kSide, kSide, Opaque);

    Buffer table = {NULL, 0};
    uint8_t head[kImagesStart];
    memset(head, 0, sizeof head);
    PutU32(head, kEntries);
    size_t at = kImagesStart;
    for (int e = 0; e < kEntries; ++e) {
        PutU32(head + 4 + 8 * e, (uint32_t)images[e].size);
        PutU32(head + 8 + 8 * e, (uint32_t)at);
        at += (images[e].size + kImageAlign - 1) / kImageAlign * kImageAlign;
    }
    Append(&table, head, sizeof head);
    static const uint8_t kZeros[kImageAlign];
    for (int e = 0; e < kEntries; ++e) {
        Append(&table, images[e].bytes, images[e].size);
        const size_t padding = (kImageAlign - images[e].size % kImageAlign) % kImageAlign;
        Append(&table, kZeros, padding);
        free(images[e].bytes);
    }

    FILE* out = fopen(argv[1], "w");
    if (out == NULL) {
        Fail("cannot write the output");
    }
    fprintf(out, "// Generated at build time by tools/ParticleShapes: the embedded texture table.\n");
    fprintf(out, "#include \"Files/Particle/EmbeddedTextureTable.h\"\n\n");
    fprintf(out, "alignas(EMBEDDED_TEXTURE_ALIGNMENT) const uint8_t kEmbeddedTextureTable[%zu] = {", table.size);
    for (size_t i = 0; i < table.size; ++i) {
        fprintf(out, "%s%u,", i % 32 == 0 ? "\n    " : "", table.bytes[i]);
    }
    fprintf(out, "\n};\nconst uint32_t kEmbeddedTextureTableSize = %zu;\n", table.size);
    fclose(out);
    free(table.bytes);
    return 0;
}
