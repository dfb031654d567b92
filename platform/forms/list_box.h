#pragma once

#include <QListWidget>
#include <QPixmap>
#include <functional>
#include <optional>

namespace kesh {

// A single-selection list of text lines in the order they were added, one line per row at the
// font's height.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    // Its context menu is the caller's: it is asked for by customContextMenuRequested.
    explicit TListBox(QWidget* parent = nullptr);

    // The selected line's position, or none when no line is selected.
    std::optional<int> itemIndex() const;

    // Gives a line's tooltip, asked for the first time the pointer rests on the line; the text
    // is kept with the line until the line is removed. An empty text is not kept.
    void setLineHint(std::function<QString(int line)> hint) { lineHint_ = std::move(hint); }

    // Gives the picture shown above a line's tooltip text, asked for each time the tooltip
    // shows; null when there is none, or none yet: showLinePicture() shows one that comes later.
    void setLinePicture(std::function<QPixmap(int line)> picture) {
        linePicture_ = std::move(picture);
    }
    // Shows `picture` in the tooltip when the tooltip on the screen is `line`'s.
    void showLinePicture(int line, const QPixmap& picture);
    // Forgets the tooltip text kept with `line`, whose content changed: the next tooltip asks
    // for it again.
    void forgetLineHint(int line);

    // The line at `at`, a point in `widget`'s coordinates; none where no line is.
    std::optional<int> lineAt(const QWidget& widget, QPoint at) const;

signals:
    // A line was double-clicked with the left button, or Enter was pressed on the list.
    void lineChosen();
    // The pointer was pressed on `line` and moved beyond the platform's drag distance. Whoever
    // takes the line out starts a drag of their own.
    void lineDragged(int line);
    // Ctrl+C (the platform's Copy key) was pressed on the list.
    void copyPressed();
    // The list's context menu is asked for at `at` (in the viewport's coordinates), as
    // customContextMenuRequested tells, also from the keyboard: the Menu key or Shift+F10, at the
    // current line.
    // The line whose tooltip was shown is looked at no more: its tooltip was hidden (as Qt hides
    // it once the pointer leaves the list), or another line's shows.
    void lineTipGone(int line);

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void tipGone();

    std::function<QString(int)> lineHint_;
    std::function<QPixmap(int)> linePicture_;
    // The line whose tooltip was shown last.
    int tipLine_ = -1;
    Qt::MouseButton doubleClickButton_ = Qt::NoButton;
};

}  // namespace kesh
