// The ring between the file's decoder and the output: every frame of a stereo (and of a mono,
// and of a six-channel) sound comes out as it went in, with its channels in place, where the
// writer's and the reader's steps straddle the ring's end in every way: a read or a write cut
// in two by the wrap, and steps that never fit the capacity.
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/media/sample_ring.h"

using namespace kesh;

namespace {

// Sample `channel` of frame `frame`: no two alike, so a frame or channel out of place shows.
float sampleAt(std::int64_t frame, int channel) {
    return static_cast<float>(frame) + static_cast<float>(channel + 1) / 16.0f;
}

}  // namespace

class SampleRingTest : public QObject {
    Q_OBJECT
private slots:
    void framesComeOutAsTheyWentIn_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("writeStep");
        QTest::addColumn<int>("readStep");
        QTest::newRow("stereo, reads cut by the wrap") << 2 << 12288 << 2048 << 1000;
        QTest::newRow("stereo, writes cut by the wrap") << 2 << 12288 << 1500 << 256;
        QTest::newRow("stereo, both cut") << 2 << 1000 << 333 << 77;
        QTest::newRow("stereo, reads larger than the writes") << 2 << 1000 << 64 << 450;
        QTest::newRow("mono, both cut") << 1 << 1000 << 333 << 77;
        QTest::newRow("six channels, both cut") << 6 << 1000 << 333 << 77;
    }
    void framesComeOutAsTheyWentIn() {
        QFETCH(int, channels);
        QFETCH(int, capacity);
        QFETCH(int, writeStep);
        QFETCH(int, readStep);
        SampleRing ring(channels, capacity);
        // Many times round the ring, the writer keeping it as full as it can.
        const std::int64_t total = std::int64_t{capacity} * 7 + 123;
        std::int64_t written = 0;
        std::int64_t read = 0;
        std::vector<float> out(static_cast<std::size_t>(readStep * channels));
        while (read < total) {
            while (written < total && ring.freeFrames() > 0) {
                std::int64_t frames = std::min<std::int64_t>(writeStep, total - written);
                float* to = ring.writeSpace(frames);
                QVERIFY(frames > 0);
                for (std::int64_t i = 0; i < frames; ++i)
                    for (int c = 0; c < channels; ++c)
                        to[i * channels + c] = sampleAt(written + i, c);
                ring.commitWrite(frames);
                written += frames;
            }
            const std::int64_t got = ring.read(out.data(), readStep);
            QVERIFY(got > 0);
            QCOMPARE(got, std::min<std::int64_t>(readStep, written - read));
            for (std::int64_t i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    if (out[static_cast<std::size_t>(i * channels + c)] != sampleAt(read + i, c))
                        QFAIL(qPrintable(QStringLiteral("frame %1, channel %2: %3, not %4")
                                             .arg(read + i)
                                             .arg(c)
                                             .arg(out[static_cast<std::size_t>(i * channels + c)])
                                             .arg(sampleAt(read + i, c))));
            read += got;
        }
        QCOMPARE(ring.freeFrames(), std::int64_t{capacity});
    }
};

QTEST_APPLESS_MAIN(SampleRingTest)
#include "sample_ring_test.moc"
