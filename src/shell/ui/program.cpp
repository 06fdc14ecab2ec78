/*
 * Starts and runs the windowed program. Program takes the single-instance lock on the data folder,
 * creates the folder if needed, builds the store and then the main window over it, and wires the
 * window's closed signal to quitting the event loop. RunProgram drives one Program through start,
 * may queue a screenshot, an editor picture or a dialog tour, then runs the Qt event loop. It
 * turns the window's error flag into exit status 1. The destructor removes the window before the
 * store it was built on.
 */
#include "shell/ui/program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "common/paths.h"
#include "common/ports.h"
#include "common/ui/qt_ports.h"
#include "common/ui/title_fit.h"
#include "people/ui/holder_dialogs.h"
#include "shell/live_log_model.h"
#include "shell/ui/dialog_tour.h"
#include "shell/ui/main_window.h"
#include "storage/store.h"

namespace horalog {

namespace {

// A function-local static, so the timer is started only on the first call; every later call
// returns that same running timer.
QElapsedTimer& sinceStart() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

// Takes the kB figure from the VmRSS line: "VmRSS:   123456 kB" gives "   123456 kB" after mid(6),
// "123456 kB" after trimming and "123456" as the first part. Answers 0 when the file cannot be
// opened or has no such line.
long residentKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

}  // namespace

Program::Program(Messages& messages) : messages_(messages) {
    // Starts the clock here, so the reported start-up time counts from the creation of the
    // Program.
    sinceStart();
}

Program::~Program() {
    window_.reset();  // before the data module it uses
    store_.reset();
}

bool Program::start(const QString& dataFolder) {
    QApplication::setApplicationName("Horalog");
    QApplication::setApplicationDisplayName("Horalog");
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        FitDialogsToTitles(*app);
    SetDataFolder(dataFolder);
    // The lock is taken before the folder is created or opened, so a refused second copy shows its
    // message and builds no store or window.
    if (!lock_.acquire(DataFolder())) {
        messages_.information(SecondInstanceMessage(DataFolder()));
        return false;
    }
    try {
        // A DbError from creating the folder is shown as its own text and ends the start.
        EnsureDataFolder(DataFolder());
    } catch (const DbError& e) {
        messages_.plain(e.text());
        return false;
    }
    store_ = std::make_unique<Tdsrc>(DataFolder());
    window_ = std::make_unique<TTimeRec>(*store_, messages_);
    // Queued, so the quit arrives through the event loop after the code that emitted closed has
    // returned.
    QObject::connect(window_.get(), &TTimeRec::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Rooms are attached before the window's start steps run.
    AttachRooms(*window_);
    return window_->start();
}

void Program::screenshotAndQuit(const QString& path) {
    // Queued twice: the first pass lays out and paints the window, the second grabs it.
    QTimer::singleShot(0, window_.get(), [this, path] {
        QTimer::singleShot(0, window_.get(), [this, path] {
            // The time is read when the grab is taken, after two passes through the event loop.
            const qint64 ms = sinceStart().elapsed();
            const bool saved = window_->grab().save(path);
            std::printf("start-up to the window with the newest rows: %lld ms\n", ms);
            std::printf("resident memory: %.1f MB\n", residentKb() / 1024.0);
            std::printf("log rows: %lld\n", (long long)window_->liveLogModel()->count());
            // A failed save is only reported on stderr: the figures are printed and the window
            // closes anyway.
            if (!saved) std::fprintf(stderr, "horalog: cannot write %s\n", qPrintable(path));
            window_->close();
        });
    });
}

void Program::editorShotAndQuit(int card, const QString& path) {
    QTimer::singleShot(0, window_.get(), [this, card, path] {
        // The editor and its file-dialog and progress ports live on the stack of this lambda, so
        // all of them are gone once the picture is taken.
        QtFileDialogs files(window_.get());
        QtProgress progress;
        Tnadd editor(store_->src(), card, messages_, files, progress, window_.get());
        editor.show();
        // Laid out and painted before the grab.
        QApplication::processEvents();
        QApplication::processEvents();
        // As with the window picture, a failed save is only reported and the run still ends.
        if (!editor.grab().save(path))
            std::fprintf(stderr, "horalog: cannot write %s\n", qPrintable(path));
        editor.close();
        window_->close();
    });
}

int RunProgram(const QString& folder, const QString& screenshot, int editorCard,
               const QString& editorShot, const QString& dialogPictures) {
    QtMessages messages;
    Program program(messages);
    // A refused start ends with status 1 before the event loop runs.
    if (!program.start(folder)) return 1;
    if (!screenshot.isEmpty()) program.screenshotAndQuit(screenshot);
    if (!editorShot.isEmpty()) program.editorShotAndQuit(editorCard, editorShot);
    // Declared outside the if so that the tour lives until exec returns.
    std::unique_ptr<DialogTour> tour;
    if (!dialogPictures.isEmpty()) {
        tour = std::make_unique<DialogTour>(*program.window(), dialogPictures);
        tour->start();
    }
    const int status = QApplication::exec();
    // A store that could not be reopened ends the run as a failed start does.
    return program.window()->endedOnError() ? 1 : status;
}

}  // namespace horalog
