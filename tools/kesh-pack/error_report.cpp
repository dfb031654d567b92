#include <cstdio>

#include "commands.h"
#include "error_text.h"

namespace kesh_pack {

void reportError(const std::string& subject, const std::string& message) {
    std::fprintf(stderr, "kesh-pack: %s: %s\n", subject.c_str(),
                 withClosingPeriod(message).c_str());
}

}  // namespace kesh_pack
