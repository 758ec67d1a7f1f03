// The listener's values and their hand-over to the device layer.
#include "KVAL/src/Audio_Listener.h"

#include "KVAL/src/KVALResult.h"
#include "KVAL/src/KVALState.h"
#include "KVAL/src/RUZizeDO/ALConstants.h"
#include "KVAL/src/RUZizeDO/Kvalc.h"

// Holds the listener's values and hands them to the device layer by two routes. Position, velocity
// and orientation are only stored by their setters and go out together at the next Update, whereas
// gain is sent as soon as it is set and is no part of Update.
void AudioListener::SetPosition(float x, float y, float z)
{
    m_Position[0] = x;
    m_Position[1] = y;
    m_Position[2] = z;
}

void AudioListener::SetVelocity(float x, float y, float z)
{
    m_Velocity[0] = x;
    m_Velocity[1] = y;
    m_Velocity[2] = z;
}

void AudioListener::SetOrientation(float fx, float fy, float fz, float ux, float uy, float uz)
{
    const float values[6] = {fx, fy, fz, ux, uy, uz};
    for (int i = 0; i < 6; ++i) {
        m_Orientation[i] = values[i];
    }
}

void AudioListener::SetGain(float gain)
{
    m_Gain = gain;
    kvalListenerf(AL_GAIN, gain);
    KVAL_CHECK_AL_ERROR("Setting listener gain");
}

void AudioListener::Update()
{
    // Without a current context nothing is lost: the stored values go out on the first Update that
    // finds one.
    if (!KVAL_State().CurrentContext) {
        return;
    }
    kvalListener3f(AL_POSITION, m_Position[0], m_Position[1], m_Position[2]);
    KVAL_CHECK_AL_ERROR("Setting listener position");
    kvalListener3f(AL_VELOCITY, m_Velocity[0], m_Velocity[1], m_Velocity[2]);
    KVAL_CHECK_AL_ERROR("Setting listener velocity");
    kvalListenerfv(AL_ORIENTATION, m_Orientation);
    KVAL_CHECK_AL_ERROR("Setting listener orientation");
}
