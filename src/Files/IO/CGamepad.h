// One gamepad slot's pad: its raw values, dead zone, threshold, mapping, GUID, vibration and connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Files/IO/GamepadMapping.h"

// Index bits of the value functions.
constexpr int32_t GAMEPAD_AXIS_INVERTED = 0x8000;
constexpr int32_t GAMEPAD_INDEX_CROSS = 0x1000;
constexpr int32_t GAMEPAD_HALF_NEGATIVE = 0x2000;
constexpr int32_t GAMEPAD_HALF_SPARE = 0x4000;
// The description field holds this many bytes with its terminator.
constexpr int32_t GAMEPAD_DESCRIPTION_SIZE = 512;

class CGamepad {
public:
    CGamepad(int32_t buttonCount, int32_t axisCount);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    float GetAxisValue(int32_t index) const;
    float GetButtonValue(int32_t index) const;
    bool ButtonDown(int32_t index) const;
    bool ButtonPressed(int32_t index) const;
    bool ButtonReleased(int32_t index) const;
    int32_t GetHatValue(int32_t index) const;
    // The counts while connected, 0 while not.
    int32_t GetButtonCount() const;
    int32_t GetAxisCount() const;
    int32_t GetHatCount() const;
    // The GUID text, or null.
    const char* GetGUID() const;
    // The mapping written as a line; false when there is none.
    bool GetMappingString(std::string* out) const;
    const GamepadMapping* GetMapping() const { return mapping; }

    // Posts "gamepad discovered" / "gamepad lost" when the flag changes; a disconnected pad is zeroed.
    void SetConnected(bool connected);
    bool IsConnected() const { return connected; }
    // The current values become the previous ones; null arrays keep the current values.
    void SetState(const float* buttons, const float* axes);
    void SetStateWithHats(const float* buttons, const float* axes, const int32_t* hats);
    void Resize(int32_t buttonCount, int32_t axisCount);
    void ResizeWithHats(int32_t buttonCount, int32_t axisCount, int32_t hatCount);
    void SetGUIDAndMapping(const uint8_t guid[GAMEPAD_GUID_BYTES]);
    void SetMapping(const char* text);
    void RemoveMapping();
    void SetDescription(const char* text);
    const char* GetDescription() const { return description; }
    // Raised by every change of the pad's values, sizes, mapping or connection: a back end that finds
    // it where its own last write left it knows the pad still holds what that write gave it.
    uint64_t Revision() const { return revision; }
    // The current values equal the previous ones: writing the same values again changes nothing.
    bool IsSteady() const;
    void SetVibration(float left, float right);
    float GetVibrationLeft() const { return vibrationLeft; }
    float GetVibrationRight() const { return vibrationRight; }
    float buttonThreshold = 0.5f;
    float axisDeadzone = 0.0f;

private:
    float ButtonValueFrom(const std::vector<float>& buttonValues, const std::vector<float>& axisValues,
                          int32_t index) const;
    void FreeOwnedMapping();
    void Zero();
    // A new revision for a change.
    void Touch();

    bool connected = false;
    uint64_t revision = 0;
    int32_t buttonCount;
    int32_t axisCount;
    int32_t hatCount = 0;
    std::vector<float> prevButtons;
    std::vector<float> buttons;
    std::vector<float> axes;
    std::vector<float> prevAxes;
    std::vector<int32_t> hats;
    std::vector<int32_t> prevHats;
    GamepadMapping* mapping = nullptr;
    std::string guidText;
    float vibrationLeft = 0.0f;
    float vibrationRight = 0.0f;
    char description[GAMEPAD_DESCRIPTION_SIZE] = {};
};
