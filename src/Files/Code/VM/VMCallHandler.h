// The call instruction: call.i of a function index and call.v of a callable value on the stack.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"

// call.i (type i, operand = function index, short field = argument count n; argument 0 on top):
// a built-in, a script, the script named by the first argument (499999), or an extension function.
// call.v (type v): from the top, the callable value, a self value, then the n arguments. The
// callable is a method value or a value naming a function index (made into its unbound method).
// A method with byte code opens a script call in the frame with the self the method or the self
// value chooses; any other runs at once. The result takes the place of the callable, the self
// value and the arguments.
uint8_t* DoCall(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame);
