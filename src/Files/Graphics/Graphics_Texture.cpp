// The engine texture table: ids are slots that are reused only once free; pages keep their ids for reloads.
#include "Files/Graphics/Graphics_Texture.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CBitmap32.h"
#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <limits>
#include <vector>

namespace {

// Creation flag of raw pixels copied as they are.
constexpr uint32_t CREATE_RAW_BYTES = 0x80;
// Device flags of GR_Texture_CreateEmpty: a render target, its second target, a depth format.
constexpr uint32_t EMPTY_TARGET = 2;
// The value 10 already contains the bit of EMPTY_TARGET (8 + 2), so a second target is still
// created as a target. GR_Texture_CreateEmpty therefore picks one of the two constants and never
// combines them.
constexpr uint32_t EMPTY_SECOND_TARGET = 10;
constexpr uint32_t EMPTY_DEPTH = 4;
constexpr uint32_t FORMAT_DEPTH16 = 7;
constexpr uint32_t FORMAT_DEPTH24 = 8;
// The record's size fields are 16 bits wide.
constexpr uint32_t MAX_RECORD_SIDE = std::numeric_limits<uint16_t>::max();
constexpr uint32_t ALL_BITS = 0xFFFFFFFF;

// The records are held by pointer, so growing the vector moves only the pointers: a CTexture*
// handed out by GR_Texture_Find or GR_Texture_Get stays valid while new slots are added. It
// dangles once GR_Texture_ClearTable deletes the records.
struct TextureTableState {
    std::vector<CTexture*> records;
    int32_t defaultWhite = -1;
};

TextureTableState g_Table;

// The record of any slot, including one that was freed and waits for reuse; GR_Texture_Find is the
// variant that hides those. Negative ids and ids past the end give null, so callers may pass the
// -1 of a failed creator straight in.
CTexture* Slot(int64_t id)
{
    if (id < 0 || id >= static_cast<int64_t>(g_Table.records.size())) {
        return nullptr;
    }
    return g_Table.records[static_cast<size_t>(id)];
}

// Zeroing alone is not enough: 0 is a valid group and a valid page index. GR_Texture_Free reports
// to a group when group >= 0 and gives up the slot only when pageIndex is -1, so both must start
// at -1.
void ClearRecord(CTexture* record)
{
    *record = CTexture{};
    record->group = -1;
    record->pageIndex = -1;
}

// Sizes from a device texture: texel sizes from its real size (the device may have clamped it).
void TakeDeviceSize(CTexture* record, const D3DTexture* device)
{
    record->deviceWidth = static_cast<uint16_t>(device->width);
    record->deviceHeight = static_cast<uint16_t>(device->height);
    record->texelWidth = device->width != 0 ? 1.0f / static_cast<float>(device->width) : 1.0f;
    record->texelHeight = device->height != 0 ? 1.0f / static_cast<float>(device->height) : 1.0f;
}

// Takes 64-bit values so that the test happens before any cast to the record's 16-bit fields:
// 65535 passes, while 65536 would be stored as 0. Negative sizes must be rejected earlier, because
// the callers cast them to unsigned.
bool FitsRecord(uint64_t width, uint64_t height)
{
    return width <= MAX_RECORD_SIDE && height <= MAX_RECORD_SIDE;
}

// A new slot in use, pageIndex -1, holding the device texture (or -1 when there is none).
int32_t Adopt(D3DTexture* device, uint32_t width, uint32_t height)
{
    if (device == nullptr) {
        return -1;
    }
    // Both the requested size and the device's real size are stored, so both must fit. The check
    // runs before a slot is taken, and the device texture is freed here because Adopt owns it from
    // the call on: on refusal the caller gets only -1.
    if (!FitsRecord(width, height) || !FitsRecord(device->width, device->height)) {
        ErrorConsole->Output("Texture of %u x %u is too large for the texture table\n", width, height);
        GR_D3D_FreeTexture(device);
        return -1;
    }
    const int32_t id = GR_Texture_AllocSlot();
    CTexture* record = Slot(id);
    record->inUse = 1;
    record->deviceTexture = device;
    // The link runs both ways: the record points at the device texture and the device texture
    // carries the id. GR_Texture_AttachDevice keeps the same pairing when a page is loaded later.
    device->textureId = id;
    record->width = static_cast<uint16_t>(width);
    record->height = static_cast<uint16_t>(height);
    TakeDeviceSize(record, device);
    return id;
}

// One pixel with a texel size of 1 keeps width x texelWidth at 1.0, so the UV size of a page
// without data covers the full range and nothing divides by zero.
void SetPlaceholder(CTexture* record)
{
    record->width = record->height = record->deviceWidth = record->deviceHeight = 1;
    record->texelWidth = record->texelHeight = 1.0f;
}

// Used by GR_Texture_Create to tell raw pixels from an encoded image by the length of the data. A
// format that is not listed counts as one byte per pixel.
uint32_t BytesPerPixel(uint32_t format)
{
    switch (format) {
    case 6:
    case 8:
    case 10:
        return 4;
    case 9:
    case 11:
    case 13:
        return 2;
    case 14:
        return 8;
    case 15:
        return 16;
    default:
        return 1;
    }
}

// The texture another texture borrows from, when it has its own device texture.
D3DTexture* LendableDevice(int32_t id, bool anyResult)
{
    // Gives the lender a chance to load first. Only a texture that owns its device texture may
    // lend it, so a borrower can never lend on what it borrowed and each loan leads straight to
    // the owner.
    GR_Texture_EnsureLoaded(id, anyResult, true, false, false);
    const CTexture* lender = GR_Texture_Find(id);
    return lender != nullptr && GR_Texture_OwnsDevice(lender) ? lender->deviceTexture : nullptr;
}

CTexture* Borrow(CTexture* record, D3DTexture* device)
{
    // The listener must be in place before the loan: when the lender's device texture is freed,
    // GR_Texture_EndBorrowsOf clears the pointer here, which would otherwise dangle. The record
    // keeps its own size and texel size, since only the device texture is lent.
    GR_D3D_SetTextureFreedListener(&GR_Texture_EndBorrowsOf);
    record->deviceTexture = device;
    record->shared = 1;
    return record;
}

// The engine texture an id-or-entry-address value names for the UV sizes; -1 for none.
int64_t UVTextureOf(int64_t value)
{
    // No texture arrives either as -1 or as the same 32 bits widened without a sign, 4294967295;
    // both have to be caught before the value could be taken for an entry address.
    if (value == -1 || value == ALL_BITS) {
        return -1;
    }
    // With anyResult set, this succeeds for every id in use, loaded or not, and may start the load
    // on the way.
    if (value >= 0 && value <= std::numeric_limits<int32_t>::max() &&
        GR_Texture_EnsureLoaded(static_cast<int32_t>(value), true, false, false, true)) {
        return value;
    }
    // Whatever is still below the table size is a freed slot or a negative number, not an address.
    // Only larger values are looked up as page entries, whose texture field then names the engine
    // texture.
    if (value < GR_Texture_Count()) {
        return -1;
    }
    const TPageEntry* entry = GR_TPE_FromAddress(value);
    return entry != nullptr ? entry->texture : -1;
}

}  // namespace

