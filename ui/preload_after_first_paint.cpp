#include "ui/preload_after_first_paint.h"

#include <QApplication>

#include "platform/forms/first_paint.h"
#include "platform/media/sound_library_preload.h"

namespace kesh {

namespace {

// Lives as long as the application, which waits for the loading thread when it ends.
class PreloadHolder : public QObject {
public:
    explicit PreloadHolder(QObject* application) : QObject(application) {}

private:
    SoundLibraryPreload preload_;
};

}  // namespace

void preloadSoundLibrariesAfterFirstPaint(QApplication& application) {
    afterFirstPaint(application, [&application] { new PreloadHolder(&application); });
}

}  // namespace kesh
