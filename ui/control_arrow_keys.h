#pragma once

#include <QObject>
#include <functional>

namespace kesh {

// Ctrl with an arrow key on a widget (the list), taken before the widget sees it: Qt's list
// would move its current line without selecting it. `pressed` gets the arrow key; key repeat
// included.
class ControlArrowKeys : public QObject {
public:
    ControlArrowKeys(QWidget& widget, std::function<void(int key)> pressed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> pressed_;
};

}  // namespace kesh
