/*
 * Checks the global registry of file types: a FileType joins it the first time it is converted to
 * text, and leaves again when its extensions change or the object is destroyed. registeredNames
 * reads the registry in its order, and makeType builds an unregistered type with fixed Mac codes.
 * Each test expects an empty registry at its start, so every type it registers must be gone by its
 * end, which the unique_ptrs ensure when they leave scope.
 */
#include <gtest/gtest.h>

#include <memory>

#include "framework/FileType.h"

namespace {
std::vector<std::string> registeredNames() {
    std::vector<std::string> names;
    for (const auto& t : RegisteredFileTypes()) names.push_back(t.name);
    return names;
}

// unique_ptr lets a test trigger withdrawal by destruction with reset.
std::unique_ptr<FileType> makeType(const std::string& name, const std::string& extensions) {
    auto t = std::make_unique<FileType>();
    t->SetName(name);
    t->SetExtensions(extensions);
    t->SetMacType("????");
    t->SetMacCreator("????");
    return t;
}
}  // namespace

TEST(FileType, ConversionToTextRegistersOnce) {
    auto text = makeType("text/plain", ".txt;.text");
    auto all = makeType("All", "");
    EXPECT_TRUE(registeredNames().empty());
    EXPECT_FALSE(text->Registered());

    EXPECT_EQ(text->ToString(), "text/plain");
    EXPECT_EQ(all->ToString(), "All");
    EXPECT_EQ(text->ToString(), "text/plain");
    // The third ToString adds no duplicate, and the order is that of first conversion: text/plain,
    // then All.
    EXPECT_EQ(registeredNames(), (std::vector<std::string>{"text/plain", "All"}));

    RegisteredFileType found;
    ASSERT_TRUE(FindRegisteredFileType("text/plain", &found));
    EXPECT_EQ(found.extensions, ".txt;.text");
    EXPECT_EQ(found.macType, "????");
    EXPECT_EQ(found.macCreator, "????");
}

TEST(FileType, LookupIgnoresCase) {
    auto all = makeType("All", "");
    all->ToString();
    RegisteredFileType found;
    for (const char* name : {"ALL", "all", "All"}) {
        ASSERT_TRUE(FindRegisteredFileType(name, &found)) << name;
        EXPECT_EQ(found.name, "All");
    }
    // Matching is on the whole name, so the prefix "Al" fails; a null output pointer is accepted
    // for a lookup that finds nothing.
    EXPECT_FALSE(FindRegisteredFileType("Al", &found));
    EXPECT_FALSE(FindRegisteredFileType("special/any", nullptr));
}

TEST(FileType, ChangingOrDestroyingWithdraws) {
    auto text = makeType("text/plain", ".txt");
    auto any = makeType("special/any", "");
    text->ToString();
    any->ToString();

    // Changing the extensions withdraws the type; the next ToString registers it again with the
    // new values.
    text->SetExtensions(".txt;.asc");
    EXPECT_FALSE(text->Registered());
    EXPECT_EQ(registeredNames(), std::vector<std::string>{"special/any"});

    text->ToString();
    RegisteredFileType found;
    ASSERT_TRUE(FindRegisteredFileType("TEXT/PLAIN", &found));
    EXPECT_EQ(found.extensions, ".txt;.asc") << "registered again with the new values";

    any.reset();
    EXPECT_EQ(registeredNames(), std::vector<std::string>{"text/plain"});
    text.reset();
    EXPECT_TRUE(registeredNames().empty());
}
