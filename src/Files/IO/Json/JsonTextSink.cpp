// JsonTextSink: separators, line breaks and indents placed as json-c places them; numbers and strings written by json-c.
#include "Files/IO/Json/JsonTextSink.h"

#include <json-c/json.h>

#include <charconv>

namespace {

// Spaces per level of a pretty text (json-c's).
constexpr size_t kIndentSpaces = 2;

}  // namespace

JsonTextSink::JsonTextSink(bool pretty)
    : m_pretty(pretty),
      m_flags(pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN),
      m_double(json_object_new_double(0.0)),
      m_string(json_object_new_string(""))
{
}

JsonTextSink::~JsonTextSink()
{
    json_object_put(m_double);
    json_object_put(m_string);
}

void JsonTextSink::Int(int64_t n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), n).ptr;
    m_text.append(digits, static_cast<size_t>(end - digits));
}

void JsonTextSink::Double(double d)
{
    json_object_set_double(m_double, d);
    size_t length = 0;
    const char* written = json_object_to_json_string_length(m_double, m_flags, &length);
    m_text.append(written, length);
}

void JsonTextSink::String(const char* text, size_t length)
{
    json_object_set_string_len(m_string, text, static_cast<int>(length));
    size_t written = 0;
    const char* quoted = json_object_to_json_string_length(m_string, m_flags, &written);
    m_text.append(quoted, written);
}

void JsonTextSink::Element()
{
    if (m_hadChildren.empty()) {
        return;
    }
    if (m_hadChildren.back()) {
        m_text += ',';
        if (m_pretty) {
            m_text += '\n';
        }
    }
    m_hadChildren.back() = true;
    Indent(m_hadChildren.size());
}

void JsonTextSink::Key(const char* name)
{
    Element();
    String(name, std::char_traits<char>::length(name));
    m_text += ':';
}

void JsonTextSink::Begin(char open)
{
    m_text += open;
    if (m_pretty) {
        m_text += '\n';
    }
    m_hadChildren.push_back(false);
}

void JsonTextSink::End(char close)
{
    if (m_pretty) {
        if (!m_hadChildren.empty() && m_hadChildren.back()) {
            m_text += '\n';
        }
        Indent(m_hadChildren.empty() ? 0 : m_hadChildren.size() - 1);
    }
    if (!m_hadChildren.empty()) {
        m_hadChildren.pop_back();
    }
    m_text += close;
}

void JsonTextSink::Indent(size_t level)
{
    if (m_pretty) {
        m_text.append(level * kIndentSpaces, ' ');
    }
}
