// The DirectInput back end: device enumeration and set-up, mapping GUIDs, the per-frame read and rescans.
#include "Files/IO/GamepadDInput.h"

#include "Files/IO/CGamepad.h"
#include "Files/IO/GamepadKnownControllers.h"
#include "Files/IO/GamepadSlots.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/UTF8.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps a list of DirectInput game controllers and copies their state into a fixed set of CGamepad
// objects. The creator has to be set before DInput_Init, which enumerates the devices and lists
// the buttons, axes and hats of each as offsets into the state record; DInput_AssignPads then
// pairs devices with pads created by DInput_CreatePads. DInput_Update reads each device and writes
// its pad only when the bytes in use or the pad itself have changed. DInput_Rescan matches a new
// enumeration to the list by instance GUID, keeping known devices with their pads and taking back
// the pads of those that are gone. The shared g_DInput owns the pads, and a device record only
// borrows one.
constexpr int32_t kPadButtons = 128;
constexpr int32_t kPadAxes = 40;
constexpr int32_t kMaxObjects = 256;
// What fits the 272-byte DIJOYSTATE2 record: its button bytes, slider pair and POV fields.
constexpr int32_t kMaxButtons = 128;
constexpr int32_t kMaxSliders = 2;
constexpr int32_t kMaxPovs = 4;
// Raw axes of a device: the six axes and two sliders of the record.
constexpr int32_t kMaxAxes = 8;
constexpr uint32_t kButtonOffset = offsetof(DIJOYSTATE2, rgbButtons);
constexpr uint32_t kPovOffset = offsetof(DIJOYSTATE2, rgdwPOV);
constexpr uint32_t kSliderOffset = offsetof(DIJOYSTATE2, rglSlider);
// The six axes of the record sit at offsets 0 to 20 and the two sliders at 24 and 28, so 28 is the
// last offset an axis value can start at.
constexpr uint32_t kLastAxisOffset = 28;
// Axis ranges are set to +-1000 and read back divided by it.
constexpr LONG kAxisRange = 1000;
constexpr double kAxisScale = 1000.0;
// A device that keeps answering DIERR_INPUTLOST gets this many Acquire calls per frame, then counts as
// lost for the frame: the unbounded loop hung the frame on a device that never came back.
constexpr int32_t kMaxAcquireRetries = 8;
constexpr DWORD kHidFlag = 0x10000;
constexpr uint16_t kXInputVendor = 0x0531;
// Hats: hundredths of a degree, 45-degree sectors centred on the directions.
constexpr uint32_t kHatCentredLow = 0xFFFF;
constexpr DWORD kHatHalfSector = 2250;
constexpr DWORD kHatSector = 4500;
constexpr DWORD kHatCircle = 36000;
// One bit per direction: 1 up, 2 right, 4 down, 8 left, with diagonals as sums, so sector 1 (up
// and right) is 3. The closing 0 belongs to index 8, the limit of the clamp in HatMask.
constexpr int32_t kHatMasks[] = {1, 3, 2, 6, 4, 12, 8, 9, 0};
// A USB GUID's first byte; 5 when the vendor or product id could not be read.
constexpr uint8_t kBusUsb = 3;
constexpr uint8_t kBusUnknownIds = 5;
constexpr uint16_t kNintendoVendor = 0x057e;
constexpr uint16_t kSkippedProduct = 0x200e;
constexpr uint16_t kLimitedProduct = 0x2009;
constexpr int32_t kLimitedProductButtons = 21;

enum ObjectKind : uint32_t { OBJECT_BUTTON = 0, OBJECT_AXIS = 1, OBJECT_HAT = 2 };

