// JsonTextSink: the value walk's sink that writes JSON text as json-c's writer does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct json_object;

// The text is laid out as json-c writes its trees, plain (no white space) or pretty (a line per
// member or element, two spaces per level), and json-c itself writes every number with a fraction
// (its digits are the stored format); strings and names are escaped as json-c escapes them and
// integers written in decimal, as json-c does.
class JsonTextSink {
public:
    explicit JsonTextSink(bool pretty);
    ~JsonTextSink();
    JsonTextSink(const JsonTextSink&) = delete;
    JsonTextSink& operator=(const JsonTextSink&) = delete;

    void Null() { m_text += "null"; }
    void Bool(bool b) { m_text += b ? "true" : "false"; }
    void Int(int64_t n);
    void Double(double d);
    void String(const char* text, size_t length);
    void BeginArray() { Begin('['); }
    void EndArray() { End(']'); }
    void BeginObject() { Begin('{'); }
    void EndObject() { End('}'); }
    // Before each element: the separator, a line break and the indent when pretty.
    void Element();
    // Before each member: as Element, then the quoted name and ':'.
    void Key(const char* name);

    std::string& Text() { return m_text; }

private:
    void Begin(char open);
    void End(char close);
    void Indent(size_t level);

    bool m_pretty;
    int m_flags;
    std::string m_text;
    // Per open container: whether it has a member or element yet.
    std::vector<bool> m_hadChildren;
    // A json-c object reused to have json-c write each number with a fraction.
    json_object* m_double;
};
