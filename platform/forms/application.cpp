#include "platform/forms/application.h"

#include <QFile>
#include <filesystem>
#include <new>

#include "platform/forms/application_title.h"
#include "platform/forms/error_box.h"

namespace kesh {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TApplication* TApplication::instance() { return static_cast<TApplication*>(qApp); }

QString TApplication::exeName() const { return QFile::decodeName(exeFileName().c_str()); }

std::string TApplication::exeFileName() const {
    std::error_code failed;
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
    return false;
}

void TApplication::handleCurrentException() {
    try {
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
    showErrorBox(parent, title(), message);
}

}  // namespace kesh