// The mapped layout's 28 buttons as key indices of the mapping, then its four axes.
constexpr int32_t kMappedButtons[] = {0,  1,  2,  3,  4,  5,  6,  7,  28, 9,  10, 11, 12, 13,
                                      14, 15, 8,  29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
constexpr int32_t kMappedAxes[] = {GAMEPAD_KEY_LEFTX, GAMEPAD_KEY_LEFTY, GAMEPAD_KEY_RIGHTX, GAMEPAD_KEY_RIGHTY};
constexpr int32_t kMappedButtonCount = static_cast<int32_t>(std::size(kMappedButtons));
constexpr int32_t kMappedAxisCount = static_cast<int32_t>(std::size(kMappedAxes));

// One button, axis or hat of a device: where its value lies in the state record, and its index
// among the objects of the same kind, which is its place in the arrays WritePad fills.
struct DInputObject {
    uint32_t offset;
    uint32_t kind;
    uint8_t index;
};

// A list node that owns its DirectInput device. The pad is borrowed from g_DInput.pads and stays
// null when no pad was free.
struct DInputDevice {
    DInputDevice* next = nullptr;
    GUID instanceGuid = {};
    uint8_t mappingGuid[GAMEPAD_GUID_BYTES] = {};
    IDirectInputDevice8W* device = nullptr;
    DIDEVCAPS caps = {};
    DIJOYSTATE2 state = {};
    std::string instanceName;
    std::string productName;
    CGamepad* pad = nullptr;
    int32_t buttonCount = 0;
    int32_t hatCount = 0;
    int32_t axisCount = 0;
    DInputObject objects[kMaxObjects] = {};
    int32_t objectCount = 0;
    int32_t sliderCount = 0;
    // The bytes of the state record the objects read (set when they are numbered).
    uint32_t readFirst = 0;
    uint32_t readEnd = 0;
    // The state the pad was last written from, and the pad's revision and steadiness after that
    // write: while all three still hold, writing again would give the pad what it has.
    DIJOYSTATE2 written = {};
    uint64_t writtenRevision = 0;
    bool writtenSteady = false;
};

// The pads array owns the pads; freePads holds plain pointers to those without a device and is
// used as a stack.
struct DInputState {
    DInputCreator creator = nullptr;
    IDirectInput8W* input = nullptr;
    DInputDevice* devices = nullptr;
    CGamepad* pads[GAMEPAD_DINPUT_PADS] = {};
    std::vector<CGamepad*> freePads;
};

DInputState g_DInput;

// Leaves the record's pad alone, so a caller that wants it used again has to put it back on the
// free list first, as DInput_Rescan does.
void FreeDevice(DInputDevice* record)
{
    if (record->device != nullptr) {
        record->device->Unacquire();
        record->device->Release();
    }
    delete record;
}

void FreeList(DInputDevice* list)
{
    while (list != nullptr) {
        // The link is read before the record is deleted.
        DInputDevice* next = list->next;
        FreeDevice(list);
        list = next;
    }
}

std::string Narrow(const wchar_t* text)
{
    char* narrow = Common_WideToNarrow(text);
    // A failed conversion that returns null becomes an empty string.
    std::string out = narrow != nullptr ? narrow : "";
    MemoryManager::Free(narrow);
    return out;
}

// The upper-cased interface path and the vendor and product ids (0 when either read fails).
void ReadPathAndIds(IDirectInputDevice8W* device, std::string* path, uint16_t* vendor, uint16_t* product)
{
    *vendor = 0;
    *product = 0;
    DIPROPGUIDANDPATH guidAndPath = {};
    // DirectInput checks both sizes in the header, so they are set before the call. With
    // DIPH_DEVICE the object field stays 0.
    guidAndPath.diph.dwSize = sizeof guidAndPath;
    guidAndPath.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    guidAndPath.diph.dwHow = DIPH_DEVICE;
    if (FAILED(device->GetProperty(DIPROP_GUIDANDPATH, &guidAndPath.diph))) return;
    *path = Narrow(guidAndPath.wszPath);
    // Upper-casing lets the search for "IG_" in ServedByXInput match whichever case the path is
    // reported in.
    std::transform(path->begin(), path->end(), path->begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    DIPROPDWORD ids = {};
    ids.diph.dwSize = sizeof ids;
    ids.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    ids.diph.dwHow = DIPH_DEVICE;
    // When only this read fails, the path is already filled in and can still be tested, while both
    // ids stay 0.
    if (FAILED(device->GetProperty(DIPROP_VIDPID, &ids.diph))) return;
    *vendor = LOWORD(ids.dwData);
    *product = HIWORD(ids.dwData);
}

// Picks out the controllers this back end leaves alone. XInput devices carry "IG_" in their
// interface path; the vendor id and the table of known controllers catch others.
bool ServedByXInput(const std::string& path, uint16_t vendor, uint16_t product)
{
    if (vendor == kXInputVendor || path.find("IG_") != std::string::npos) return true;
    // The vendor goes in the high half and the product in the low half: 0x1234 and 0x5678 become
    // 0x12345678.
    const int32_t kind = KnownController_Kind((static_cast<uint32_t>(vendor) << 16) | product);
    return kind == KNOWN_CONTROLLER_XBOX360 || kind == KNOWN_CONTROLLER_XBOXONE;
}

void PutU16(uint8_t* out, uint16_t value)
{
    // Low byte first, so 0x057e is stored as 7e 05.
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// The mapping database's GUID from the product GUID and the ids read from the device.
void MakeMappingGuid(const GUID& product, uint16_t vendorRead, uint16_t productRead, uint8_t out[GAMEPAD_GUID_BYTES])
{
    uint8_t bytes[GAMEPAD_GUID_BYTES];
    std::memcpy(bytes, &product, sizeof bytes);
    // A product GUID ending in the text "PIDVID" holds the vendor id in the low word of Data1 and
    // the product id in the high word. Data1 0x2009057e therefore puts 7e 05 at bytes 4 and 5 and
    // 09 20 at bytes 8 and 9. Other GUIDs are copied as they are.
    if (std::memcmp(bytes + 10, "PIDVID", 6) == 0) {
        std::memset(out, 0, GAMEPAD_GUID_BYTES);
        out[0] = kBusUsb;
        PutU16(out + 4, LOWORD(product.Data1));
        out[6] = bytes[6];
        out[7] = bytes[7];
        PutU16(out + 8, HIWORD(product.Data1));
    } else {
        std::memcpy(out, bytes, GAMEPAD_GUID_BYTES);
    }
    // Runs after both branches and replaces the first byte. IsUsbDevice wants kBusUsb there, so it
    // is false for a device whose ids could not be read.
    if (vendorRead == 0 || productRead == 0) out[0] = kBusUnknownIds;
}

uint16_t GuidU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Matches the full layout written by MakeMappingGuid: bus byte, vendor and product in place, and
// zeros in the other bytes.
bool IsUsbDevice(const uint8_t guid[GAMEPAD_GUID_BYTES], uint16_t vendor, uint16_t product)
{
    static const uint8_t kZeros[6] = {};
    return guid[0] == kBusUsb && guid[1] == 0 && guid[2] == 0 && guid[3] == 0 && GuidU16(guid + 4) == vendor &&
           guid[6] == 0 && guid[7] == 0 && GuidU16(guid + 8) == product && guid[10] == 0 && guid[11] == 0 &&
           std::memcmp(guid + 10, kZeros, 6) == 0;
}

// Runs once per attached device and returns DIENUM_CONTINUE on each path, so a device that cannot
// be created or is left out does not end the search. The created interface is either released here
// or handed to a new record, which then owns it.
BOOL CALLBACK EnumDevicesCallback(LPCDIDEVICEINSTANCEW instance, LPVOID ref)
{
    auto** list = static_cast<DInputDevice**>(ref);
    if ((instance->dwDevType & kHidFlag) == 0) return DIENUM_CONTINUE;
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(g_DInput.input->CreateDevice(instance->guidInstance, &device, nullptr)) || device == nullptr) {
        return DIENUM_CONTINUE;
    }
    std::string path;
    uint16_t vendor = 0;
    uint16_t product = 0;
    ReadPathAndIds(device, &path, &vendor, &product);
    uint8_t mappingGuid[GAMEPAD_GUID_BYTES];
    MakeMappingGuid(instance->guidProduct, vendor, product, mappingGuid);
    if (ServedByXInput(path, vendor, product) || IsUsbDevice(mappingGuid, kNintendoVendor, kSkippedProduct)) {
        device->Release();
        return DIENUM_CONTINUE;
    }
    auto* record = new DInputDevice();
    record->device = device;
    record->instanceGuid = instance->guidInstance;
    std::memcpy(record->mappingGuid, mappingGuid, sizeof mappingGuid);
    record->instanceName = Narrow(instance->tszInstanceName);
    record->productName = Narrow(instance->tszProductName);
    // Records are put at the head, so the list comes out in reverse order of enumeration.
    record->next = *list;
    *list = record;
    return DIENUM_CONTINUE;
}

// The data offset of an axis object by its type GUID; false for axes the record has no field for.
bool AxisOffset(DInputDevice* record, const GUID& type, uint32_t* offset)
{
    // The order of these types is the order of the fields in the record, each 4 bytes wide: the Ry
    // axis at index 4 gives offset 16.
    const GUID* const kAxisTypes[] = {&GUID_XAxis, &GUID_YAxis, &GUID_ZAxis, &GUID_RxAxis, &GUID_RyAxis, &GUID_RzAxis};
    for (uint32_t i = 0; i < std::size(kAxisTypes); ++i) {
        if (IsEqualGUID(type, *kAxisTypes[i])) {
            *offset = 4 * i;
            return true;
        }
    }
    // Sliders share one type GUID, so they are told apart by the order they are found in: the
    // first gets offset 24, the second 28, and a third is refused.
    if (IsEqualGUID(type, GUID_Slider) && record->sliderCount < kMaxSliders) {
        *offset = kSliderOffset + 4 * static_cast<uint32_t>(record->sliderCount++);
        return true;
    }
    return false;
}

// Sets up one axis by its object id. False makes the caller drop the axis, since WritePad's
// division relies on the range set here.
bool SetAxisProperties(IDirectInputDevice8W* device, DWORD id)
{
    DIPROPRANGE range = {};
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    range.diph.dwObj = id;
    range.diph.dwHow = DIPH_BYID;
    range.lMin = -kAxisRange;
    range.lMax = kAxisRange;
    if (FAILED(device->SetProperty(DIPROP_RANGE, &range.diph))) return false;
    // The value is left at 0, so DirectInput applies no dead zone of its own.
    DIPROPDWORD deadzone = {};
    deadzone.diph.dwSize = sizeof deadzone;
    deadzone.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    deadzone.diph.dwObj = id;
    deadzone.diph.dwHow = DIPH_BYID;
    return SUCCEEDED(device->SetProperty(DIPROP_DEADZONE, &deadzone.diph));
}

// Objects past what the record holds are ignored: their offsets pointed into other fields.
BOOL CALLBACK EnumObjectsCallback(LPCDIDEVICEOBJECTINSTANCEW object, LPVOID ref)
{
    auto* record = static_cast<DInputDevice*>(ref);
    const DWORD type = object->dwType;
    DInputObject entry = {};
    if ((type & DIDFT_BUTTON) != 0) {
        if (record->buttonCount >= kMaxButtons) return DIENUM_CONTINUE;
        // Buttons take consecutive bytes in the order found, not the offset the device reports:
        // the button bytes start at 48, so the third button is at 50.
        entry = {kButtonOffset + static_cast<uint32_t>(record->buttonCount++), OBJECT_BUTTON, 0};
    } else if ((type & DIDFT_POV) != 0) {
        if (record->hatCount >= kMaxPovs) return DIENUM_CONTINUE;
        entry = {kPovOffset + 4 * static_cast<uint32_t>(record->hatCount++), OBJECT_HAT, 0};
    } else if ((type & DIDFT_AXIS) != 0) {
        uint32_t offset = 0;
        // The offset is looked up first, so an axis without a field in the record has no
        // properties set.
        if (!AxisOffset(record, object->guidType, &offset) || !SetAxisProperties(record->device, type)) {
            return DIENUM_CONTINUE;
        }
        entry = {offset, OBJECT_AXIS, 0};
        ++record->axisCount;
    } else {
        return DIENUM_CONTINUE;
    }
    record->objects[record->objectCount++] = entry;
    // Stopping at the limit keeps the next object from being written past the array.
    return record->objectCount >= kMaxObjects ? DIENUM_STOP : DIENUM_CONTINUE;
}

// Indices follow the offsets within each kind, whatever order the device lists its objects in. A
// device with axes at offsets 8, 0 and 24 gets index 0 for offset 0, index 1 for 8 and index 2 for
// 24. Objects with equal offsets keep the order they were found in.
void NumberObjects(DInputDevice* record)
{
    DInputObject* first = record->objects;
    std::stable_sort(first, first + record->objectCount,
                     [](const DInputObject& a, const DInputObject& b) { return a.offset < b.offset; });
    // One counter per ObjectKind, whose values 0 to 2 serve as the index.
    uint8_t next[3] = {};
    for (int32_t i = 0; i < record->objectCount; ++i) {
        record->objects[i].index = next[record->objects[i].kind]++;
    }
}

// The byte span of the state record that WritePad reads for one object (empty when it reads none).
void ObjectBytes(const DInputObject& object, uint32_t* first, uint32_t* end)
{
    *first = object.offset;
    *end = object.offset;
    if (object.kind == OBJECT_AXIS && object.offset <= kLastAxisOffset) {
        *end = object.offset + sizeof(LONG);
    } else if (object.kind == OBJECT_HAT) {
        *first = kPovOffset + (object.offset - kPovOffset) / sizeof(DWORD) * sizeof(DWORD);
        *end = *first + sizeof(DWORD);
    } else if (object.kind == OBJECT_BUTTON) {
        *end = object.offset + 1;
    }
}

// The span of the state record that the device's objects read, so that a frame compares only those.
void FindReadBytes(DInputDevice* record)
{
    // Starts as a reversed span, so the first object that reads anything sets both ends. A device
    // with one hat and ten buttons ends up with bytes 32 to 58.
    record->readFirst = sizeof(DIJOYSTATE2);
    record->readEnd = 0;
    for (int32_t i = 0; i < record->objectCount; ++i) {
        uint32_t first = 0;
        uint32_t end = 0;
        ObjectBytes(record->objects[i], &first, &end);
        if (first >= end) continue;
        record->readFirst = std::min(record->readFirst, first);
        record->readEnd = std::max(record->readEnd, std::min<uint32_t>(end, sizeof(DIJOYSTATE2)));
    }
    // Without any readable object the end is still 0, and this brings the start down to it, so the
    // later subtraction gives a length of 0.
    record->readFirst = std::min(record->readFirst, record->readEnd);
    // Makes the first successful read write the pad, as nothing has been written to it yet.
    record->writtenSteady = false;
}

// Byte ranges compared a word at a time (the C library's compare is an out-of-line call per device
// per frame, for a few dozen bytes).
bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t count)
{
    uint32_t i = 0;
    // Whole words come first and the rest byte by byte: 26 bytes are three words and two single
    // bytes.
    for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
        uint64_t x = 0;
        uint64_t y = 0;
        // Copying into a local allows a start that is not aligned to 8 bytes.
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) return false;
    }
    for (; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The pad holds what writing the new state would give it: the same bytes as at its last write, and
// the pad unchanged and steady since (no mapping, size, connection or value change in between).
bool PadHoldsState(const DInputDevice* record)
{
    // The cheap checks run before the bytes are compared. The pad must not be null here, which
    // ReadDevice tests before the call.
    if (!record->writtenSteady || record->pad->Revision() != record->writtenRevision) return false;
    const auto* now = reinterpret_cast<const uint8_t*>(&record->state);
    const auto* then = reinterpret_cast<const uint8_t*>(&record->written);
    return SameBytes(now + record->readFirst, then + record->readFirst, record->readEnd - record->readFirst);
}

// Prepares a device for reading and fills in its objects. On false the record is still the
// caller's to free.
bool SetupDevice(DInputDevice* record)
{
    IDirectInputDevice8W* device = record->device;
    const HWND window = reinterpret_cast<HWND>(Window_GetHandle());
    // GetCapabilities requires the size to be filled in beforehand.
    record->caps.dwSize = sizeof(DIDEVCAPS);
    // The chain stops at the first call that fails. DISCL_BACKGROUND lets the device be read while
    // the window is not in front.
    if (FAILED(device->SetDataFormat(&c_dfDIJoystick2)) ||
        FAILED(device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_BACKGROUND)) ||
        FAILED(device->GetCapabilities(&record->caps)) || FAILED(device->SetDataFormat(&c_dfDIJoystick2)) ||
        FAILED(device->EnumObjects(&EnumObjectsCallback, record, DIDFT_AXIS | DIDFT_BUTTON | DIDFT_POV))) {
        return false;
    }
    // A device with this id is refused when it reports more than 21 buttons; with 21 or fewer it
    // is kept.
    if (IsUsbDevice(record->mappingGuid, kNintendoVendor, kLimitedProduct) &&
        record->buttonCount > kLimitedProductButtons) {
        return false;
    }
    NumberObjects(record);
    FindReadBytes(record);
    return true;
}

