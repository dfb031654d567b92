#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kesh {

class DescriptorReserve;

// The application object: the message loop, the program's title and executable path, and the
// top-level handler that shows any error a command ends with in the error box. The loop goes on
// afterwards, so the program stays usable. Commands are run through run() at the point where Qt
// hands an event or signal to the program; notify() is the last line for anything else.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* instance();

    // The full path of the program's own executable, as text (for titles).
    QString exeName() const;
    // The same path as the system holds it, byte for byte, for files placed beside the program:
    // a folder name that is no valid UTF-8 has no QString that names it.
    std::string exeFileName() const;

    // The executable's name cut at its first period, the characters after the first lower-cased;
    // it titles the error box.
    QString title() const;

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs a command of the program. An error it ends with is shown in the error box here, so
    // that it never unwinds through Qt's own code, which is built without exception support.
    template <typename Command>
    static void run(Command&& command) {
        try {
            command();
        } catch (...) {
            instance()->handleCurrentException();
        }
    }

    // Shows the exception being handled in the modal error box and returns when the user has
    // dismissed it.
    void handleCurrentException();

    // The main window: error boxes are centred over it.
    void setMainForm(QWidget* form) { mainForm_ = form; }

    // Words the error box's message for an error whose what() alone does not say enough (one
    // that names its subject apart); nothing leaves the message what() says. Null: none. Gives
    // the wording it replaces, for its owner to put back when it goes.
    using ErrorWording = std::function<std::optional<QString>(const std::exception&)>;
    ErrorWording setErrorWording(ErrorWording wording) {
        return std::exchange(errorWording_, std::move(wording));
    }

private:
    void showError(const QString& message);

    QWidget* mainForm_ = nullptr;
    ErrorWording errorWording_;
    // Let go of while an error box shows, which needs descriptors also when the error is that
    // none is left.
    std::unique_ptr<DescriptorReserve> reserve_;
};

}  // namespace kesh
