#pragma once

#include <optional>
#include <string>

namespace kesh {

class TApplication;
class TForm1;

// What the program does once its application object and window exist: gives the program its
// identity, makes `form` the main window (error boxes stand over it), shows it and, when the
// command line named one, opens `pack` once the loop runs.
void startProgram(TApplication& application, TForm1& form, const std::optional<std::string>& pack);

// While one lives, a Qt platform that cannot start (no display to connect to, a platform that
// does not exist) ends the program with a line on standard error and exit status 1, where Qt
// itself would abort. Made just before the application object, gone once it is made; Qt's own
// warnings, which name the platform and why it failed, are still printed.
class DisplayRequired {
public:
    DisplayRequired();
    ~DisplayRequired();
    DisplayRequired(const DisplayRequired&) = delete;
    DisplayRequired& operator=(const DisplayRequired&) = delete;
};

// The exit status of a program that found no display.
inline constexpr int kNoDisplay = 1;

}  // namespace kesh
