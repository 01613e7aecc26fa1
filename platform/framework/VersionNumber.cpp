/*
 * Compares dot-separated version strings. Each string is first checked by hand to hold only digits
 * and single dots, then parsed by QVersionNumber, and the two results are compared.
 */
#include "VersionNumber.h"

#include <QString>
#include <QVersionNumber>

namespace {
// Strictly digits and single dots; QVersionNumber alone would accept a trailing suffix or a sign.
bool IsVersionText(const std::string& s) {
    // Rejects empty text and a leading or trailing dot; "1..2" fails at its second dot.
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    char previous = '.';
    for (char c : s) {
        if (c == '.') {
            if (previous == '.') return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
        previous = c;
    }
    return true;
}

std::optional<QVersionNumber> Parse(const std::string& s) {
    if (!IsVersionText(s)) return std::nullopt;
    const QString text = QString::fromStdString(s);
    qsizetype suffix = 0;
    QVersionNumber v = QVersionNumber::fromString(text, &suffix);
    // After the text check, fromString stops short only on a part too large to read.
    if (v.isNull() || suffix != text.size()) return std::nullopt;  // a part beyond int range
    // Drops trailing zero parts, so "1.2.0" and "1.2" compare equal.
    return v.normalized();
}
}  // namespace

std::optional<int> CompareVersionNumbers(const std::string& a, const std::string& b) {
    auto va = Parse(a);
    auto vb = Parse(b);
    if (!va || !vb) return std::nullopt;
    int c = QVersionNumber::compare(*va, *vb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
