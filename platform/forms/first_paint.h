#pragma once

#include <functional>

class QApplication;

namespace kesh {

// Runs `then` once the first window of the application has been painted, its paint flushed to
// the screen and whatever was queued with it handled: the moment the user first sees the
// program, after which what the window does not need yet may start. Steps asked for before that
// run then, in the order they were asked for.
void afterFirstPaint(QApplication& application, std::function<void()> then);

}  // namespace kesh
