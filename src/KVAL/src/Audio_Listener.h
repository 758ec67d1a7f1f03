// The listener: the ear of 3D audio, whose place, motion, orientation and gain go to the device
// layer every tick.
#pragma once

class AudioListener {
public:
    AudioListener() = default;

    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetOrientation(float fx, float fy, float fz, float ux, float uy, float uz);
    // Stored and set on the device layer at once.
    void SetGain(float gain);
    float GetGain() const { return m_Gain; }
    // Pushes position, velocity and orientation, changed or not, when a context is current.
    void Update();

    const float* GetPosition() const { return m_Position; }
    const float* GetVelocity() const { return m_Velocity; }
    const float* GetOrientation() const { return m_Orientation; }

private:
    float m_Position[3] = {};
    float m_Velocity[3] = {};
    // Forward, then up.
    float m_Orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    float m_Gain = 1.0f;
};
