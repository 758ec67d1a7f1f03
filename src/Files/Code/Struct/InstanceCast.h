// Moving between the instance view and the object view of a script object.
#pragma once

class CInstance;
class KVObjectBase;

// CInstance derives from KVObjectBase as its only base, so both views of an instance share one
// address. Built-ins take their self and other as CInstance pointers whatever the object is (a
// struct too), as the built-in signature has always done; these conversions make that explicit
// and work while CInstance is only declared.
inline KVObjectBase* Instance_AsObject(CInstance* instance)
{
    return reinterpret_cast<KVObjectBase*>(instance);
}

inline CInstance* Object_AsInstance(KVObjectBase* object)
{
    return reinterpret_cast<CInstance*>(object);
}

// The instance itself, or null for null and for any other kind of object (a struct as self).
CInstance* Instance_IfInstance(CInstance* maybe);
