// The window at one screen scale; CTest runs it at several (see the CMake file), each telling
// what to expect through the environment.
#include <QAccessible>
#include <QTest>
#include <cstdlib>

#include "tests/gui/support/gui_test_main.h"
#include "tests/gui/support/kesh_window.h"
#include "ui/program_identity.h"

using namespace kesh;

namespace {

double expected(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atof(value) : 1.0;
}

int scaled(int value, double factor) { return static_cast<int>(std::lround(value * factor)); }

QRect scaled(const QRect& rect, double factor) {
    return {scaled(rect.x(), factor), scaled(rect.y(), factor), scaled(rect.width(), factor),
            scaled(rect.height(), factor)};
}

}  // namespace

class HiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void componentsScaleInProportionAndDrawSharp() {
        const double pixelRatio = expected("KESH_EXPECT_PIXEL_RATIO");
        const double formScale = expected("KESH_EXPECT_FORM_SCALE");
        KeshWindow window;
        TForm1& form = window.form;
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.devicePixelRatioF(), pixelRatio);
        QCOMPARE(form.scaleFactor(), formScale);

        const std::vector<std::pair<QWidget*, QRect>> designed = {
            {form.Label1, {104, 13, 198, 13}},         {form.ListBox1, {26, 33, 391, 104}},
            {form.Button1, {179, 142, 60, 20}},        {form.MediaPlayer1, {172, 181, 85, 24}},
            {form.PositionLabel, {265, 186, 150, 13}},
        };
        for (const auto& [widget, rect] : designed) {
            QCOMPARE(widget->geometry(), scaled(rect, formScale));
            // Drawn at the screen's own resolution, not stretched from a smaller picture.
            const QPixmap picture = widget->grab();
            QCOMPARE(picture.devicePixelRatio(), pixelRatio);
            QCOMPARE(picture.size(), widget->size() * pixelRatio);
        }
        QCOMPARE(form.font().pixelSize(), scaled(10, formScale));
        QCOMPARE(form.Label1->font().pixelSize(), scaled(11, formScale));
        QCOMPARE(form.PositionLabel->font().pixelSize(), scaled(10, formScale));
        // The stored size is the outer one, frame included.
        QTRY_COMPARE(form.frameGeometry().size(),
                     QSize(scaled(446, formScale), scaled(263, formScale)));

        // The player's buttons share its width and its whole height.
        int right = 0;
        for (const PlayerButton button : kPlayerButtons) {
            QWidget* widget = form.MediaPlayer1->buttonWidget(button);
            QCOMPARE(widget->x(), right);
            QCOMPARE(widget->height(), form.MediaPlayer1->height());
            right = widget->geometry().right() + 1;
        }
        QCOMPARE(right, form.MediaPlayer1->width());
    }

    // The icon is read once the window has been painted, not before.
    void programIconIsSetAfterTheFirstPaintAndDrawnAtEverySize() {
        setProgramIdentity(*TApplication::instance());
        QCoreApplication::processEvents();
        QVERIFY(QApplication::windowIcon().isNull());
        KeshWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        QTRY_VERIFY(!QApplication::windowIcon().isNull());
        const QIcon icon = QApplication::windowIcon();
        const QPixmap big = icon.pixmap(QSize(64, 64), expected("KESH_EXPECT_PIXEL_RATIO"));
        QCOMPARE(big.size(), QSize(64, 64) * expected("KESH_EXPECT_PIXEL_RATIO"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.kesh.Kesh"));
    }
};

KESH_GUI_TEST_MAIN(HiDpiTest)
#include "hidpi_test.moc"
