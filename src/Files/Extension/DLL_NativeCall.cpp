// DLL_NativeCall: every supported signature instantiated once, in tables the binding picks a caller from.
#include "Files/Extension/DLL_NativeCall.h"

#include <array>
#include <type_traits>
#include <utility>

namespace {

// Turns a list of argument kinds known only at run time into a call through a function pointer of
// the matching C type. The templates create one caller for each supported signature and place them
// in constant tables. NativeCall_Select packs the text arguments into a bit mask and uses count
// and mask as table indices. The chosen caller later casts the address, passes the frame's
// arguments and stores the result in the frame.
constexpr int32_t kMaxMixed = 4;
constexpr int32_t kMaxReals = 16;

// Parameter I of a mixed signature: a text where bit I of the mask is set, else a real.
template <int Mask, size_t I>
using Param = std::conditional_t<((Mask >> I) & 1) != 0, const char*, double>;

// Both arrays are indexed by parameter position, not packed by kind: a text as third argument is
// texts[2], even when the first two are reals.
template <int Mask, size_t I>
Param<Mask, I> Arg(const NativeCallFrame& frame)
{
    if constexpr (((Mask >> I) & 1) != 0) {
        return frame.texts[I];
    } else {
        return frame.reals[I];
    }
}

template <typename Result, int Mask, size_t... I>
Result CallMixed(void* address, const NativeCallFrame& frame, std::index_sequence<I...>)
{
    // The cast must match the native function's real signature, or the call is undefined. Count 3
    // with mask 5 (binary 101) calls it as (const char*, double, const char*).
    return reinterpret_cast<Result (*)(Param<Mask, I>...)>(address)(Arg<Mask, I>(frame)...);
}

template <int Count, int Mask, bool Text>
void Mixed(void* address, NativeCallFrame* frame)
{
    // Only the matching result field is written; the other keeps its old value.
    if constexpr (Text) {
        frame->textResult = CallMixed<const char*, Mask>(address, *frame, std::make_index_sequence<Count>{});
    } else {
        frame->realResult = CallMixed<double, Mask>(address, *frame, std::make_index_sequence<Count>{});
    }
}

// The callers of Count mixed arguments, indexed by their text mask.
template <int Count, bool Text, int... Masks>
constexpr std::array<NativeCaller, sizeof...(Masks)> MixedRow(std::integer_sequence<int, Masks...>)
{
    // Masks run from 0 upward, so a caller's position equals its mask.
    return {&Mixed<Count, Masks, Text>...};
}

// Each row needs 2 to the power of count entries, one for each mix of kinds.
template <bool Text>
struct MixedTable {
    static constexpr auto k0 = MixedRow<0, Text>(std::make_integer_sequence<int, 1>{});
    static constexpr auto k1 = MixedRow<1, Text>(std::make_integer_sequence<int, 2>{});
    static constexpr auto k2 = MixedRow<2, Text>(std::make_integer_sequence<int, 4>{});
    static constexpr auto k3 = MixedRow<3, Text>(std::make_integer_sequence<int, 8>{});
    static constexpr auto k4 = MixedRow<4, Text>(std::make_integer_sequence<int, 16>{});
    static constexpr const NativeCaller* kRows[kMaxMixed + 1] = {k0.data(), k1.data(), k2.data(), k3.data(), k4.data()};
};

// Ignores its index; it exists to repeat double once for each element of a pack.
template <size_t>
using Real = double;

template <typename Result, size_t... I>
Result CallReals(void* address, const double* reals, std::index_sequence<I...>)
{
    return reinterpret_cast<Result (*)(Real<I>...)>(address)(reals[I]...);
}

template <int Count, bool Text>
void Reals(void* address, NativeCallFrame* frame)
{
    if constexpr (Text) {
        frame->textResult = CallReals<const char*>(address, frame->reals, std::make_index_sequence<Count>{});
    } else {
        frame->realResult = CallReals<double>(address, frame->reals, std::make_index_sequence<Count>{});
    }
}

// The callers of 5 to 16 reals, indexed by count - 5.
template <bool Text, int... Extra>
constexpr std::array<NativeCaller, sizeof...(Extra)> RealsRow(std::integer_sequence<int, Extra...>)
{
    // Extra 0 gives the caller for 5 reals, Extra 11 the one for 16.
    return {&Reals<kMaxMixed + 1 + Extra, Text>...};
}

template <bool Text>
constexpr auto kRealsRow = RealsRow<Text>(std::make_integer_sequence<int, kMaxReals - kMaxMixed>{});

}  // namespace

NativeCaller NativeCall_Select(int32_t count, const int32_t* isString, bool stringResult)
{
    // Checked first, because count bounds both the shift and the table indices below.
    if (count < 0 || count > kMaxReals) return nullptr;
    int mask = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A null isString means that all arguments are reals.
        if (isString != nullptr && isString[i] != 0) mask |= 1 << i;
    }
    if (count <= kMaxMixed) {
        return stringResult ? MixedTable<true>::kRows[count][mask] : MixedTable<false>::kRows[count][mask];
    }
    // Beyond four arguments there are only all-real callers, so a single text rules the signature
    // out.
    if (mask != 0) return nullptr;
    return stringResult ? kRealsRow<true>[static_cast<size_t>(count - kMaxMixed - 1)]
                        : kRealsRow<false>[static_cast<size_t>(count - kMaxMixed - 1)];
}
