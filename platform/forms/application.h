#pragma once

#include <QApplication>
#include <QString>
#include <exception>

// The application object: the message loop, the program's title and executable path, and the
// top-level handler that shows any error a command ends with in the error box. The loop goes on
// afterwards, so the program stays usable.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    static TApplication* instance();

    // The full path of the program's own executable.
    QString exeName() const;

    // The executable's name cut at its first period, the characters after the first lower-cased;
    // it titles the error box.
    QString title() const;

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error in the modal error box and returns when the user has dismissed it.
    void handleException(const std::exception& error);

    // The main window: error boxes are centred over it.
    void setMainForm(QWidget* form) { mainForm_ = form; }

private:
    void showError(const QString& message);

    QWidget* mainForm_ = nullptr;
};
