// The engine texture table: CTexture records by id, their creators, lazy loading with substitutes, release and UV sizes.
#pragma once

#include <cstdint>

class CBitmap32;
struct D3DTexture;

// An engine texture: what drawing needs on top of its device texture.
struct CTexture {
    D3DTexture* deviceTexture;  // null while the data is not on the device
    uint16_t width;             // image size in pixels
    uint16_t height;
    float texelWidth;  // 1 / deviceWidth: pixel x times this is u
    float texelHeight;
    uint16_t deviceWidth;
    uint16_t deviceHeight;
    uint32_t mipLevels;  // of a texture page; 0 none
    int32_t pageIndex;   // data-file page; -1 made at run time; -2 member of a group added at run time
    uint32_t groupSlot;  // position among its group's page files
    int32_t group;       // texture group, -1 none
    uint32_t loadFailed; // 0xFFFFFFFF once loading its data failed
    uint8_t inUse;
    uint8_t shared;  // deviceTexture is borrowed from another texture and never freed through this record
    uint8_t engineGroup;  // its group's name begins with "__KV__"
};

// Slots: the lowest free id, or a new one at the end.
int32_t GR_Texture_AllocSlot();
int32_t GR_Texture_Count();

// Creators; each returns the new id, or -1.
// A texture page: its encoded image, or null for a 1 x 1 placeholder whose data is loaded later.
int32_t GR_Texture_CreatePage(const uint8_t* data, uint32_t length, int32_t unused, bool scaled);
// Raw pixels when size is width x height x bytes per pixel (or flags bit 7), else an encoded image.
int32_t GR_Texture_Create(int32_t width, int32_t height, const uint8_t* data, uint32_t size, uint32_t format,
                          uint32_t flags);
int32_t GR_Texture_CreateFromImage(const uint8_t* data, uint32_t size);
// The bitmap's pixels as they lie in memory (format 6); -1 for no bitmap.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// White with one coverage byte per pixel as its alpha.
int32_t GR_Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* coverage);
// An empty device texture: a render target (and its second target), or a depth buffer for format 8.
int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool target, bool second, uint32_t format);
// The TXTR loader's page fields: the size only when the page has no device texture yet, the mip count
// on the device texture when one exists.
void GR_Texture_SetPageInfo(int32_t texture, uint32_t pageIndex, uint32_t groupIndex, uint32_t mipLevels,
                            uint32_t width, uint32_t height);

// Whether the texture can be drawn now, starting its load when it cannot; anyResult answers true for
// every valid id.
bool GR_Texture_EnsureLoaded(int32_t id, bool anyResult, bool force, bool synchronous, bool viaGroup);
// The record, lending it a substitute while its data is missing; null when invalid or nothing can stand in.
CTexture* GR_Texture_Get(int32_t id, bool anyResult, bool force, bool synchronous, bool viaGroup);
// The record of a slot in use, without loading.
CTexture* GR_Texture_Find(int32_t id);
// Whether the record holds a device texture of its own (not one borrowed from another record).
bool GR_Texture_OwnsDevice(const CTexture* record);
// The texture's own device texture (null when missing or borrowed).
D3DTexture* GR_Texture_GetHandle(int32_t id);
bool GR_Texture_Preload(int32_t id);
void GR_Texture_SetPriority(int32_t id, double priority);
// width x texelWidth of an engine texture id or of a TPAG entry address; 1.0 when there is none.
double GR_Texture_GetUVWidth(int64_t value);
double GR_Texture_GetUVHeight(int64_t value);
bool GR_Texture_IsFormatSupported(uint32_t format);

// Gives a page or other record its own freshly loaded device texture (sizes and texel sizes from it).
void GR_Texture_AttachDevice(int32_t id, D3DTexture* device);
// Releases the device texture; run-time textures give up their id, pages keep theirs.
void GR_Texture_Free(int32_t id);
// Every record that borrows this device texture stops borrowing it (it is being freed).
void GR_Texture_EndBorrowsOf(const D3DTexture* device);
// Flushes the device textures of the table (all, or those not marked to keep).
void GR_Texture_FlushAll(bool all);
// Forgets every record without touching device textures (graphics initialisation).
void GR_Texture_ClearTable();
// Shutdown: releases every texture, the table and the surfaces.
void GR_Texture_FreeAll();

// The default 1 x 1 white texture that primitives without a texture draw with.
int32_t GR_Texture_CreateDefaultWhite();
void GR_Texture_FreeDefaultWhite(int32_t id);
// Its device texture, or null when there is none.
D3DTexture* GR_Texture_DefaultWhiteDevice();

// Empties the table and deletes the records (tests).
void GR_Texture_ResetForTest();
