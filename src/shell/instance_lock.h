#pragma once
// One window per data folder: the window holds the data folder's lock (the one the capture
// service takes too) for its whole run, so windows on two folders run side by side. A lock
// left by a crashed copy is taken over.

#include <QString>
#include <memory>

namespace horalog {

class DataFolderLock;

inline constexpr const char* kSecondInstance =
    "You have run another instance of this program already.";

// The refusal of a second window on folder; there may be no notification area, so it names
// the folder rather than sending the user to the tray.
QString SecondInstanceMessage(const QString& folder);

class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    // True when this process now holds the lock of folder (made when missing); false when
    // another copy holds it or the lock cannot be created.
    bool acquire(const QString& folder);
    bool held() const { return held_; }
    // The lock file of a data folder.
    static QString pathIn(const QString& folder);

private:
    std::unique_ptr<DataFolderLock> lock_;
    bool held_ = false;
};

}  // namespace horalog
