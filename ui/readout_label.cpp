/*
 * Paints a text over two ready-made pictures of a sound's shape, which differ only in the colour
 * of their samples, joined at the playhead's column. A new shape, a resize and a palette change
 * rebuild the pictures, while a moving playhead only shifts the join, so following playback costs
 * a repaint and no new drawing of the shape. A press or drag leaves as a fraction of the width in
 * a signal; nothing here moves the playhead in reply.
 */
#include "ui/readout_label.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/sound_shape_picture.h"

namespace kesh {

namespace {

// How long a moment's text stays.
constexpr int kMomentMs = 1200;

// Blends in whole numbers and drops alpha: at 35 percent, 255 and 0 give (255 * 65 + 0 * 35) / 100
// = 165.
QColor mixed(const QColor& a, const QColor& b, int bPercent) {
    const auto mix = [bPercent](int x, int y) {
        return (x * (100 - bPercent) + y * bPercent) / 100;
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

}  // namespace

ReadoutLabel::ReadoutLabel(QWidget* parent) : QLabel(parent) {
    momentTimer_.setSingleShot(true);
    momentTimer_.setInterval(kMomentMs);
    connect(&momentTimer_, &QTimer::timeout, this, [this] {
        moment_.clear();
        update();
    });
}

// Rounded to whole device pixels: a width of 201 at a ratio of 1.5 gives 302 columns.
int ReadoutLabel::shapeColumns() const {
    return static_cast<int>(std::lround(width() * devicePixelRatioF()));
}

void ReadoutLabel::setShape(std::optional<SoundShape> shape) {
    shape_ = std::move(shape);
    drawShape();
    update();
}

void ReadoutLabel::drawShape() {
    unplayed_ = {};
    played_ = {};
    if (!shape_) return;
    // Faint behind the text, which stays readable over it: the samples half way to the text's
    // colour, the played part in the selection's colour.
    const QPalette& colors = palette();
    const QColor window = colors.color(QPalette::Window);
    const QColor text = colors.color(QPalette::WindowText);
    const QColor highlight = colors.color(QPalette::Highlight);
    const QSize device(shapeColumns(),
                       static_cast<int>(std::lround(height() * devicePixelRatioF())));
    const QColor zero = mixed(window, text, 20);
    unplayed_ = soundShapeImage(*shape_, device, Qt::transparent, mixed(window, text, 35), zero);
    played_ = soundShapeImage(*shape_, device, Qt::transparent, mixed(window, highlight, 55), zero);
    unplayed_.setDevicePixelRatio(devicePixelRatioF());
    played_.setDevicePixelRatio(devicePixelRatioF());
}

// From 0 to shapeColumns() inclusive, or -1 for no playhead, which setPlayhead can thus tell from
// one at column 0.
int ReadoutLabel::playheadColumn() const {
    if (!playhead_) return -1;
    return static_cast<int>(std::lround(std::clamp(*playhead_, 0.0, 1.0) * shapeColumns()));
}

void ReadoutLabel::setPlayhead(std::optional<double> fraction) {
    const int before = playheadColumn();
    playhead_ = fraction;
    // Drawn again only where the line moved by a pixel at least.
    if (playheadColumn() != before) update();
}

void ReadoutLabel::showForAMoment(const QString& text) {
    moment_ = text;
    // Starting a running timer begins its interval again, so a text that replaces another gets the
    // full time.
    momentTimer_.start();
    update();
}

void ReadoutLabel::paintEvent(QPaintEvent* event) {
    {
        // This painter has to be gone before QLabel::paintEvent opens its own on the same widget,
        // hence the inner block.
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const int split = std::max(playheadColumn(), 0);
        if (!played_.isNull())
            painter.drawImage(QRectF(0, 0, split / ratio, height()), played_,
                              QRectF(0, 0, split, played_.height()));
        if (!unplayed_.isNull())
            painter.drawImage(
                QRectF(split / ratio, 0, (unplayed_.width() - split) / ratio, height()), unplayed_,
                QRectF(split, 0, unplayed_.width() - split, unplayed_.height()));
        if (playhead_) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 0));
            // At the end of the sound the split lies one column past the last: 400 at a ratio of 2
            // is x = 200 in a label 200 wide, so the line is held at 199.5.
            const qreal x = std::min<qreal>(split / ratio, width() - 1 / ratio);
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        }
        if (!moment_.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(contentsRect(), static_cast<int>(alignment()), moment_);
            return;
        }
    }
    QLabel::paintEvent(event);
}

void ReadoutLabel::choosePointAt(int x) {
    if (width() <= 0) return;
    // A drag can leave the label while the button is held, so x may be negative or beyond the
    // width.
    emit pointChosen(std::clamp(static_cast<double>(x) / width(), 0.0, 1.0));
}

void ReadoutLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    choosePointAt(event->position().toPoint().x());
}

void ReadoutLabel::mouseMoveEvent(QMouseEvent* event) {
    // A move event's button() is always NoButton; the held ones are in buttons().
    if (!(event->buttons() & Qt::LeftButton)) return QLabel::mouseMoveEvent(event);
    choosePointAt(event->position().toPoint().x());
}

void ReadoutLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    drawShape();
}

void ReadoutLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) drawShape();
}

}  // namespace kesh
