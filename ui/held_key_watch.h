#pragma once

#include <QObject>

namespace kesh {

// Whether a key is held down on a widget: from its press to its own release. The releases a
// desktop sends between a held key's repeats are marked as repeats and do not count. Losing the
// keyboard focus lets go of the key too, as its release then goes elsewhere.
class HeldKeyWatch : public QObject {
    Q_OBJECT
public:
    explicit HeldKeyWatch(QWidget& widget);

    bool held() const { return key_ != 0; }

signals:
    // The key held came up.
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void letGo();

    int key_ = 0;  // the key held down, 0 for none
};

}  // namespace kesh
