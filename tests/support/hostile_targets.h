#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

// What a write may find where it is to put a file, and what it must say. Each command that
// writes runs against every row: the error text is the one given, and nothing on disk changes,
// neither the old file, nor a link's target, nor anything outside the folder.
struct HostileTarget {
    const char* name;
    // Puts the hostile thing at `target`; `outside` is a file beyond the target's folder.
    std::function<void(const std::string& target, const std::string& outside)> make;
    std::string text;  // as the runtime words it, without the closing period
    // The pack itself is at `target` and opened from there.
    bool packAtTarget = false;
    // The disk fills up after this many bytes of the file being written.
    std::optional<rlim_t> fileSizeLimit;
};

inline void writeOldFile(const std::string& path, std::filesystem::perms mode) {
    writeWholeFile(path, std::vector<char>(3000, 'o'));
    std::filesystem::permissions(path, mode);
}

// A script: an execute bit alone makes no program (FAT shows every file as executable).
inline void writeOldProgram(const std::string& path, std::filesystem::perms mode) {
    const std::string script = "#!/bin/sh\nexit 0\n";
    writeWholeFile(path, std::vector<char>(script.begin(), script.end()));
    std::filesystem::permissions(path, mode);
}

inline const std::vector<HostileTarget>& hostileTargets() {
    namespace fs = std::filesystem;
    using fs::perms;
    static const std::vector<HostileTarget> rows = {
        {"the pack itself", [](const std::string&, const std::string&) {}, "File access denied",
         true, std::nullopt},
        {"an executable",
         [](const std::string& target, const std::string&) {
             writeOldProgram(target, static_cast<perms>(0755));
         },
         "File access denied", false, std::nullopt},
        {"a link to a file outside",
         [](const std::string& target, const std::string& outside) {
             fs::create_symlink(outside, target);
         },
         "File access denied", false, std::nullopt},
        {"a dangling link",
         [](const std::string& target, const std::string& outside) {
             fs::create_symlink(fs::path(outside).parent_path() / "new.wav", target);
         },
         "File access denied", false, std::nullopt},
        {"a FIFO",
         [](const std::string& target, const std::string&) { ::mkfifo(target.c_str(), 0644); },
         "File access denied", false, std::nullopt},
        {"a read-only file",
         [](const std::string& target, const std::string&) {
             writeOldFile(target, static_cast<perms>(0444));
         },
         "File access denied", false, std::nullopt},
        {"a folder",
         [](const std::string& target, const std::string&) { fs::create_directory(target); },
         "File access denied", false, std::nullopt},
        {"a full disk over a good file",
         [](const std::string& target, const std::string&) {
             writeOldFile(target, static_cast<perms>(0644));
         },
         "Disk full", false, 1000},
    };
    return rows;
}