CGamepad* PopPad()
{
    if (g_DInput.freePads.empty()) return nullptr;
    CGamepad* pad = g_DInput.freePads.back();
    g_DInput.freePads.pop_back();
    return pad;
}

// With no free pad the record keeps a null pad and stays in the list; it is still read each frame,
// but nothing is written from it.
void GivePad(DInputDevice* record)
{
    record->pad = PopPad();
    if (record->pad == nullptr) return;
    // The GUID is set before the mapping is asked for, since the description uses the mapping's
    // name when there is one and the product name otherwise.
    record->pad->SetGUIDAndMapping(record->mappingGuid);
    const GamepadMapping* mapping = record->pad->GetMapping();
    record->pad->SetDescription(mapping != nullptr ? mapping->name.c_str() : record->productName.c_str());
}

int32_t HatMask(DWORD value)
{
    // Only the low word is tested, so both 0xFFFF and 0xFFFFFFFF count as centred.
    if ((value & 0xFFFF) == kHatCentredLow) return 0;
    // Adding half a sector centres each one on its direction. 4500 gives 6750 / 4500 = 1, mask 3.
    // 33750 wraps to 0 and counts as up, while 33749 gives 35999 / 4500 = 7, mask 9.
    const DWORD sector = ((value + kHatHalfSector) % kHatCircle) / kHatSector;
    return kHatMasks[std::min<DWORD>(sector, 8)];
}

