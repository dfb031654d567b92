#pragma once

#include <filesystem>
#include <map>
#include <string>

// Everything under a folder as it stands: each file's permission bits and bytes, each link's
// target, each other entry's type. Links are not followed and nothing is opened but regular
// files, so a FIFO or a dangling link is seen without being touched.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path& folder);
