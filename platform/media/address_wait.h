#pragma once

#include <atomic>
#include <chrono>

namespace kesh {

// Waiting on an atomic counter with a time limit, which std::atomic's own wait lacks, and waking
// its waiter without a lock (the output's thread may take none). The system's own way, in a
// backend file.
static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned) &&
              std::atomic<unsigned>::is_always_lock_free);

// Returns when `counter` no longer holds `seen`, when woken, or after `limit` (none: no limit).
void waitWhileEqual(std::atomic<unsigned>& counter, unsigned seen,
                    const std::chrono::nanoseconds* limit);
void wakeOneWaiter(std::atomic<unsigned>& counter);

}  // namespace kesh