// Writes a pad in the mapped layout: 28 buttons and four axes in fixed places, then the raw
// buttons and axes the mapping does not use. With 14 raw buttons of which 11 are used, the other
// three become buttons 28 to 30 and the pad has 31.
void ApplyMapping(CGamepad* pad, const float* axes, int32_t axisCount, const float* buttons, int32_t buttonCount,
                  const int32_t* hats, int32_t hatCount)
{
    const GamepadMapping* mapping = pad->GetMapping();
    // Sized for the worst case, where the mapping uses none of the raw inputs: 28 + 128 buttons
    // and 4 + 8 axes.
    float outButtons[kMappedButtonCount + kMaxButtons];
    float outAxes[kMappedAxisCount + kMaxAxes];
    int32_t buttonsOut = 0;
    int32_t axesOut = 0;
    for (int32_t key : kMappedButtons) {
        outButtons[buttonsOut++] =
            getMappedPadValueForMappingInput(mapping, key, axes, axisCount, buttons, buttonCount, hats, hatCount);
    }
    for (int32_t key : kMappedAxes) {
        outAxes[axesOut++] =
            getMappedPadValueForMappingInput(mapping, key, axes, axisCount, buttons, buttonCount, hats, hatCount);
    }
    uint8_t usedButtons[kMaxButtons];
    uint8_t usedAxes[kMaxAxes];
    GamepadMapping_MarkUsedButtons(mapping, usedButtons, buttonCount);
    GamepadMapping_MarkUsedAxes(mapping, usedAxes, axisCount);
    for (int32_t b = 0; b < buttonCount; ++b) {
        if (usedButtons[b] == 0) outButtons[buttonsOut++] = buttons[b];
    }
    for (int32_t a = 0; a < axisCount; ++a) {
        if (usedAxes[a] == 0) outAxes[axesOut++] = axes[a];
    }
    // A mapped pad gets no hats of its own; hat values reach it only through the mapping lookups
    // above. The size is set before the state, so it matches the arrays passed next.
    pad->ResizeWithHats(buttonsOut, axesOut, 0);
    pad->SetState(outButtons, outAxes);
}

