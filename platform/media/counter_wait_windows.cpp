/*
 * Sleeps on the counter's own word through WaitOnAddress, which returns at once if the word
 * already differs from `seen`.
 */
#include <windows.h>

#include "platform/media/counter_wait.h"

namespace kesh {

void waitWhile(std::atomic<unsigned>& counter, unsigned seen,
               std::optional<std::chrono::milliseconds> limit) {
    ::WaitOnAddress(&counter, &seen, sizeof seen,
                    limit ? static_cast<DWORD>(limit->count()) : INFINITE);
}

void wakeWaiter(std::atomic<unsigned>& counter) { ::WakeByAddressSingle(&counter); }

}  // namespace kesh
