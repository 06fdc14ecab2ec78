/*
 * Implements Messages, Progress and FileDialogs with Qt widgets. Every box and file dialog takes
 * its parent from boxParent, so it opens over a visible modal dialog first, then the given parent,
 * then the active window. Message boxes run modally through ask, which returns the button pressed.
 * The progress window is a tool window holding one bar and a detail label that is hidden until it
 * has text. It pumps the event loop on each change so it repaints during long work on the GUI
 * thread.
 */
#include "common/ui/qt_ports.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace horalog {

namespace {
const char* kTitle = "Horalog";

// A box belongs over the window the operator is working in: the modal dialog that is up
// (also one opened by a dialog that was handed the main window), else the given parent,
// else the active window. Without a parent it would come up at the centre of the screen.
QWidget* boxParent(QWidget* given) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (given) return given;
    return QApplication::activeWindow();
}

// exec returns the standard button pressed. The confirm and warningYesNo wrappers compare it with
// Ok or Yes, so any other way of closing the box counts as false.
QMessageBox::StandardButton ask(QWidget* given, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton def) {
    QMessageBox box(icon, kTitle, text, buttons, boxParent(given));
    box.setDefaultButton(def);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

class QtProgressWindow : public ProgressWindow {
public:
    QtProgressWindow(const QString& caption, int maximum) {
        window_.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        window_.setWindowTitle(caption);
        // The layout, bar and label are children of window_ and are destroyed with it; bar_ and
        // detail_ only point at them.
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar_ = new QProgressBar(&window_);
        // A maximum of 0 or less becomes 1, since a 0..0 range would make the bar a busy
        // indicator.
        bar_->setRange(0, qMax(maximum, 1));
        bar_->setValue(0);
        bar_->setTextVisible(true);
        bar_->setAlignment(Qt::AlignCenter);
        bar_->setFixedSize(418, 22);
        layout->addWidget(bar_);
        detail_ = new QLabel(&window_);
        detail_->setVisible(false);
        layout->addWidget(detail_);
        window_.adjustSize();
        // Centred on the primary screen only when there is one.
        if (QScreen* s = QGuiApplication::primaryScreen())
            window_.move(s->geometry().center() - window_.rect().center());
        window_.show();
        // Lets the window paint before the caller's work starts blocking the event loop.
        QApplication::processEvents();
    }
    void step(int count) override { setPosition(bar_->value() + count); }
    void setPosition(int position) override {
        // Clamped at the maximum: at 9 of 10, step(3) shows 10.
        bar_->setValue(qMin(position, bar_->maximum()));
        QApplication::processEvents();
    }
    void setDetail(const QString& text) override {
        detail_->setText(text);
        detail_->setVisible(!text.isEmpty());
    }
    void setCaption(const QString& text) override {
        window_.setWindowTitle(text);
        QApplication::processEvents();
    }

private:
    // Held by value, so destroying the QtProgressWindow closes the window, as the interface
    // promises.
    QWidget window_;
    QProgressBar* bar_;
    QLabel* detail_;
};
}  // namespace

void QtMessages::error(const QString& text) {
    ask(parent_, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}
void QtMessages::warning(const QString& text) {
    ask(parent_, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}
void QtMessages::information(const QString& text) {
    ask(parent_, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}
bool QtMessages::confirm(const QString& text) {
    return ask(parent_, QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Ok) == QMessageBox::Ok;
}
bool QtMessages::warningYesNo(const QString& text) {
    return ask(parent_, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) == QMessageBox::Yes;
}
void QtMessages::plain(const QString& text) {
    ask(parent_, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

std::unique_ptr<ProgressWindow> QtProgress::open(const QString& caption, int maximum) {
    return std::make_unique<QtProgressWindow>(caption, maximum);
}

QString QtFileDialogs::openFile(const QString& title, const QString& startPath,
                                const QString& filter) {
    return QFileDialog::getOpenFileName(boxParent(parent_), title, startPath, filter);
}

QString QtFileDialogs::saveFile(const QString& title, const QString& startPath,
                                const QString& filter) {
    return QFileDialog::getSaveFileName(boxParent(parent_), title, startPath, filter);
}

QString QtFileDialogs::saveFileChoosingFilter(const QString& title, const QString& startPath,
                                              const QString& filter, QString& chosenFilter) {
    chosenFilter.clear();  // the dialog opens on the first entry
    return QFileDialog::getSaveFileName(boxParent(parent_), title, startPath, filter,
                                        &chosenFilter);
}

}  // namespace horalog
