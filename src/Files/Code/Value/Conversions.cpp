// Conversions of script values. Only the number kinds are converted so far; strings and the error
// cases of the other kinds come with the full conversion set.
#include "Files/Code/Value/Conversions.h"

double RValue_ToReal(const RValue* v)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return v->real;
    case KIND_INT32:
    case KIND_REF:
        return static_cast<double>(v->i32);
    case KIND_INT64:
        return static_cast<double>(v->i64);
    default:
        return 0.0;
    }
}
