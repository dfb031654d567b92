#include <cstdio>

#include "platform/files/error_text.h"
#include "platform/files/terminal_text.h"
#include "tools/kesh-pack/commands.h"

namespace kesh::pack_tool {

void reportError(const std::string& subject, const std::string& message) {
    // Subjects and messages hold entry names and paths: shown escaped.
    std::fprintf(stderr, "kesh-pack: %s: %s\n", kesh::terminalText(subject).c_str(),
                 kesh::terminalText(kesh::withClosingPeriod(message)).c_str());
}

}  // namespace kesh::pack_tool