int32_t GR_Texture_AllocSlot()
{
    // A linear search for the lowest free slot. The slot is returned cleared but not yet marked in
    // use, so the caller must set inUse before anything else allocates, or the same id is handed
    // out twice.
    for (size_t id = 0; id < g_Table.records.size(); ++id) {
        if (g_Table.records[id]->inUse == 0) {
            ClearRecord(g_Table.records[id]);
            return static_cast<int32_t>(id);
        }
    }
    auto* record = new CTexture;
    ClearRecord(record);
    g_Table.records.reserve(g_Table.records.size() + 1);
    g_Table.records.push_back(record);
    return static_cast<int32_t>(g_Table.records.size() - 1);
}

int32_t GR_Texture_Count()
{
    return static_cast<int32_t>(g_Table.records.size());
}

int32_t GR_Texture_CreatePage(const uint8_t* data, uint32_t length, int32_t, bool scaled)
{
    TextureInfo info{};
    D3DTexture* device = data != nullptr ? GR_D3D_CreateTextureFromImage(data, length, &info, kFormatRGBA8, scaled)
                                         : nullptr;
    // The record takes the size of the decoded device texture. Data that cannot be decoded falls
    // through to the placeholder and still gets an id, but a texture too large for the table gives
    // -1 through Adopt.
    if (device != nullptr) {
        return Adopt(device, device->width, device->height);
    }
    // No data, or data no decoder reads: a placeholder without a device texture.
    const int32_t id = GR_Texture_AllocSlot();
    // The placeholder counts as a run-time texture (pageIndex -1) until GR_Texture_SetPageInfo
    // gives it a page index and its real size; GR_Texture_AttachDevice supplies the device texture
    // later.
    CTexture* record = Slot(id);
    record->inUse = 1;
    SetPlaceholder(record);
    return id;
}

