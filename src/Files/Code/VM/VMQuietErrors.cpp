// VMQuietErrorScope: errors suppressed for one scope.
#include "Files/Code/VM/VMQuietErrors.h"

#include "Files/Code/Error/ErrorState.h"

VMQuietErrorScope::VMQuietErrorScope() : m_wasSuppressed(Error_IsSuppressed())
{
    Error_SetSuppressed(true);
}

VMQuietErrorScope::~VMQuietErrorScope()
{
    Error_SetSuppressed(m_wasSuppressed);
}
