// The JSON form of a struct: its members and those of its prototypes, through the value walk.
#include "Files/IO/Json/StructJson.h"

#include "Files/Code/Script.h"
#include "Files/DS/DsMutex.h"
#include "Files/IO/Json/JsonTreeSink.h"
#include "Files/IO/Json/JsonValueWalk.h"

json_object* Struct_ToJSON(KVObjectBase* object)
{
    JsonTreeSink sink;
    DsMutexGuard lock;
    JsonValueWalk<JsonTreeSink>(JsonCall_Current(), sink).Struct(object);
    return sink.Release();
}
