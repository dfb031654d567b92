#pragma once

#include <QTest>
#include <cstdlib>

#include "platform/forms/application.h"
#include "tests/gui/support/unexpected_modal_guard.h"
#include "ui/program_settings.h"

// Runs a Qt Test class under the program's own application object, so that errors reach the
// same top-level handler and error box as in the program, after the program's own process-wide
// settings. Sound goes to SDL's dummy output,
// which keeps real time without a sound card, unless the caller chose another. A modal window
// that the test does not drive fails the test at once.
#define KESH_GUI_TEST_MAIN(TestClass)                \
    int main(int argc, char** argv) {                \
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);     \
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); \
        kesh::applyWindowProgramSettings();          \
        kesh::TApplication application(argc, argv);  \
        UnexpectedModalGuard guard;                  \
        TestClass test;                              \
        return QTest::qExec(&test, argc, argv);      \
    }
