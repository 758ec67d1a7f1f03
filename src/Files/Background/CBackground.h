// CBackground: one tile set: its image (a page entry or an own bitmap and texture), tile geometry and animation table.
#pragma once

#include <cstdint>

class CBitmap32;
class DataReader;
struct TPageEntry;

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Reads the record at the image offset; false (the record left empty) when it does not lie
    // inside the image. Unusable tile geometry is kept as none (no tiles), with a note.
    bool LoadFromChunk(DataReader& reader, uint32_t offset, int32_t index);
    // Releases everything the record holds; the geometry becomes none.
    void Free();

    // A texture made from the own bitmap (none without one), preloaded when asked.
    void CreateTexture();
    // An owned entry covering the whole own bitmap, unless the image is a page entry it does not own.
    void MakeOwnPageEntry();
    void FreeTexture();

    // The page entry's address when there is one, else the texture id (-1 none): pointer-sized, told
    // apart by the callers with GR_TPE_FromAddress.
    intptr_t GetTexture() const;
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // Entry tile x frameCount + frame of the animation table (0 outside it).
    uint32_t FrameEntry(int64_t at) const;

    // A part of the image; angle in degrees; colours top-left, top-right, bottom-right, bottom-left.
    bool DrawTile(float left, float top, float partWidth, float partHeight, float x, float y, float xScale,
                  float yScale, float angle, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                  uint32_t colourBL, double alpha) const;

    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t texture = -1;
    CBitmap32* bitmap = nullptr;  // owned
    TPageEntry* pageEntry = nullptr;
    int32_t ownsPageEntry = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t tileSeparatorX = 0;
    int32_t tileSeparatorY = 0;
    int32_t tileBorderX = 0;
    int32_t tileBorderY = 0;
    int32_t tileColumns = 0;
    int32_t frameCount = 0;
    int32_t tileCount = 0;
    int32_t reserved = -1;
    int64_t frameLength = 0;  // microseconds
    const uint8_t* frames = nullptr;  // tileCount x frameCount u32 words in the data file
    // The sprite whose mask tile collisions use; the data file names none.
    int32_t collisionSprite = -1;

private:
    void ClearGeometry();
    bool ReadGeometry(DataReader& reader, uint32_t offset, int32_t index);
};
