// FilterHost: the collected host object (kind 21) of a filter: its shader, uniform handles, time and the capture of one layer.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"

#include <cstdint>
#include <vector>

struct CShader;
struct EffectInfo;

// The engine uniforms a filter shader may declare, in handle order.
enum FilterUniform : int32_t {
    FILTER_TIME = 0,             // "td_vTime"
    FILTER_TIME2,                // "td_pTime"
    FILTER_SURFACE_SIZE,         // "td_pSurfaceDimensions"
    FILTER_TEXEL_SIZE,           // "td_pSurfaceTexelSize"
    FILTER_CAMERA_OFFSET,        // "td_pCamOffset"
    FILTER_PREMULTIPLIED_ALPHA,  // "td_pPreMultiplyAlpha"
    FILTER_UNIFORM_COUNT
};

class FilterHost : public KVObjectBase {
public:
    // Registers the object, adds its methods and looks up its uniform handles.
    FilterHost(CShader* shader, const EffectInfo* info);
    ~FilterHost() override = default;
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // Per parameter: the uniform handle (a sampler's stage) and a sampler's two size handles.
    void SetupParameterHandles();
    // First call: the start time; later: the elapsed time since it.
    void Step();
    // Captures one layer into a pooled surface (single-layer effects during the normal draw).
    void LayerBegin();
    // Draws the captured layer, or the whole target, through the filter.
    void LayerEnd();
    // Frees a capture left open.
    void RoomEnd();
    // Elapsed seconds, as the time uniforms send them.
    double Seconds() const { return static_cast<double>(elapsed) / 1000000.0; }

    CShader* shader = nullptr;
    const EffectInfo* info = nullptr;
    int32_t layerSurface = -1;
    int64_t startTime = -1;
    int64_t elapsed = 0;
    int32_t uniforms[FILTER_UNIFORM_COUNT];
    std::vector<int32_t> paramHandles;
    std::vector<int32_t> dimensionHandles;
    std::vector<int32_t> texelHandles;
    Matrix4 savedWorld{};
    Matrix4 savedView{};
    Matrix4 savedProjection{};

private:
    void SetUniforms(int32_t width, int32_t height, float cameraX, float cameraY, bool singleLayer);
    void SetParameters();
    void BindSampler(size_t index, const RValue& member);
    void SetViewScissor();
};

// The value a float parameter with a period sends after the given seconds: a phase from 0 towards
// 1 (or -1) once every period / |value| seconds; the value itself without a period.
float FilterHost_TimeModulate(float value, float period, double seconds);
