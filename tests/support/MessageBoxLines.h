#pragma once
// Message boxes as the user reads them: plain text, each line of the text on a line of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/TestSupport.h"

namespace testsupport {
// A text's lines, broken where the program breaks them ("\r\n", "\r" or "\n").
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// The box shows the dialog's Explanation as plain text, line for line.
inline void ExpectShownLineForLine(const fwtest::ShownDialog& dialog) {
    const fwtest::MessageBoxView view = fwtest::ViewMessageBox(dialog);
    EXPECT_TRUE(view.plainText) << dialog.explanation;
    EXPECT_EQ(view.explanationLines, LinesOf(dialog.explanation));
}
}  // namespace testsupport