// Turns the raw record into button, axis and hat arrays and passes them to the pad, directly or
// through its mapping. The record must have a pad.
void WritePad(DInputDevice* record)
{
    // The object indices stay below these counts, so the limits keep the writes below inside the
    // local arrays.
    SUPPORT_ASSERT(record->buttonCount <= kMaxButtons && record->axisCount <= kMaxAxes && record->hatCount <= kMaxPovs);
    float buttons[kMaxButtons] = {};
    float axes[kMaxAxes] = {};
    int32_t hats[kMaxPovs] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record->state);
    for (int32_t i = 0; i < record->objectCount; ++i) {
        const DInputObject& object = record->objects[i];
        if (object.kind == OBJECT_AXIS && object.offset <= kLastAxisOffset) {
            LONG value = 0;
            std::memcpy(&value, bytes + object.offset, sizeof value);
            // A raw value of -1000 becomes -1.0 and 500 becomes 0.5.
            axes[object.index] = static_cast<float>(value / kAxisScale);
        } else if (object.kind == OBJECT_HAT) {
            // The offset is turned back into a field number: the hats start at 32, so offset 36 is
            // the second one.
            hats[object.index] = HatMask(record->state.rgdwPOV[(object.offset - kPovOffset) / 4]);
        } else if (object.kind == OBJECT_BUTTON) {
            buttons[object.index] = record->state.rgbButtons[object.offset - kButtonOffset] != 0 ? 1.0f : 0.0f;
        }
    }
    CGamepad* pad = record->pad;
    if (pad->GetMapping() == nullptr) {
        pad->ResizeWithHats(record->buttonCount, record->axisCount, record->hatCount);
        pad->SetStateWithHats(buttons, axes, hats);
    } else {
        ApplyMapping(pad, axes, record->axisCount, buttons, record->buttonCount, hats, record->hatCount);
    }
    pad->SetConnected(true);
    // Taken after the last change to the pad, so the revision includes this write and the
    // connection, and PadHoldsState sees only what happens later.
    record->written = record->state;
    record->writtenRevision = pad->Revision();
    record->writtenSteady = pad->IsSteady();
}

