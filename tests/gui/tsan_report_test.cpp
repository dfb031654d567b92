// Under ThreadSanitizer with tsan.supp in force: a race in code of the program's own, run from a
// test function on the main thread as all of the program's code is in the tests, is still
// reported. A suppression that names any frame every test function runs under (QtTest's own
// qRun, qExec, the test's main) hides every such report. Each row makes one race and must be
// halted by its report; reaching the row's end means the race went unseen.
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

int sharedWord = 0;

// The other thread writes first and says so through a relaxed flag, which orders nothing:
// the main thread's write after it has no happens-before with the other's.
void writeFromTwoThreads(int* word) {
    static std::atomic<bool> written;
    written.store(false, std::memory_order_relaxed);
    std::thread other([word] {
        *word = 1;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) std::this_thread::yield();
    *word = 2;
    other.join();
}

}  // namespace

class TsanReportTest : public QObject {
    Q_OBJECT
private slots:
    void raceOnAGlobalIsReported() {
        writeFromTwoThreads(&sharedWord);
        QFAIL("the race on a global word was not reported");
    }
    void raceOnAHeapBlockIsReported() {
        const auto block = std::make_unique<int>(0);
        writeFromTwoThreads(block.get());
        QFAIL("the race on a heap block was not reported");
    }
};

QTEST_GUILESS_MAIN(TsanReportTest)
#include "tsan_report_test.moc"
