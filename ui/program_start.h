#pragma once

#include <optional>
#include <string>

class TApplication;
class TForm1;

// What the program does once its application object and window exist: gives the program its
// identity, makes `form` the main window (error boxes stand over it), shows it and, when the
// command line named one, opens `pack` once the loop runs.
void startProgram(TApplication& application, TForm1& form, const std::optional<std::string>& pack);
