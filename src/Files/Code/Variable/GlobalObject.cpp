// The global object pointer.
#include "Files/Code/Variable/GlobalObject.h"

KVObjectBase* g_pGlobalObject = nullptr;