// Polls the device and, if that fails, tries to acquire it. A successful Acquire is returned as
// success, so ReadDevice reads the state in the same frame.
HRESULT PollOrAcquire(IDirectInputDevice8W* device)
{
    HRESULT result = device->Poll();
    if (SUCCEEDED(result)) return result;
    result = device->Acquire();
    // Counting starts at 1 because one call has already been made, so there are at most eight in
    // all. Any result other than DIERR_INPUTLOST ends the loop.
    for (int32_t retry = 1; result == DIERR_INPUTLOST && retry < kMaxAcquireRetries; ++retry) {
        result = device->Acquire();
    }
    return result;
}

void ReadDevice(DInputDevice* record)
{
    HRESULT result = PollOrAcquire(record->device);
    // While another application has priority over the device, the state and the pad's connection
    // are left as they were, and nothing is logged.
    if (result == DIERR_OTHERAPPHASPRIO) return;
    if (SUCCEEDED(result)) {
        result = record->device->GetDeviceState(sizeof(DIJOYSTATE2), &record->state);
    }
    // Tests the poll and the read together: a failure of either one counts as a lost device for
    // this frame.
    if (SUCCEEDED(result)) {
        if (record->pad != nullptr && !PadHoldsState(record)) WritePad(record);
        return;
    }
    record->state = {};
    if (record->pad != nullptr) record->pad->SetConnected(false);
    ReleaseConsole->Output("Lost device -> %s - %08x\n", record->instanceName.c_str(), static_cast<unsigned>(result));
}

