#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files/process_settings.h"

namespace kesh {

namespace {

UINT consoleCodePage = 0;

void restoreConsoleCodePage() { ::SetConsoleOutputCP(consoleCodePage); }

bool hasHandle(DWORD stream) {
    const HANDLE handle = ::GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void applyProcessSettings() {
    // A drive without its disk (a card reader, a DVD drive) fails its file steps with their
    // error instead of stopping the program at a system box that asks for the disk.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The window is a program of the GUI subsystem, which Windows starts without standard
    // streams: started from a console, it writes its messages there; redirected, where they go.
    if (!hasHandle(STD_ERROR_HANDLE) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!hasHandle(STD_OUTPUT_HANDLE)) std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    // Bytes leave as written: a sound extracted to a pipe arrives byte for byte, and lines end
    // as they do on POSIX.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // Names are UTF-8, and the console shows them so while the program runs.
    consoleCodePage = ::GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreConsoleCodePage);
}

}  // namespace kesh
