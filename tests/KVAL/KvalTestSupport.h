// Shared fixtures of the audio library tests: a log capture, a context on a plain device with the bus
// graph set up, and sources and buffers made from samples.
#pragma once

#include "KVAL/src/BusGraph.h"
#include "KVAL/src/RUZizeDO/ALCcontext.h"
#include "KVAL/src/RUZizeDO/ALCdevice_struct.h"
#include "KVAL/src/RUZizeDO/ALbuffer.h"
#include "KVAL/src/RUZizeDO/ALsource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Collects every KVAL_Log line from any thread while it lives.
class KvalLogCapture {
public:
    KvalLogCapture();
    ~KvalLogCapture();
    std::vector<std::string> Lines() const;
    int Count(const std::string& text) const;
};

// A buffer of samples owned by the test (the mixer reads it in place).
struct TestBuffer {
    ALbuffer Record;
    std::vector<unsigned char> Bytes;
};

// A context current on a device without a thread, with the bus graph in the device's format.
class KvalMixFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the device's format and layout and tells the bus graph.
    void UseFormat(uint32_t format, uint32_t frequency = 48000);
    TestBuffer* MakeBuffer(uint32_t format, const void* samples, size_t bytes, uint32_t frequency = 48000);
    ALsource* MakeSource(TestBuffer* buffer, bool active = true);
    // Mixes one block into float samples of the device's layout.
    std::vector<float> MixFloat(uint32_t frames);

    ALCdevice_struct* Device = nullptr;
    ALCcontext* Context = nullptr;
    std::unique_ptr<BusGraph> Mixer;
    std::vector<std::unique_ptr<TestBuffer>> Buffers;
    std::vector<std::unique_ptr<ALsource>> Sources;
};

// Frees whatever the library state still holds and returns it to its values at load.
void Kval_ResetForTest();
