// The math family of built-ins: type tests, methods, arrays, random numbers, maths and strings.
#include "Files/Function/Function_Math.h"

#include "Files/Code/Script.h"

namespace {

// The family in registration order; the rows before and between these join as they are written.
constexpr BuiltinEntry kMathBuiltins[] = {
    {"method", &F_Method, 2},
};

}  // namespace

void Math_RegisterFunctions()
{
    Function_AddTable(kMathBuiltins);
}