// Enumerates the attached game controllers into a new list; false when the enumeration fails.
bool Enumerate(DInputDevice** list)
{
    *list = nullptr;
    if (g_DInput.input == nullptr) return false;
    if (FAILED(g_DInput.input->EnumDevices(DI8DEVCLASS_GAMECTRL, &EnumDevicesCallback, list, DIEDFL_ATTACHEDONLY))) {
        // The callback may have added records before the enumeration failed, so they are freed
        // here and the caller gets an empty list.
        FreeList(*list);
        *list = nullptr;
        return false;
    }
    return true;
}

// Unlinks and returns the record with this instance GUID, or null. The caller then owns it.
DInputDevice* TakeByInstance(DInputDevice** list, const GUID& instance)
{
    // Walking the links rather than the records lets the head be removed in the same way as any
    // other record.
    for (DInputDevice** link = list; *link != nullptr; link = &(*link)->next) {
        if (IsEqualGUID((*link)->instanceGuid, instance)) {
            DInputDevice* found = *link;
            *link = found->next;
            found->next = nullptr;
            return found;
        }
    }
    return nullptr;
}

void PushFront(DInputDevice** list, DInputDevice* record)
{
    record->next = *list;
    *list = record;
}

}  // namespace

void DInput_SetCreator(DInputCreator creator)
{
    g_DInput.creator = creator;
}

HRESULT DInput_CreateSystem(IDirectInput8W** out)
{
    // The library is not unloaded here, because the interface that is returned runs code inside
    // it.
    HMODULE library = LoadLibraryW(L"dinput8.dll");
    if (library == nullptr) return E_FAIL;
    using CreateCall = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, void**, IUnknown*);
    auto create = reinterpret_cast<CreateCall>(reinterpret_cast<void*>(GetProcAddress(library, "DirectInput8Create")));
    if (create == nullptr) return E_FAIL;
    return create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W, reinterpret_cast<void**>(out),
                  nullptr);
}

void DInput_CreatePads()
{
    // Frees any earlier set first, so no device record may still be holding one of those pads.
    DInput_FreePads();
    for (int32_t k = 0; k < GAMEPAD_DINPUT_PADS; ++k) {
        g_DInput.pads[k] = new CGamepad(kPadButtons, kPadAxes);
    }
    // Pushed in reverse so that PopPad hands out pads[0] first, then pads[1], in the order
    // DInput_AssignPads gives them slots.
    for (int32_t k = GAMEPAD_DINPUT_PADS - 1; k >= 0; --k) {
        g_DInput.freePads.push_back(g_DInput.pads[k]);
    }
}

