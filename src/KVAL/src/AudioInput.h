// One opened recording device: its listed name, its capture device and whether it captures.
#pragma once

#include <string>

struct ALCdevice_struct;

class AudioInput {
public:
    // Opens the capture device in the one recording format; a name that cannot be opened leaves the
    // record without a device and logs the failure.
    explicit AudioInput(const char* name);
    // Closes and frees the capture device.
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    bool IsOpen() const { return m_Device != nullptr; }
    const std::string& GetName() const { return m_Name; }
    ALCdevice_struct* GetDevice() const { return m_Device; }

    bool Capturing = false;

private:
    std::string m_Name;
    ALCdevice_struct* m_Device = nullptr;
};
