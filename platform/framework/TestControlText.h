#pragma once
// The escaping of the test-control channel (TestControl.cpp), shared with the end-to-end driver: one
// line per command or answer, so texts escape backslash, tab, line feed and carriage return as
// \\ \t \n \r.
#include <string>

namespace testcontrol {
inline std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// The reverse of Escape; any other escaped character stands for itself, a lone final backslash too.
inline std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}
}  // namespace testcontrol
