/*
 * Puts a thread to sleep on the counter's own word with Linux's futex call and wakes one such
 * sleeper.
 */
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "platform/media/address_wait.h"

namespace kesh {

void waitWhileEqual(std::atomic<unsigned>& counter, unsigned seen,
                    const std::chrono::nanoseconds* limit) {
    timespec relative{};
    if (limit) {
        // A futex timeout takes whole seconds and the rest apart: 1,500,000,000 ns becomes 1 s and
        // 500,000,000 ns.
        relative.tv_sec = static_cast<time_t>(limit->count() / 1'000'000'000);
        relative.tv_nsec = static_cast<long>(limit->count() % 1'000'000'000);
    }
    ::syscall(SYS_futex, &counter, FUTEX_WAIT_PRIVATE, seen, limit ? &relative : nullptr, nullptr,
              0);
}

void wakeOneWaiter(std::atomic<unsigned>& counter) {
    ::syscall(SYS_futex, &counter, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace kesh
