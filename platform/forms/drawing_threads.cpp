#include "platform/forms/drawing_threads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

namespace kesh {

void startDrawingThreads() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    const int count = pool.maxThreadCount();
    // Each task holds its thread until all have one of their own. The semaphores outlive this
    // call: a task may still be leaving its acquire() when it returns.
    struct Start {
        QSemaphore started, allStarted;
    };
    const auto start = std::make_shared<Start>();
    for (int i = 0; i < count; ++i)
        pool.start([start] {
            start->started.release();
            start->allStarted.acquire();
        });
    start->started.acquire(count);
    start->allStarted.release(count);
}

}  // namespace kesh
