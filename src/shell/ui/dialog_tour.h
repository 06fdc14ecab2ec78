#pragma once
// A look at every dialog: each command of the window is run in turn, as a logged-in operator
// would, and whatever window it brings up is pictured with the window manager's frame (so that
// cut titles show) and closed. For reviewing the screens, not for users.

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <vector>

class QAction;
class QWidget;

namespace horalog {

class TTimeRec;

class DialogTour : public QObject {
public:
    // Pictures go to `folder` as "NN-<command>.png"; the window closes when the tour ends.
    DialogTour(TTimeRec& window, const QString& folder);
    void start();
    int pictures() const { return pictures_; }

private:
    void next();
    void poll();
    QWidget* newWindow() const;
    void picture(QWidget* w);

    TTimeRec& window_;
    QDir folder_;
    std::vector<QAction*> commands_;
    size_t index_ = 0;
    QString name_;
    int shots_ = 0, pictures_ = 0;
    bool inCommand_ = false;
    QSet<QWidget*> before_;
    QPointer<QWidget> shown_;
    QElapsedTimer since_;
    QTimer poll_;
};

}  // namespace horalog
