#include "platform/forms/form.h"

#include <QFont>
#include <QFontDatabase>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <cmath>

namespace kesh {

namespace {

constexpr double kDefaultPixelsPerInch = 96.0;

int scaled(int value, double factor) { return static_cast<int>(std::lround(value * factor)); }

QRect scaled(const QRect& rect, double factor) {
    return {scaled(rect.x(), factor), scaled(rect.y(), factor), scaled(rect.width(), factor),
            scaled(rect.height(), factor)};
}

void applyFontHeight(QWidget* widget, double factor) {
    const QVariant height = widget->property("fontPixelHeight");
    if (!height.isValid()) return;
    QFont font = widget->font();
    // Where the named face is missing, the system's sans serif stands in at the same height.
    // Asking the font database first spares the font system its slow search for a substitute.
    font.setStyleHint(QFont::SansSerif);
    if (!QFontDatabase::hasFamily(font.family()))
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPixelSize(std::max(1, scaled(height.toInt(), factor)));
    widget->setFont(font);
}

}  // namespace

TForm::TForm(QWidget* parent) : QMainWindow(parent) {}

void TForm::applyStoredLayout() {
    const QVariant designed = property("pixelsPerInch");
    const double designedPpi = designed.isValid() ? designed.toDouble() : kDefaultPixelsPerInch;
    const QScreen* screen = this->screen();
    scale_ = screen ? screen->logicalDotsPerInch() / designedPpi : 1.0;

    applyFontHeight(this, scale_);
    for (QWidget* widget : findChildren<QWidget*>()) applyFontHeight(widget, scale_);
    if (QWidget* client = centralWidget()) {
        for (QWidget* component : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            component->setGeometry(scaled(component->geometry(), scale_));
    }

    outerSize_ = QSize(scaled(width(), scale_), scaled(height(), scale_));
    resize(outerSize_);
    const QVariant left = property("left");
    const QVariant top = property("top");
    if (left.isValid() && top.isValid()) move(left.toInt(), top.toInt());
}

void TForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!outerSizeFitted_) {
        outerSizeFitted_ = true;
        // The frame is known only once the window system has put the window on the screen.
        QTimer::singleShot(0, this, &TForm::fitOuterSize);
    }
}

void TForm::fitOuterSize() {
    const QWindow* window = windowHandle();
    if (!window) return;
    const QMargins frame = window->frameMargins();
    resize(outerSize_.width() - frame.left() - frame.right(),
           outerSize_.height() - frame.top() - frame.bottom());
}

}  // namespace kesh
