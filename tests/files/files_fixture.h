// A host with the plug-in loaded and a fresh folder for the files a test writes.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/orvo_test.h"

namespace orvo::test {

class FilesTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        dir = std::filesystem::path(tempFile("keep", "")).parent_path().string();
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    // Command text for a file path (a string literal).
    std::string q(const std::string& name) const { return "\"" + at(name) + "\""; }
    static std::string readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names in the folder other than the fixture's own, sorted.
    std::string listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename() != "keep") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) out += n + " ";
        return out;
    }
    int code() const { return host->errors().empty() ? 0 : std::stoi(host->lastError().substr(6)); }

    std::string dir;
};

}  // namespace orvo::test
