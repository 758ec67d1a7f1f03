// KVTDLException: the native exception that carries a script exception value through native code.
#pragma once

#include "Files/Code/Value/RValue.h"

// Thrown by the error report for run-time errors on the main thread, by the unwinder when nothing
// catches an exception struct, and again by the interpreter loops. The value is held with its own
// reference (strings, arrays and objects stay alive while the exception is in flight).
class KVTDLException {
public:
    explicit KVTDLException(const RValue& value);
    KVTDLException(const KVTDLException& other);
    KVTDLException& operator=(const KVTDLException& other);
    ~KVTDLException();

    const RValue& Value() const { return m_value; }

private:
    RValue m_value;
};
