#include "ui/line_shapes.h"

#include <QToolTip>
#include <cmath>
#include <string>

#include "pack/audio_pack.h"
#include "pack/entry_copy.h"
#include "platform/files/checked_file.h"
#include "platform/forms/list_box.h"
#include "ui/sound_shape_picture.h"

namespace kesh {

namespace {

// Where a line's sound lies, taken from the open pack on the window's thread.
struct ShapeSource {
    std::string packPath;
    FileIdentity pack;
    EntryExtent entry;
};

std::optional<ShapeSource> shapeSourceOf(AudioPack& pack, int line) {
    if (line < 0 || !pack.isOpen() || pack.record(line).length == 0) return std::nullopt;
    try {
        return ShapeSource{pack.path(), pack.identity(), kesh::checkedEntryExtent(pack, line)};
    } catch (const std::exception&) {
        // An entry that cannot be had has no picture; its tooltip says why.
        return std::nullopt;
    }
}

// On the worker: the pack opened anew, so that no position is shared with the window, and only
// while it is still the same file.
std::optional<SoundShape> computeShape(const ShapeSource& source, int columns,
                                       const std::atomic<bool>& cancelled) {
    try {
        CheckedFile pack;
        pack.assign(source.packPath);
        pack.openForReading();
        if (!(pack.identity() == source.pack)) return std::nullopt;
        return soundShape(
            source.entry.length,
            [&](std::uint64_t offset, void* to, std::size_t count) {
                return pack.readAt(source.entry.offset + offset, to, count);
            },
            columns, cancelled);
    } catch (const std::exception&) {
        // A picture that cannot be had is left out; the tooltip's text stands alone.
        return std::nullopt;
    }
}

}  // namespace

LineShapes::LineShapes(TListBox& list, AudioPack& pack) : QObject(&list), list_(list), pack_(pack) {
    worker_.setMaxThreadCount(1);
    connect(list_.model(), &QAbstractItemModel::modelAboutToBeReset, this, &LineShapes::forget);
    list_.setLinePicture([this](int line) { return picture(line); });
}

LineShapes::~LineShapes() {
    if (pendingCancelled_) pendingCancelled_->store(true);
    worker_.clear();
    worker_.waitForDone();
}

QPixmap LineShapes::picture(int line) {
    const auto found = known_.constFind(line);
    if (found != known_.constEnd()) return *found;
    if (line != pendingLine_) start(line);
    return {};
}

void LineShapes::forget() {
    ++generation_;
    known_.clear();
    if (pendingCancelled_) pendingCancelled_->store(true);
    pendingLine_ = -1;
}

void LineShapes::start(int line) {
    // The line the pointer left matters no more.
    if (pendingCancelled_) pendingCancelled_->store(true);
    pendingLine_ = -1;
    const std::optional<ShapeSource> source = shapeSourceOf(pack_, line);
    if (!source) {
        known_.insert(line, QPixmap());
        return;
    }
    pendingLine_ = line;
    pendingCancelled_ = std::make_shared<std::atomic<bool>>(false);
    const int columns =
        static_cast<int>(std::lround(kSoundPictureSize.width() * list_.devicePixelRatioF()));
    ++running_;
    worker_.start([this, source = *source, columns, cancelled = pendingCancelled_,
                   generation = generation_, line] {
        std::optional<SoundShape> shape = computeShape(source, columns, *cancelled);
        if (!cancelled->load())
            QMetaObject::invokeMethod(
                this,
                [this, generation, line, shape = std::move(shape)]() mutable {
                    finished(generation, line, std::move(shape));
                },
                Qt::QueuedConnection);
        --running_;
    });
}

void LineShapes::finished(unsigned generation, int line, std::optional<SoundShape> shape) {
    // Work for a pack that is no longer open, or for a line left meanwhile, is dropped.
    if (generation != generation_ || line != pendingLine_) return;
    pendingLine_ = -1;
    const QPixmap picture =
        shape ? soundShapePicture(*shape, list_.devicePixelRatioF(), QToolTip::palette())
              : QPixmap();
    known_.insert(line, picture);
    list_.showLinePicture(line, picture);
}

}  // namespace kesh
