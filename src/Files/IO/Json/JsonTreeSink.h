// JsonTreeSink: the value walk's sink that builds a json-c tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct json_object;

// Every new value goes into the container open at once, so the whole tree is freed with its root
// however the walk ends (a filter's exception included).
class JsonTreeSink {
public:
    JsonTreeSink();
    ~JsonTreeSink();
    JsonTreeSink(const JsonTreeSink&) = delete;
    JsonTreeSink& operator=(const JsonTreeSink&) = delete;

    void Null();
    void Bool(bool b);
    void Int(int64_t n);
    void Double(double d);
    void String(const char* text, size_t length);
    void BeginArray();
    void EndArray();
    void BeginObject();
    void EndObject();
    void Element() {}
    void Key(const char* name) { m_key = name; }

    // The tree (null for a JSON null), the caller's from here on.
    json_object* Release();

private:
    void Put(json_object* value);
    void Open(json_object* container);

    std::unique_ptr<json_object, int (*)(json_object*)> m_root;
    std::vector<json_object*> m_open;
    std::string m_key;
};
