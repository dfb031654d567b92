#pragma once

#include <string>
#include <string_view>

namespace kesh {

// `text` (UTF-8) as it may be shown on a terminal: every control character, C0 (below 0x20),
// DEL and C1 (U+0080 to U+009F, which decoded names can hold), is written as \xNN with its code,
// and so is every byte that is no UTF-8 (a path or argument can hold any), so that a name can
// neither drive the terminal nor start a line of its own. Everything else, backslashes
// included, is shown as it is.
std::string terminalText(std::string_view text);

// `text` followed by spaces up to `width` characters (not bytes: "·" is one), for a column of a
// table.
std::string paddedToWidth(std::string text, std::size_t width);

}  // namespace kesh
