/*
 * Gives every test its own fresh temporary folder through a gtest event listener, and points
 * XDG_DATA_HOME, XDG_CONFIG_HOME and HOME into it so that code resolving its folders from the
 * environment writes only there. OnTestStart sets the shared folder path that every accessor
 * reads, and OnTestEnd deletes that folder, so the paths mean something only while a test runs.
 * The file helpers create parent folders when writing, and reading a file that cannot be opened
 * gives an empty string.
 */
#include "support/TestFolders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace testsupport {
namespace {
std::string g_folder;

class FolderListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // mkdtemp replaces the XXXXXX in place; if it fails, the template string itself is kept as
        // the path.
        std::string tmpl = (fs::temp_directory_path() / "kestrune-test-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        g_folder = made ? made : tmpl;
        // The third argument 1 overwrites any earlier value, including values that a previous test
        // changed with its own setenv.
        setenv("XDG_DATA_HOME", (g_folder + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (g_folder + "/config").c_str(), 1);
        setenv("HOME", (g_folder + "/home").c_str(), 1);
        // Only home is created here; the data and config folders appear only when the code under
        // test makes them, so a test can check that they are absent at its start.
        fs::create_directories(g_folder + "/home");
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ec;
        // Folders a test made unwritable must be removable.
        for (auto it = fs::recursive_directory_iterator(g_folder, ec); it != fs::recursive_directory_iterator(); ++it)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // The error_code overloads keep teardown from throwing when the folder is already gone or
        // partly unremovable.
        fs::remove_all(g_folder, ec);
    }
};
}  // namespace

// gtest's listener list takes ownership of the appended object.
void InstallFolderListener() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderListener);
}

const std::string& TestFolder() { return g_folder; }
// Follows the folder set at test start, e.g. /tmp/kestrune-test-ab12Cd/data/Kestrune.
std::string DataFolderPath() { return g_folder + "/data/Kestrune"; }
std::string ConfigFolderPath() { return g_folder + "/config/Kestrune"; }

std::string WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code form, a missing or unreadable folder yields an empty list instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string BuildDir() { return KESTRUNE_BUILD_DIR; }
}  // namespace testsupport
