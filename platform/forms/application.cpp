/*
 * Carries exceptions from event handlers and commands to a modal error box. notify() and run()
 * catch them and call handleCurrentException(), which picks the wording. showError() then lets go
 * of the reserved descriptors for as long as the box shows.
 */
#include "platform/forms/application.h"

#include <QFile>
#include <filesystem>
#include <new>

#include "platform/files/descriptor_reserve.h"
#include "platform/forms/application_title.h"
#include "platform/forms/error_box.h"

namespace kesh {

namespace {

// An error box under X11 with shared-memory images was drawn with one; the rest is margin for
// Wayland's buffers and for whatever else takes one while the box shows.
constexpr int kReservedDescriptors = 8;

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      reserve_(std::make_unique<DescriptorReserve>(kReservedDescriptors)) {}

// Defined here, where DescriptorReserve is a complete type, as unique_ptr's deleter needs.
TApplication::~TApplication() = default;

TApplication* TApplication::instance() { return static_cast<TApplication*>(qApp); }

QString TApplication::exeName() const { return QFile::decodeName(exeFileName().c_str()); }

std::string TApplication::exeFileName() const {
    std::error_code failed;
    // The link gives the path's bytes as they are; the fallback below has been through a QString.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (!failed && exe.is_absolute()) return exe.string();
    return QFile::encodeName(applicationFilePath()).toStdString();
}

QString TApplication::title() const { return applicationTitle(exeName()); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleCurrentException();
    }
    // Reached only after an error: the event is reported as not handled.
    return false;
}

void TApplication::handleCurrentException() {
    try {
        // Rethrows the exception in flight to sort it by type, so this may be called only while
        // one is being handled: elsewhere `throw;` ends the program.
        throw;
    } catch (const std::bad_alloc&) {
        showError(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        std::optional<QString> worded;
        if (errorWording_) worded = errorWording_(error);
        showError(worded ? *worded : QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown exception"));
    }
}

void TApplication::showError(const QString& message) {
    QWidget* parent = activeModalWidget();
    if (!parent) parent = mainForm_;
    reserve_->release();
    showErrorBox(parent, title(), message);
    reserve_->take();
}

}  // namespace kesh
