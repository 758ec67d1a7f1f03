// ParticleArray: a growable array of plain values in memory from the particle hooks.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "PhysicsParticles/ParticleHooks.h"

template <class T>
class ParticleArray {
    static_assert(std::is_trivially_copyable_v<T>, "particle arrays move their values as bytes");

public:
    ParticleArray() = default;
    ~ParticleArray() { PhysicsParticles_Release(m_data); }
    ParticleArray(const ParticleArray&) = delete;
    ParticleArray& operator=(const ParticleArray&) = delete;

    // Room for at least capacity values, the values kept; false (nothing changed) when the memory
    // could not be had.
    bool Reserve(int32_t capacity)
    {
        if (capacity <= m_capacity) {
            return true;
        }
        T* grown = static_cast<T*>(PhysicsParticles_Allocate(sizeof(T) * static_cast<size_t>(capacity)));
        if (grown == nullptr) {
            return false;
        }
        if (m_count > 0) {
            std::memcpy(grown, m_data, sizeof(T) * static_cast<size_t>(m_count));
        }
        PhysicsParticles_Release(m_data);
        m_data = grown;
        m_capacity = capacity;
        return true;
    }
    // The count becomes count (new values uninitialised); false when the room could not be had.
    bool Resize(int32_t count)
    {
        if (count > m_capacity && !Reserve(Grown(count))) {
            return false;
        }
        m_count = count;
        return true;
    }
    bool Push(const T& value)
    {
        if (!Resize(m_count + 1)) {
            return false;
        }
        m_data[m_count - 1] = value;
        return true;
    }
    void Clear() { m_count = 0; }

    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    int32_t Count() const { return m_count; }
    T& operator[](int32_t i)
    {
        PARTICLE_ASSERT(i >= 0 && i < m_count);
        return m_data[i];
    }
    const T& operator[](int32_t i) const
    {
        PARTICLE_ASSERT(i >= 0 && i < m_count);
        return m_data[i];
    }

private:
    // Growth by half again (at least the count asked), so appends cost a constant on average.
    int32_t Grown(int32_t count) const
    {
        const int64_t half = static_cast<int64_t>(m_capacity) + m_capacity / 2;
        int64_t wanted = half > count ? half : count;
        wanted = wanted < kMinCapacity ? kMinCapacity : wanted;
        return static_cast<int32_t>(wanted > INT32_MAX ? INT32_MAX : wanted);
    }

    // The first room made: small systems do not grow one value at a time.
    static constexpr int64_t kMinCapacity = 16;

    T* m_data = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};
