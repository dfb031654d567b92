#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesh {

// Where entries are written: the window's save, kesh-pack's extract and extract-all, and build,
// which takes back the files extract-all wrote, all go by these rules.

// `fileName` in `folder`, with one slash between them whether or not the folder ends in one.
std::string pathInFolder(const std::string& folder, std::string_view fileName);

// The file the entry named `storedName` is written to in `folder`, under its save name
// (saveFileName). A name that names no file gives the folder itself, which no write replaces.
std::string entryFilePath(const std::string& folder, std::string_view storedName);

// The record each save file name belongs to when several records' names give it: the first of
// them with data (`hasData`), or else the first. Records whose names name no file are left out.
std::map<std::string, int> fileOwners(const std::vector<std::string>& names,
                                      const std::function<bool(int)>& hasData);

}  // namespace kesh
