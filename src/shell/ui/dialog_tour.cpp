#include "shell/ui/dialog_tour.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>

#include "shell/menu_table.h"
#include "shell/ui/main_window.h"

namespace horalog {

namespace {

// Commands that end the run, change the login or only toggle a setting: nothing to picture.
bool Skipped(const QString& name) {
    static const QSet<QString> skipped{kActLogin,         kActLogout, kActExit,
                                       kActHideToSystray, kActShowMe, kActTrayLogin,
                                       kActHideOnStartup};
    return skipped.contains(name);
}

// Erasing, formatting and restoring come last, so that every other dialog shows the demo data.
bool Destructive(const QString& name) {
    return name.contains("Erase") || name.contains("Format") || name.contains("Restore");
}

}  // namespace

DialogTour::DialogTour(TTimeRec& window, const QString& folder) : window_(window), folder_(folder) {
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &DialogTour::poll);
}

void DialogTour::start() {
    folder_.mkpath(".");
    window_.loginState().setLoggedIn(true);
    QSet<QString> seen;
    std::vector<QAction*> last;
    for (const MenuRow& row : MenuTable()) {
        if (!row.name || seen.contains(row.name) || Skipped(row.name)) continue;
        seen.insert(row.name);
        QAction* a = window_.action(row.name);
        if (!a || a->isCheckable() || !a->isEnabled()) continue;
        (Destructive(row.name) ? last : commands_).push_back(a);
    }
    commands_.insert(commands_.end(), last.begin(), last.end());
    QTimer::singleShot(500, this, [this] {
        name_ = "main-window";
        picture(&window_);
        next();
    });
}

void DialogTour::next() {
    if (index_ == commands_.size()) {
        window_.close();
        return;
    }
    QAction* command = commands_[index_++];
    name_ = command->objectName();
    shots_ = 0;
    before_.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) before_.insert(w);
    since_.restart();
    poll_.start();
    // A modal dialog runs its own loop inside trigger(); the poll works it from there.
    inCommand_ = true;
    command->trigger();
    inCommand_ = false;
}

QWidget* DialogTour::newWindow() const {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && !before_.contains(modal)) return modal;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && !before_.contains(w) && type != Qt::Popup && type != Qt::ToolTip)
            return w;
    }
    return nullptr;
}

void DialogTour::poll() {
    if (shown_) {
        // The window manager frames and places a new window first.
        if (since_.elapsed() < 600) return;
        picture(shown_);
        if (auto* dialog = qobject_cast<QDialog*>(shown_.data()))
            dialog->reject();
        else
            shown_->close();
        shown_ = nullptr;
        since_.restart();
        return;
    }
    if (QWidget* w = newWindow()) {
        shown_ = w;
        since_.restart();
        return;
    }
    // A command is done when it has returned and nothing came up for a second.
    if (!inCommand_ && since_.elapsed() > 1000) {
        poll_.stop();
        QTimer::singleShot(0, this, &DialogTour::next);
    }
}

void DialogTour::picture(QWidget* w) {
    const QRect frame = w->frameGeometry();
    QPixmap shot;
    if (QScreen* screen = w->screen())
        shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull()) shot = w->grab();
    QString file = QString("%1-%2").arg(index_, 2, 10, QChar('0')).arg(name_);
    if (shots_++ > 0) file += QString("-%1").arg(shots_);
    file += ".png";
    if (shot.save(folder_.filePath(file))) ++pictures_;
    std::printf("%s\t%dx%d\t%s\n", qPrintable(file), frame.width(), frame.height(),
                qPrintable(w->windowTitle()));
    std::fflush(stdout);
}

}  // namespace horalog
