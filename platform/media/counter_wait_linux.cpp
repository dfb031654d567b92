/*
 * Sleeps on the counter's own word and wakes one sleeper there, both through Linux's futex call.
 */
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "platform/media/counter_wait.h"

namespace kesh {

void waitWhile(std::atomic<unsigned>& counter, unsigned seen,
               std::optional<std::chrono::milliseconds> limit) {
    timespec time{};
    if (limit) {
        time.tv_sec = static_cast<std::time_t>(limit->count() / 1000);
        // The remainder keeps the nanoseconds below one second, as the kernel demands: 1500 ms
        // gives 1 s and 500,000,000 ns.
        time.tv_nsec = static_cast<long>(limit->count() % 1000 * 1'000'000);
    }
    ::syscall(SYS_futex, &counter, FUTEX_WAIT_PRIVATE, seen, limit ? &time : nullptr, nullptr, 0);
}

void wakeWaiter(std::atomic<unsigned>& counter) {
    ::syscall(SYS_futex, &counter, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace kesh
