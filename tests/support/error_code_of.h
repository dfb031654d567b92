#pragma once

#include <functional>

#include "platform/files/runtime_errors.h"

// The file-error code a failing step throws; -1 when it did not throw.
inline int codeOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const kesh::EInOutError& error) {
        return error.code();
    }
    return -1;
}
