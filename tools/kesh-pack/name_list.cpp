#include "tools/kesh-pack/name_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "pack/pack_format.h"
#include "platform/files/checked_file.h"
#include "platform/files/runtime_errors.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {
namespace {

// 123 names of 259 characters, each of up to three bytes in UTF-8, with their line ends: no
// list of names is longer, so no more is ever read.
constexpr std::size_t kLongestList =
    pack_format::kRecordCount * (pack_format::kLongestWrittenName * 3 + 2);

std::optional<std::string> readList(const std::string& path) {
    std::string text;
    if (path == "-") {
        text.resize(kLongestList + 1);
        text.resize(std::fread(text.data(), 1, text.size(), stdin));
        if (std::ferror(stdin)) {
            reportError("standard input", "I/O error reading the list");
            return std::nullopt;
        }
    } else {
        // Read as a pack is: a FIFO or device is refused, never waited on.
        try {
            CheckedFile file;
            file.assign(path);
            file.openForReading();
            text.resize(std::min<std::uint64_t>(file.size(), kLongestList + 1));
            file.readExact(text.data(), text.size());
        } catch (const std::exception& error) {
            reportError(path, error.what());
            return std::nullopt;
        }
    }
    if (text.size() > kLongestList) {
        reportError(path, "the list is longer than 123 names can be");
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::vector<std::string>> readNameList(const std::string& path) {
    std::optional<std::string> text = readList(path);
    if (!text) return std::nullopt;
    // A list saved by a Windows editor may start with a byte order mark, which no name holds.
    if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
    std::vector<std::string> names;
    for (std::size_t start = 0; start < text->size();) {
        auto end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string name = text->substr(start, end - start);
        // A list saved on Windows ends its lines in CR LF.
        if (!name.empty() && name.back() == '\r') name.pop_back();
        names.push_back(std::move(name));
        start = end + 1;
    }
    if (names.size() > static_cast<std::size_t>(pack_format::kRecordCount)) {
        reportError(path,
                    "the list has " + std::to_string(names.size()) + " names; a pack holds 123");
        return std::nullopt;
    }
    return names;
}

}  // namespace kesh::pack_tool
