/*
 * Starts the program: raises the open-file limit, then hands the arguments to the command-line
 * runner along with a callback. That callback refuses with exit code 1 when there is no display;
 * otherwise it builds the QApplication and runs the window program with the folder and window
 * options it is given.
 */
#include <QApplication>
#include <cstdio>

#include "cli/commands.h"
#include "common/file_limit.h"
#include "shell/display.h"
#include "shell/ui/program.h"

using namespace horalog;

int main(int argc, char** argv) {
    RaiseOpenFileLimit();
    return RunCommandLine(
        argc, argv, [](int& argc, char** argv, const QString& folder, const WindowOptions& o) {
            // This is checked before the QApplication is built, because Qt cannot start a GUI
            // application with no platform to show on.
            if (!HasDisplay()) {
                std::fprintf(stderr,
                             "horalog: no display (set DISPLAY, "
                             "WAYLAND_DISPLAY or QT_QPA_PLATFORM)\n");
                return 1;
            }
            QApplication app(argc, argv);
            QApplication::setOrganizationName("Quorvane");
            QApplication::setApplicationName("Horalog");
            return RunProgram(folder, o.screenshot, o.editorCard, o.editorShot, o.dialogPictures);
        });
}
