#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/sound/sound_shape.h"

namespace kesh {

class AudioPack;
class TListBox;

// The pictures of the sounds above the list's tooltips. A line's picture is computed on a
// thread of its own from the entry where it lies in the open pack, read through a descriptor of
// its own, and joins the tooltip when it is ready; it is kept until the list is refilled (the
// next pack opened). Asking for another line, or refilling the list, drops the work under way,
// and the result of older work is never shown.
class LineShapes : public QObject {
    Q_OBJECT
public:
    // `pack` is the one the list shows, and outlives this.
    LineShapes(TListBox& list, AudioPack& pack);
    // Stops the work under way at its next block, and waits for that.
    ~LineShapes() override;

    // The picture of `line`'s sound when it is known; null otherwise, and its computing starts.
    QPixmap picture(int line);

    // Whether a picture is being computed, for those who wait for it.
    bool computing() const { return running_.load() > 0; }

private:
    void forget();
    void start(int line);
    void finished(unsigned generation, int line, std::optional<SoundShape> shape);

    TListBox& list_;
    AudioPack& pack_;
    QThreadPool worker_;
    // Pictures and lines known to have none, for the list as it is.
    QHash<int, QPixmap> known_;
    unsigned generation_ = 0;
    int pendingLine_ = -1;
    std::shared_ptr<std::atomic<bool>> pendingCancelled_;
    std::atomic<int> running_{0};
};

}  // namespace kesh
