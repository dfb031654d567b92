#pragma once

#include <unistd.h>

#include <QApplication>
#include <cstdlib>

#include "platform/forms/first_paint.h"

namespace kesh::bench {

// For the start-up benchmarks only: at the moment the program itself takes for its window's first
// paint (afterFirstPaint, where it starts what the window does not need yet), writes one byte to
// the descriptor the benchmark passed and ends the program at once, so that neither the time nor
// the memory of anything after it is counted. Ask for it before the program asks for its own
// steps, so that it comes first.
inline void signalFirstPaint(QApplication& application) {
    afterFirstPaint(application, [] {
        if (const char* fd = std::getenv("KESH_BENCH_READY_FD")) {
            const char ready = 1;
            const ssize_t ignored = ::write(std::atoi(fd), &ready, 1);
            (void)ignored;
        }
        ::_exit(0);
    });
}

}  // namespace kesh::bench
