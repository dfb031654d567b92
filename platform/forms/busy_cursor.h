#pragma once

namespace kesh {

// The application-wide hourglass, shown over every window of the program while a command copies
// data. Setting it on twice, or off when it is off, changes nothing.
void setBusyCursor(bool busy);
bool busyCursorShown();

// Shows the hourglass for its lifetime, or until off() is called at the point the command
// chooses. A command that fails part way still gives the normal cursor back.
class BusyCursorScope {
public:
    BusyCursorScope() { setBusyCursor(true); }
    ~BusyCursorScope() { setBusyCursor(false); }
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;

    void off() { setBusyCursor(false); }
};

}  // namespace kesh
