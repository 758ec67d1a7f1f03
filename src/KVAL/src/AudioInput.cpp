// One opened recording device.
#include "KVAL/src/AudioInput.h"

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/RUZizeDO/ALCdevice_capture_wasapi.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/CaptureConverter.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

// Opens a mono 16-bit capture device on construction and closes it on destruction; a failed open
// is only logged, so a caller learns of it through IsOpen.
AudioInput::AudioInput(const char* name) : m_Name(name ? name : "")
{
    m_Device = kvalcCaptureOpenDevice(m_Name.c_str(), kCaptureOutputRate, AL_FORMAT_MONO16,
                                      kCaptureBufferSamples);
    if (!m_Device) {
        KVAL_Log(KVAL_LOG_ERROR, "Error: Unable to open audio input device '%s'\n", m_Name.c_str());
    }
}

AudioInput::~AudioInput()
{
    if (m_Device) {
        // The close call still uses the record, so the delete comes second.
        kvalcCaptureCloseDevice(m_Device);
        delete m_Device;
    }
}