int32_t GR_Texture_Create(int32_t width, int32_t height, const uint8_t* data, uint32_t size, uint32_t format,
                          uint32_t flags)
{
    if (width <= 0 || height <= 0 || !FitsRecord(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        return -1;
    }
    if (format == kFormatASTC) {
        ErrorConsole->Output("Texture refused: ASTC-compressed data has no Direct3D 11 format (%d x %d)\n", width, height);
        return -1;
    }
    // Computed in 64 bits, since 65535 x 65535 x 4 does not fit in 32. For example, 64 x 32 pixels
    // of format 6 make 8192 bytes: data of exactly that length is taken as raw pixels, any other
    // length is decoded as an image unless CREATE_RAW_BYTES is set.
    const uint64_t rawBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * BytesPerPixel(format);
    TextureInfo info{};
    D3DTexture* device = nullptr;
    if (size == rawBytes || (flags & CREATE_RAW_BYTES) != 0) {
        device = GR_D3D_CreateTextureFromPixels(data, size, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                &info, format, flags);
    } else {
        device = GR_D3D_CreateTextureFromImage(data, size, &info, kFormatRGBA8, false);
    }
    // The record keeps the size the caller asked for even when a decoded image differs, while the
    // texel sizes follow the device texture. A failed creation arrives as null and becomes -1.
    return Adopt(device, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

int32_t GR_Texture_CreateFromImage(const uint8_t* data, uint32_t size)
{
    TextureInfo info{};
    D3DTexture* device = GR_D3D_CreateTextureFromImage(data, size, &info, kFormatRGBA8, false);
    return device != nullptr ? Adopt(device, device->width, device->height) : -1;
}

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (bitmap == nullptr || bitmap->GetPixels() == nullptr) {
        return -1;
    }
    const uint64_t bytes = static_cast<uint64_t>(bitmap->GetWidth()) * static_cast<uint64_t>(bitmap->GetHeight()) * 4;
    // GR_Texture_Create takes a 32-bit length. A bitmap of 32768 x 32768 needs 4294967296 bytes,
    // one more than fits, and would be passed on as length 0.
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        return -1;
    }
    // Textures take R, G, B, A bytes; the bitmap's words are 0xAARRGGBB.
    uint8_t* rgba = bitmap->NewRGBACopy();
    if (rgba == nullptr) {
        return -1;
    }
    const int32_t texture = GR_Texture_Create(bitmap->GetWidth(), bitmap->GetHeight(), rgba, static_cast<uint32_t>(bytes),
                                              kFormatRGBA8, 0);
    MEMORY_FREE(rgba);
    return texture;
}

int32_t GR_Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* coverage)
{
    if (coverage == nullptr || width <= 0 || height <= 0 ||
        !FitsRecord(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        return -1;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint32_t> image(count);
    for (size_t i = 0; i < count; ++i) {
        // The words lie in memory lowest byte first, so a coverage of 128 gives 0x80FFFFFF, which
        // is the bytes FF FF FF 80: white in R, G and B with the coverage as A.
        image[i] = 0x00FFFFFFu | (static_cast<uint32_t>(coverage[i]) << 24);
    }
    const int32_t id = Adopt(GR_D3D_CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                                                  kFormatRGBA8),
                             static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // Forced and synchronous, so the device texture is there to be written. The ownership test
    // matters because GR_Texture_Get may lend a substitute, and the copy below would then
    // overwrite the lender's pixels. If Adopt failed, id is -1 and both the lookup and the free do
    // nothing.
    const CTexture* record = GR_Texture_Get(id, false, true, true, true);
    if (record == nullptr || !GR_Texture_OwnsDevice(record)) {
        GR_Texture_Free(id);
        return -1;
    }
    Graphics::CopySurface(record->deviceTexture, record->width, record->height,
                          reinterpret_cast<const uint8_t*>(image.data()), static_cast<uint32_t>(count * 4), kFormatRGBA8);
    return id;
}

int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool target, bool second, uint32_t format)
{
    if (width <= 0 || height <= 0 || !FitsRecord(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        return -1;
    }
    // A second target exists only together with target; second alone is ignored. The depth bit is
    // added to either choice, so a depth format requested as a target gets 2 + 4 = 6.
    uint32_t flags = target ? (second ? EMPTY_SECOND_TARGET : EMPTY_TARGET) : 0;
    if (format == FORMAT_DEPTH16 || format == FORMAT_DEPTH24) {
        flags |= EMPTY_DEPTH;
    }
    D3DTexture* device = GR_D3D_CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, flags, format);
    return Adopt(device, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void GR_Texture_SetPageInfo(int32_t id, uint32_t pageIndex, uint32_t groupIndex, uint32_t mipLevels, uint32_t width,
                            uint32_t height)
{
    CTexture* record = GR_Texture_Find(id);
    if (record == nullptr) {
        return;
    }
    // From here on GR_Texture_Free keeps the slot, because pageIndex is no longer -1, and the page
    // can be loaded again under the same id. These three fields are set even when the size is
    // refused below.
    record->pageIndex = static_cast<int32_t>(pageIndex);
    record->groupSlot = groupIndex;
    record->mipLevels = mipLevels;
    if (record->deviceTexture == nullptr) {
        if (!FitsRecord(width, height)) {
            ErrorConsole->Output("Texture page %u of %u x %u is too large for the texture table\n", pageIndex, width, height);
            return;
        }
        record->width = record->deviceWidth = static_cast<uint16_t>(width);
        record->height = record->deviceHeight = static_cast<uint16_t>(height);
        // A size of 0 divides nothing: the texel size stays 1.
        record->texelWidth = width != 0 ? 1.0f / static_cast<float>(width) : 1.0f;
        record->texelHeight = height != 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    } else if (mipLevels != 0) {
        // An existing device texture already fixed the size, so only the mip request is passed on
        // to it. A mip count of 0 leaves its flags alone.
        record->deviceTexture->flags |= kTexWantsMips;
        record->deviceTexture->mipCount = mipLevels;
    }
}

bool GR_Texture_EnsureLoaded(int32_t id, bool anyResult, bool force, bool synchronous, bool viaGroup)
{
    CTexture* record = GR_Texture_Find(id);
    if (record == nullptr) {
        return false;
    }
    // With autoload off, an unforced call starts no load and answers only whether the texture has
    // its own data. Textures of an engine group skip this test and are loaded regardless.
    if (!force && record->engineGroup == 0 && !TextureLoadManager_Settings().autoload) {
        return anyResult || GR_Texture_OwnsDevice(record);
    }
    // The load call has to stand first: with anyResult in front, the short circuit would answer
    // true without ever starting the load.
    return TextureLoadManager_MakeDrawable(id, synchronous, viaGroup) || anyResult;
}

CTexture* GR_Texture_Get(int32_t id, bool anyResult, bool force, bool synchronous, bool viaGroup)
{
    CTexture* record = GR_Texture_Find(id);
    if (record == nullptr) {
        return nullptr;
    }
    if (GR_Texture_EnsureLoaded(id, anyResult, force, synchronous, viaGroup)) {
        return record;
    }
    // Not drawable according to the load manager, yet the record has its own device texture: it is
    // reported and used. Borrowing here would overwrite the only pointer to that texture.
    if (GR_Texture_OwnsDevice(record)) {
        ErrorConsole->Output("State error for texture %d\n", id);
        return record;
    }
    // Substitutes are tried in order: the configured default texture, then the embedded fallback
    // image. A texture is never its own substitute, hence the comparisons with id. Null is
    // returned only when neither can lend a device texture.
    const int32_t spriteTexture = TextureLoadManager_Settings().defaultTexture;
    if (spriteTexture >= 0 && spriteTexture != id) {
        if (D3DTexture* device = LendableDevice(spriteTexture, true)) {
            return Borrow(record, device);
        }
    }
    const TPageEntry* fallback = EmbeddedImage_GetFallback();
    if (fallback != nullptr && fallback->texture != id) {
        if (D3DTexture* device = LendableDevice(fallback->texture, false)) {
            return Borrow(record, device);
        }
    }
    return nullptr;
}

bool GR_Texture_OwnsDevice(const CTexture* record)
{
    return record != nullptr && record->deviceTexture != nullptr && record->shared == 0;
}

CTexture* GR_Texture_Find(int32_t id)
{
    CTexture* record = Slot(id);
    return record != nullptr && record->inUse != 0 ? record : nullptr;
}

D3DTexture* GR_Texture_GetHandle(int32_t id)
{
    // GR_Texture_Get may have lent the record a substitute, which is why ownership is tested
    // again: callers get the texture's own device texture or null, never the lender's.
    const CTexture* record = GR_Texture_Get(id, false, false, false, true);
    return record != nullptr && GR_Texture_OwnsDevice(record) ? record->deviceTexture : nullptr;
}

bool GR_Texture_Preload(int32_t id)
{
    // The device-side preload has nothing to do in this renderer.
    return GR_Texture_EnsureLoaded(id, false, false, false, true) && GR_Texture_EnsureLoaded(id, false, true, false, true);
}

void GR_Texture_SetPriority(int32_t, double) {}

// The share of the device texture that the image covers: an image 100 pixels wide on a device
// texture 128 wide gives 100 x 1/128 = 0.78125. The lookup passes anyResult, so a page that is not
// loaded answers from its recorded size and borrows nothing.
double GR_Texture_GetUVWidth(int64_t value)
{
    const int64_t id = UVTextureOf(value);
    const CTexture* record = id >= 0 ? GR_Texture_Get(static_cast<int32_t>(id), true, false, false, true) : nullptr;
    return record != nullptr ? static_cast<double>(record->width) * record->texelWidth : 1.0;
}

double GR_Texture_GetUVHeight(int64_t value)
{
    const int64_t id = UVTextureOf(value);
    const CTexture* record = id >= 0 ? GR_Texture_Get(static_cast<int32_t>(id), true, false, false, true) : nullptr;
    return record != nullptr ? static_cast<double>(record->height) * record->texelHeight : 1.0;
}

bool GR_Texture_IsFormatSupported(uint32_t format)
{
    return GR_D3D_IsSurfaceFormatSupported(format);
}

void GR_Texture_Free(int32_t id)
{
    CTexture* record = Slot(id);
    if (record == nullptr) {
        return;
    }
    // A borrowed device texture is skipped, since it belongs to another record.
    if (GR_Texture_OwnsDevice(record)) {
        D3DTexture* device = record->deviceTexture;
        // A colour target still on the target stack is not freed; the record keeps it.
        if (GR_D3D_FreeTexture(device)) {
            record->deviceTexture = nullptr;
        }
    }
    if (record->group >= 0) {
        TextureLoadManager_MemberFreed(record->group);
    }
    // Only run-time textures release their id. Pages, and group members with -2, stay in use so
    // that ids held elsewhere still name them after a reload.
    if (record->pageIndex == -1) {
        record->inUse = 0;
    }
    // The freed slot may soon hold another texture; without this, GR_Texture_DefaultWhiteDevice
    // would hand that one out as the white texture.
    if (id == g_Table.defaultWhite && record->inUse == 0) {
        g_Table.defaultWhite = -1;
    }
}

void GR_Texture_AttachDevice(int32_t id, D3DTexture* device)
{
    CTexture* record = Slot(id);
    if (record == nullptr || device == nullptr) {
        return;
    }
    record->deviceTexture = device;
    // Ends a loan if the record had one: the record now owns what it points at, so GR_Texture_Free
    // will release it and the record may lend it in turn.
    record->shared = 0;
    device->textureId = id;
    if (FitsRecord(device->width, device->height)) {
        record->width = static_cast<uint16_t>(device->width);
        record->height = static_cast<uint16_t>(device->height);
        TakeDeviceSize(record, device);
    }
}

void GR_Texture_EndBorrowsOf(const D3DTexture* device)
{
    if (device == nullptr) {
        return;
    }
    // Runs as the listener that Borrow installs. Only borrowers are touched, the owner's own
    // pointer is left to whoever frees it. A cleared borrower looks for a substitute again at its
    // next GR_Texture_Get.
    for (CTexture* record : g_Table.records) {
        if (record->shared != 0 && record->deviceTexture == device) {
            record->deviceTexture = nullptr;
            record->shared = 0;
        }
    }
}

void GR_Texture_FlushAll(bool all)
{
    for (CTexture* record : g_Table.records) {
        // Borrowers are skipped because the device texture is handled once through its owner.
        // Unless all is set, only textures that the device side can recreate are unbound.
        if (GR_Texture_OwnsDevice(record) && (all || GR_D3D_CanRecreate(record->deviceTexture))) {
            GR_D3D_UnbindTexture(record->deviceTexture);
        }
    }
}

void GR_Texture_ClearTable()
{
    for (CTexture* record : g_Table.records) {
        delete record;
    }
    g_Table = TextureTableState{};
}

void GR_Texture_FreeAll()
{
    // Surfaces first: their targets leave the stacks, so their textures can really be freed.
    GR_Surface_FreeAll();
    for (size_t id = 0; id < g_Table.records.size(); ++id) {
        GR_Texture_Free(static_cast<int32_t>(id));
    }
    GR_Texture_ClearTable();
}

int32_t GR_Texture_CreateDefaultWhite()
{
    const uint32_t white = 0xFFFFFFFF;
    // Four bytes for one pixel match the raw size, so no image decoding takes place. All bytes
    // being 0xFF, the byte order does not matter.
    g_Table.defaultWhite = GR_Texture_Create(1, 1, reinterpret_cast<const uint8_t*>(&white), sizeof white, kFormatRGBA8, 0);
    return g_Table.defaultWhite;
}

void GR_Texture_FreeDefaultWhite(int32_t id)
{
    GR_Texture_Free(id);
    g_Table.defaultWhite = -1;
}

D3DTexture* GR_Texture_DefaultWhiteDevice()
{
    const CTexture* record = GR_Texture_Find(g_Table.defaultWhite);
    return record != nullptr ? record->deviceTexture : nullptr;
}

void GR_Texture_ResetForTest()
{
    GR_Texture_ClearTable();
}
