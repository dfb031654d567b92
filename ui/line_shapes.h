#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <memory>
#include <optional>

#include "platform/sound/sound_shape.h"

namespace kesh {

class PackSession;
class TListBox;

// The pictures of the sounds above the list's tooltips. A line's picture is computed on a worker
// thread from what the pack will hold for its record: the entry where it lies in the open pack,
// or the content staged for it, read through a descriptor of its own on the file that was
// opened; it joins the tooltip when it is ready, and is kept until the list is refilled (the
// next pack opened) or the line's content changes (forgetLine). The work goes on only while the
// line's tooltip is shown: it stops when the tooltip hides, the pointer leaves or another line's
// tooltip shows, and goes on from where it stopped when the line's tooltip shows again. No picture
// costs more than kShapeBudget of a core; one drawn from part of its sound says so.
//
// The worker is never waited for: it may be stuck in a read of a disk that no longer answers,
// and the window closes and the program ends all the same.
class LineShapes : public QObject {
    Q_OBJECT
public:
    // `session` has the pack the list shows, and outlives this.
    LineShapes(TListBox& list, PackSession& session);
    // Tells the worker to stop at its next block, without waiting for it.
    ~LineShapes() override;

    // The picture of `line`'s sound when it is known; null otherwise, and its computing starts or
    // goes on.
    QPixmap picture(int line);

    // Whether a picture is being computed, for those who wait for it.
    bool computing() const;

    // Forgets the picture of `line`, whose content changed, and drops the work on it.
    void forgetLine(int line);

    struct Job;
    struct Worker;

private:
    void forget();
    void pause(int line);
    void finished(const std::weak_ptr<Job>& job, unsigned generation, int line,
                  std::optional<SoundShape> shape);

    TListBox& list_;
    PackSession& session_;
    std::shared_ptr<Worker> worker_;
    // Pictures and lines known to have none, for the list as it is.
    QHash<int, QPixmap> known_;
    // The work for lines whose pictures are not known yet, the most recent last.
    std::vector<std::shared_ptr<Job>> jobs_;
    unsigned generation_ = 0;
};

}  // namespace kesh
