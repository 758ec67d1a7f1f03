// JsonTreeSink: json-c objects made and linked into the open container as the walk hands them over.
#include "Files/IO/Json/JsonTreeSink.h"

#include <json-c/json.h>

// Builds a json-c tree from the calls of the value walk. Put links each value into the innermost
// open container, under the name Key stored last when that is an object, or makes it the root when
// none is open. The stack of open containers only borrows its pointers; the root owns the tree
// until Release hands it over.
JsonTreeSink::JsonTreeSink() : m_root(nullptr, &json_object_put) {}

JsonTreeSink::~JsonTreeSink() = default;

void JsonTreeSink::Null()
{
    Put(nullptr);
}

void JsonTreeSink::Bool(bool b)
{
    Put(json_object_new_boolean(b ? 1 : 0));
}

void JsonTreeSink::Int(int64_t n)
{
    Put(json_object_new_int64(n));
}

void JsonTreeSink::Double(double d)
{
    Put(json_object_new_double(d));
}

void JsonTreeSink::String(const char* text, size_t length)
{
    Put(json_object_new_string_len(text, static_cast<int>(length)));
}

void JsonTreeSink::BeginArray()
{
    Open(json_object_new_array());
}

void JsonTreeSink::EndArray()
{
    m_open.pop_back();
}

void JsonTreeSink::BeginObject()
{
    Open(json_object_new_object());
}

void JsonTreeSink::EndObject()
{
    m_open.pop_back();
}

json_object* JsonTreeSink::Release()
{
    return m_root.release();
}

void JsonTreeSink::Put(json_object* value)
{
    if (m_open.empty()) {
        m_root.reset(value);
        return;
    }
    json_object* parent = m_open.back();
    if (json_object_get_type(parent) == json_type_array) {
        json_object_array_add(parent, value);
    } else {
        json_object_object_add(parent, m_key.c_str(), value);
    }
}

void JsonTreeSink::Open(json_object* container)
{
    // Linked before it is pushed: Put adds to the top of the stack, so the other order would add
    // the container to itself.
    Put(container);
    m_open.push_back(container);
}
