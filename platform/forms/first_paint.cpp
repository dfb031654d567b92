#include "platform/forms/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

namespace kesh {

namespace {

// Watches the application's events until a window is painted; one for all the steps, so that
// they run in the order they were asked for (Qt calls the filters last installed first).
class FirstPaint : public QObject {
public:
    static constexpr const char* kName = "kesh-first-paint";
    static constexpr const char* kPainted = "kesh-first-painted";

    explicit FirstPaint(QApplication& application) : QObject(&application) {
        setObjectName(QString::fromLatin1(kName));
        application.installEventFilter(this);
    }

    void add(std::function<void()> then) { steps_.push_back(std::move(then)); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Runs once the paint, its flush and whatever else is queued are done.
            QTimer::singleShot(0, this, [this] {
                QCoreApplication::instance()->setProperty(kPainted, true);
                for (const std::function<void()>& step : std::exchange(steps_, {})) step();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::vector<std::function<void()>> steps_;
};

}  // namespace

void afterFirstPaint(QApplication& application, std::function<void()> then) {
    // Asked for later, the step runs as soon as the program has nothing else to do.
    if (application.property(FirstPaint::kPainted).toBool()) {
        QTimer::singleShot(0, &application, std::move(then));
        return;
    }
    QObject* found = application.findChild<QObject*>(QString::fromLatin1(FirstPaint::kName),
                                                     Qt::FindDirectChildrenOnly);
    auto* watch = found ? static_cast<FirstPaint*>(found) : new FirstPaint(application);
    watch->add(std::move(then));
}

}  // namespace kesh
