/*
 * Adds a closing period by the last byte, taken as unsigned so that UTF-8 bytes count as above
 * '.'.
 */
#include "platform/files/error_text.h"

namespace kesh {

std::string withClosingPeriod(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

}  // namespace kesh
