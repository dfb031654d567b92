#include "ui/preload_after_first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/media/sound_library_preload.h"

namespace kesh {

namespace {

// Lives as long as the application, which waits for the loading thread when it ends.
class PreloadAfterFirstPaint : public QObject {
public:
    explicit PreloadAfterFirstPaint(QApplication& application) : QObject(&application) {
        application.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Runs once the paint, its flush and whatever else is queued are done.
            QTimer::singleShot(0, this,
                               [this] { preload_ = std::make_unique<SoundLibraryPreload>(); });
        }
        return false;
    }

private:
    std::unique_ptr<SoundLibraryPreload> preload_;
};

}  // namespace

void preloadSoundLibrariesAfterFirstPaint(QApplication& application) {
    new PreloadAfterFirstPaint(application);
}

}  // namespace kesh
