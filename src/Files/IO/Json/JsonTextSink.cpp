// JsonTextSink: separators, line breaks, indents and string escapes as json-c writes them; numbers with a fraction written by json-c.
#include "Files/IO/Json/JsonTextSink.h"

#include <json-c/json.h>

#include <charconv>

namespace {

// Spaces per level of a pretty text (json-c's).
constexpr size_t kIndentSpaces = 2;
// json-c's digits of a "\u00XX" escape (lower case).
constexpr const char* kHexDigits = "0123456789abcdef";

// What json-c writes for a byte of a string: its escape, or null when the byte stands as it is.
const char* Escape(unsigned char c)
{
    switch (c) {
    case '\b':
        return "\\b";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '\f':
        return "\\f";
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '/':
        return "\\/";
    default:
        return nullptr;
    }
}

}  // namespace

JsonTextSink::JsonTextSink(bool pretty)
    : m_pretty(pretty),
      m_flags(pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN),
      m_double(json_object_new_double(0.0))
{
}

JsonTextSink::~JsonTextSink()
{
    json_object_put(m_double);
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

// json-c's escaping, byte for byte: the eight characters it names, every other control character
// as "\u00xx", everything else (bytes of 0x7F and up too) as it is.
void JsonTextSink::String(const char* text, size_t length)
{
    m_text += '"';
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* escape = Escape(c);
        if (escape == nullptr && c >= ' ') {
            continue;
        }
        m_text.append(text + run, i - run);
        if (escape != nullptr) {
            m_text += escape;
        } else {
            const char control[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
            m_text.append(control, sizeof(control));
        }
        run = i + 1;
    }
    m_text.append(text + run, length - run);
    m_text += '"';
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
