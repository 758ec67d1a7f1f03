// Script-given texture-page entry addresses are trusted only when the runner can vouch for them.
#include "Files/Graphics/TPageEntry.h"

#include "Files/Graphics/TextureChunks.h"

// Converts between script values and texture-page entries. Bare numbers must match a loaded
// entry's address, while pointer values are recognised by the cookie that GR_TPE_ToValue puts in
// their flags.
TPageEntry* GR_TPE_FromAddress(int64_t value)
{
    auto* address = reinterpret_cast<TPageEntry*>(static_cast<intptr_t>(value));
    return TexturePages_IsEntry(address) ? address : nullptr;
}

RValue GR_TPE_ToValue(TPageEntry* entry)
{
    RValue value = RValue_MakePtr(entry);
    value.flags = TPAGE_POINTER_COOKIE;
    return value;
}

TPageEntry* GR_TPE_FromValue(const RValue& value)
{
    if (value.Kind() == KIND_PTR) {
        // The cookie alone decides here; the entry table is not consulted, so an entry outside the
        // TPAG list also passes.
        return value.flags == TPAGE_POINTER_COOKIE ? static_cast<TPageEntry*>(value.ptr) : nullptr;
    }
    if (value.Kind() == KIND_NUMBER) {
        // A real loses its fraction before the lookup.
        return GR_TPE_FromAddress(Real_ToInt64Truncated(value.real));
    }
    if (value.Kind() == KIND_INT64 || value.Kind() == KIND_INT32) {
        return GR_TPE_FromAddress(value.Kind() == KIND_INT64 ? value.i64 : value.i32);
    }
    return nullptr;
}
