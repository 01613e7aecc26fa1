#pragma once
// Message boxes as the user reads them, from the real box's own labels (fwtest::ShowMessageBoxes).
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

// The box showed the dialog's texts as plain text, the Explanation line for line: each of its lines
// whole on a line of its own, none cut off.
inline void ExpectShownLineForLine(const fwtest::ShownDialog& dialog) {
    const fwtest::MessageBoxView& box = dialog.box;
    ASSERT_TRUE(box.shown) << "no box was on the screen";
    EXPECT_TRUE(box.plainText);
    EXPECT_TRUE(box.wholeTextShows);
    EXPECT_EQ(dialog.message, box.message);
    const std::vector<std::string> lines = LinesOf(dialog.explanation);
    std::string joined = lines.front();
    for (size_t i = 1; i < lines.size(); ++i) joined += "\n" + lines[i];
    EXPECT_EQ(joined, box.explanation);
    EXPECT_EQ(static_cast<int>(lines.size()), box.explanationLines);
    EXPECT_EQ(lines, box.explanationShown);
}
}  // namespace testsupport
