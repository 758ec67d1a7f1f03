// DLL_NativeCall: every supported signature instantiated once and chosen by the argument kinds at call time.
#include "Files/Extension/DLL_NativeCall.h"

#include <utility>

namespace {

constexpr int32_t kMaxMixed = 4;
constexpr int32_t kMaxReals = 16;

// Adds one parameter per step, its type chosen by the frame, until count parameters are gathered;
// then calls address with them. Depth is bounded at compile time by kMaxMixed.
template <typename Result, typename... Params>
Result CallMixed(void* address, const NativeCallFrame& frame, Params... params)
{
    constexpr int32_t gathered = static_cast<int32_t>(sizeof...(Params));
    if (gathered == frame.count) {
        return reinterpret_cast<Result (*)(Params...)>(address)(params...);
    }
    if constexpr (gathered < kMaxMixed) {
        if (frame.isString[gathered] != 0) {
            return CallMixed<Result>(address, frame, params..., frame.texts[gathered]);
        }
        return CallMixed<Result>(address, frame, params..., frame.reals[gathered]);
    } else {
        return Result{};
    }
}

template <size_t>
using Real = double;

template <typename Result, size_t... I>
Result CallReals(void* address, const double* reals, std::index_sequence<I...>)
{
    return reinterpret_cast<Result (*)(Real<I>...)>(address)(reals[I]...);
}

template <typename Result, size_t N = kMaxMixed + 1>
Result CallManyReals(void* address, const NativeCallFrame& frame)
{
    if (static_cast<int32_t>(N) == frame.count) {
        return CallReals<Result>(address, frame.reals, std::make_index_sequence<N>{});
    }
    if constexpr (N < kMaxReals) {
        return CallManyReals<Result, N + 1>(address, frame);
    } else {
        return Result{};
    }
}

template <typename Result>
Result Dispatch(void* address, const NativeCallFrame& frame)
{
    return frame.count <= kMaxMixed ? CallMixed<Result>(address, frame) : CallManyReals<Result>(address, frame);
}

bool Supported(const NativeCallFrame& frame)
{
    if (frame.count < 0 || frame.count > kMaxReals) return false;
    if (frame.count <= kMaxMixed) return true;
    for (int32_t i = 0; i < frame.count; ++i) {
        if (frame.isString[i] != 0) return false;
    }
    return true;
}

}  // namespace

bool NativeCall_Invoke(void* address, NativeCallFrame* frame)
{
    if (address == nullptr || !Supported(*frame)) return false;
    if (frame->stringResult) {
        frame->textResult = Dispatch<const char*>(address, *frame);
    } else {
        frame->realResult = Dispatch<double>(address, *frame);
    }
    return true;
}