// Returns the number of devices set up, or -1 when DirectInput is switched off or cannot be
// created. A failed enumeration gives 0 instead. Slots are created on each path, though none are
// asked for when DirectInput is switched off.
int32_t DInput_Init()
{
    if (CommandLine_Get().noDirectInput) {
        Gamepad_CreateSlots(0);
        return -1;
    }
    g_DInput.input = nullptr;
    if (g_DInput.creator == nullptr || FAILED(g_DInput.creator(&g_DInput.input))) {
        g_DInput.input = nullptr;
        Gamepad_CreateSlots(GAMEPAD_DINPUT_PADS);
        return -1;
    }
    DInputDevice* found = nullptr;
    if (!Enumerate(&found)) {
        g_DInput.input->Release();
        g_DInput.input = nullptr;
    }
    int32_t count = 0;
    DInputDevice* kept = nullptr;
    while (found != nullptr) {
        DInputDevice* record = found;
        found = found->next;
        record->next = nullptr;
        if (!SetupDevice(record)) {
            FreeDevice(record);
            continue;
        }
        // For a found list of C, B, A, this pass builds A, B, C, and the next one turns it back
        // into C, B, A.
        PushFront(&kept, record);
        ++count;
    }
    // Reversing twice keeps the enumeration's list order.
    while (kept != nullptr) {
        DInputDevice* record = kept;
        kept = kept->next;
        PushFront(&g_DInput.devices, record);
    }
    Gamepad_CreateSlots(GAMEPAD_DINPUT_PADS);
    return count;
}

// Pairs up to count devices with pads and puts the pads into slots from firstSlot on. Slots follow
// the pads array, not the devices, so a pad without a device gets a slot too.
void DInput_AssignPads(int32_t firstSlot, int32_t count)
{
    int32_t given = 0;
    for (DInputDevice* record = g_DInput.devices; record != nullptr && given < count; record = record->next) {
        // A device that already has a pad keeps it but still counts towards the limit, so calling
        // this again does not take a second pad for it.
        if (record->pad == nullptr) GivePad(record);
        ++given;
    }
    for (int32_t k = 0; k < count && k < GAMEPAD_DINPUT_PADS; ++k) {
        Gamepad_SetSlot(firstSlot + k, g_DInput.pads[k]);
    }
}

void DInput_Update()
{
    for (DInputDevice* record = g_DInput.devices; record != nullptr; record = record->next) {
        ReadDevice(record);
    }
}

void DInput_Rescan()
{
    DInputDevice* found = nullptr;
    // A failed enumeration leaves the current devices and their pads as they are.
    if (!Enumerate(&found)) return;
    DInputDevice* old = g_DInput.devices;
    g_DInput.devices = nullptr;
    while (found != nullptr) {
        DInputDevice* record = found;
        found = found->next;
        record->next = nullptr;
        // A device already in the list keeps its old record, with its pad, objects and last state.
        // The new record only served for the comparison and is freed with its own interface.
        if (DInputDevice* known = TakeByInstance(&old, record->instanceGuid)) {
            FreeDevice(record);
            PushFront(&g_DInput.devices, known);
        } else if (SetupDevice(record)) {
            PushFront(&g_DInput.devices, record);
            // The new device takes a free pad directly. Slots refer to pads, so a pad that already
            // has a slot needs no new assignment.
            GivePad(record);
        } else {
            FreeDevice(record);
        }
    }
    // Whatever is left in the old list was not enumerated this time. Its pad is marked as
    // disconnected, loses its description and goes back on the free list before the record is
    // deleted.
    while (old != nullptr) {
        DInputDevice* gone = old;
        old = old->next;
        if (gone->pad != nullptr) {
            gone->pad->SetConnected(false);
            gone->pad->SetDescription("");
            g_DInput.freePads.push_back(gone->pad);
        }
        FreeDevice(gone);
    }
}

void DInput_Shutdown()
{
    // The devices are released before the interface that created them. The pads are not touched
    // here; DInput_FreePads deletes them.
    FreeList(g_DInput.devices);
    g_DInput.devices = nullptr;
    if (g_DInput.input != nullptr) {
        g_DInput.input->Release();
        g_DInput.input = nullptr;
    }
}

void DInput_FreePads()
{
    // Iterating by reference lets each array entry be set to null, so a second call deletes
    // nothing.
    for (CGamepad*& pad : g_DInput.pads) {
        delete pad;
        pad = nullptr;
    }
    // These pointers refer to the pads just deleted, so they are dropped as well.
    g_DInput.freePads.clear();
}

// Counts the devices in the list, including those that have no pad.
int32_t DInput_DeviceCount()
{
    int32_t count = 0;
    for (DInputDevice* record = g_DInput.devices; record != nullptr; record = record->next) ++count;
    return count;
}

// Counts the pads that exist, whether or not a device uses them: 0 before DInput_CreatePads,
// GAMEPAD_DINPUT_PADS after it.
int32_t DInput_PadCount()
{
    return static_cast<int32_t>(std::count_if(std::begin(g_DInput.pads), std::end(g_DInput.pads),
                                              [](const CGamepad* pad) { return pad != nullptr; }));
}
