#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // `name` inside the folder, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The folder with its trailing separator, as the program folder is held.
    std::string withSeparator() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

std::vector<char> readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::vector<char>& bytes);
