#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace kesh {

// std::atomic's own wait has no time limit: the feeder waits on the counter's word itself, with
// the system's wait on an address (a futex on Linux, WaitOnAddress on Windows).
static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned) &&
              std::atomic<unsigned>::is_always_lock_free);

// Waits while `counter` holds `seen`, for at most `limit` when one is given; may return early.
void waitWhile(std::atomic<unsigned>& counter, unsigned seen,
               std::optional<std::chrono::milliseconds> limit);

// Wakes the one thread waiting on `counter`.
void wakeWaiter(std::atomic<unsigned>& counter);

}  // namespace kesh
