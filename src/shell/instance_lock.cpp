/*
 * Holds a data folder's lock through a DataFolderLock kept only while the lock is held; acquire
 * makes the folder first and answers true at once when already held.
 */
#include "shell/instance_lock.h"

#include <QDir>

#include "storage/folder_lock.h"

namespace horalog {

QString SecondInstanceMessage(const QString& folder) {
    return QString("%1 It has the data folder %2 open.")
        .arg(kSecondInstance, QDir::toNativeSeparators(folder));
}

InstanceLock::InstanceLock() = default;
InstanceLock::~InstanceLock() = default;

QString InstanceLock::pathIn(const QString& folder) {
    return QDir(folder).filePath(kFolderLockFile);
}

bool InstanceLock::acquire(const QString& folder) {
    if (held_) return true;
    QDir().mkpath(folder);
    lock_ = std::make_unique<DataFolderLock>(folder);
    held_ = lock_->acquire();
    // A failed attempt drops the object, so a later call starts afresh.
    if (!held_) lock_.reset();
    return held_;
}

}  // namespace horalog
