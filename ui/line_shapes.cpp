#include "ui/line_shapes.h"

#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "pack/pack_session.h"
#include "platform/files/checked_file.h"
#include "platform/forms/list_box.h"
#include "ui/sound_shape_picture.h"

namespace kesh {

namespace {

// Lines whose work stopped part way keep it for when the pointer comes back, a few at a time:
// each holds a descriptor and a decoder.
constexpr std::size_t kKeptJobs = 8;

}  // namespace

// One line's picture in the making. Only the worker touches the decoding.
struct LineShapes::Job {
    int line = -1;
    unsigned generation = 0;
    CheckedFile pack;
    EntryExtent entry;
    int columns = 0;
    std::atomic<bool> stop{false};
    std::unique_ptr<ShapeDecoding> decoding;

    // On the worker: true once the picture is known (`shape`, or none), false when stopped.
    bool run(std::optional<SoundShape>& shape) {
        try {
            if (!decoding)
                decoding = std::make_unique<ShapeDecoding>(
                    entry.length,
                    [this](std::uint64_t offset, void* to, std::size_t count) {
                        return pack.readAt(entry.offset + offset, to, count);
                    },
                    columns);
            if (!decoding->isSound()) return true;
            if (decoding->advance(stop) == ShapeDecoding::Progress::Stopped) return false;
            shape = decoding->shape();
        } catch (const std::exception&) {
            // A picture that cannot be had is left out; the tooltip's text stands alone.
            shape.reset();
        }
        return true;
    }
};

// The thread that computes the pictures, one job at a time, and what it shares with the window.
// It is detached: it ends once told to quit and done with its block, or with the process.
struct LineShapes::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Job> wanted;
    std::shared_ptr<Job> running;
    // Null once the window's side is gone.
    LineShapes* owner = nullptr;
    bool quit = false;

    static void work(const std::shared_ptr<Worker>& worker) {
        std::unique_lock<std::mutex> lock(worker->mutex);
        for (;;) {
            worker->wake.wait(lock, [&] { return worker->quit || worker->wanted; });
            if (worker->quit) return;
            const std::shared_ptr<Job> job = std::move(worker->wanted);
            worker->wanted.reset();
            worker->running = job;
            lock.unlock();
            std::optional<SoundShape> shape;
            const bool known = job->run(shape);
            lock.lock();
            worker->running.reset();
            // Posted while the window's side is there; Qt drops it should that side go first.
            if (known && worker->owner)
                QMetaObject::invokeMethod(
                    worker->owner,
                    [owner = worker->owner, done = std::weak_ptr<Job>(job),
                     generation = job->generation, line = job->line,
                     shape = std::move(shape)]() mutable {
                        owner->finished(done, generation, line, std::move(shape));
                    },
                    Qt::QueuedConnection);
        }
    }
};

LineShapes::LineShapes(TListBox& list, PackSession& session)
    : QObject(&list), list_(list), session_(session), worker_(std::make_shared<Worker>()) {
    worker_->owner = this;
    std::thread(&Worker::work, worker_).detach();
    connect(list_.model(), &QAbstractItemModel::modelAboutToBeReset, this, &LineShapes::forget);
    connect(&list_, &TListBox::lineTipGone, this, &LineShapes::pause);
    list_.setLinePicture([this](int line) { return picture(line); });
}

LineShapes::~LineShapes() {
    for (const std::shared_ptr<Job>& job : jobs_) job->stop = true;
    const std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->owner = nullptr;
    worker_->quit = true;
    worker_->wanted.reset();
    worker_->wake.notify_all();
}

bool LineShapes::computing() const {
    const std::lock_guard<std::mutex> lock(worker_->mutex);
    return worker_->wanted || worker_->running;
}

QPixmap LineShapes::picture(int line) {
    const auto found = known_.constFind(line);
    if (found != known_.constEnd()) return *found;
    auto job = std::find_if(jobs_.begin(), jobs_.end(), [line](const std::shared_ptr<Job>& each) {
        return each->line == line;
    });
    std::shared_ptr<Job> wanted;
    if (job != jobs_.end()) {
        wanted = *job;
        jobs_.erase(job);
    } else {
        AudioPack& pack = session_.pack();
        if (line < 0 || !pack.isOpen() || !session_.entryWithData(line)) {
            known_.insert(line, QPixmap());
            return {};
        }
        wanted = std::make_shared<Job>();
        wanted->line = line;
        wanted->generation = generation_;
        wanted->columns =
            static_cast<int>(std::lround(kSoundPictureSize.width() * list_.devicePixelRatioF()));
        try {
            if (const PackChanges::Content& staged = session_.changes().staged(line)) {
                wanted->entry = {0, staged->size};
                wanted->pack = staged->file.duplicate();
            } else {
                wanted->entry = kesh::checkedEntryExtent(pack, line);
                // The file that was opened, read through a descriptor of its own, whatever has
                // become of its name since: the one the tooltip's text describes.
                wanted->pack = pack.contents().duplicate();
            }
        } catch (const std::exception&) {
            // An entry that cannot be had has no picture; its tooltip says why.
            known_.insert(line, QPixmap());
            return {};
        }
    }
    jobs_.push_back(wanted);
    if (jobs_.size() > kKeptJobs) {
        jobs_.front()->stop = true;
        jobs_.erase(jobs_.begin());
    }
    wanted->stop = false;
    const std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->wanted = wanted;
    worker_->wake.notify_all();
    return {};
}

void LineShapes::pause(int line) {
    for (const std::shared_ptr<Job>& job : jobs_) {
        if (job->line != line) continue;
        job->stop = true;
        const std::lock_guard<std::mutex> lock(worker_->mutex);
        if (worker_->wanted == job) worker_->wanted.reset();
    }
}

void LineShapes::forget() {
    ++generation_;
    known_.clear();
    for (const std::shared_ptr<Job>& job : jobs_) job->stop = true;
    jobs_.clear();
    const std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->wanted.reset();
}

void LineShapes::forgetLine(int line) {
    known_.remove(line);
    for (const std::shared_ptr<Job>& job : jobs_) {
        if (job->line != line) continue;
        job->stop = true;
        const std::lock_guard<std::mutex> lock(worker_->mutex);
        if (worker_->wanted == job) worker_->wanted.reset();
    }
    jobs_.erase(
        std::remove_if(jobs_.begin(), jobs_.end(),
                       [line](const std::shared_ptr<Job>& job) { return job->line == line; }),
        jobs_.end());
}

void LineShapes::finished(const std::weak_ptr<Job>& job, unsigned generation, int line,
                          std::optional<SoundShape> shape) {
    // Work for a pack that is no longer open, or on content the line no longer holds, is
    // dropped; a line's picture that comes once the pointer has left the line is kept for it,
    // and shown only in its own tooltip.
    const std::shared_ptr<Job> done = job.lock();
    if (!done || std::find(jobs_.begin(), jobs_.end(), done) == jobs_.end()) return;
    if (generation != generation_ || known_.contains(line)) return;
    jobs_.erase(
        std::remove_if(jobs_.begin(), jobs_.end(),
                       [line](const std::shared_ptr<Job>& job) { return job->line == line; }),
        jobs_.end());
    const QPixmap picture =
        shape ? soundShapePicture(*shape, list_.devicePixelRatioF(), QToolTip::palette())
              : QPixmap();
    known_.insert(line, picture);
    list_.showLinePicture(line, picture);
}

}  // namespace kesh
