// KVTDLException: holding the exception value with its own reference.
#include "Files/Code/VM/KVTDLException.h"

// Carries a script value inside a native exception, where every copy takes its own reference and
// its destructor releases it.
KVTDLException::KVTDLException(const RValue& value) : m_value(RValue_MakeUndefined())
{
    RValue_CopyInit(&m_value, &value);
}

KVTDLException::KVTDLException(const KVTDLException& other) : m_value(RValue_MakeUndefined())
{
    RValue_CopyInit(&m_value, &other.m_value);
}

KVTDLException& KVTDLException::operator=(const KVTDLException& other)
{
    if (this != &other) {
        // m_value already holds a value here, so it is replaced and not initialised.
        RValue_Set(&m_value, &other.m_value);
    }
    return *this;
}

KVTDLException::~KVTDLException()
{
    RValue_Free(&m_value);
}
