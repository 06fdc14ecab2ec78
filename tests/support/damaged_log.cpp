/*
 * Fills a data folder's log database with the given number of rows, then cuts its last 512 bytes
 * off to damage the file; throws std::runtime_error when the file cannot be shortened.
 */
#include "support/damaged_log.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "storage/log_table.h"
#include "storage/store.h"

namespace horalog::testing {

void WriteDamagedLog(const QString& folder, int rows) {
    EnsureDataFolder(folder);
    {
        Tdsrc store(folder);
        store.OpenStore();
        Transaction t(store.att());
        LogTable log(store.att());
        for (int i = 0; i < rows; ++i) {
            // Rows are one second apart and cards cycle through 1000 to 1049, so row 51 gets card
            // 1001.
            LogRecord r{0, EncodeDate(2004, 6, 26).addSecs(i), 1000 + i % 50, 1, 1, 0};
            log.append(r);
        }
        t.commit();
        store.att().checkpoint();
        store.CloseStore();
    }
    // The cut happens only after the store's scope has ended, once it is closed.
    QFile f(QDir(folder).filePath(kLogDbFile));
    if (!f.resize(f.size() - 512)) throw std::runtime_error("cannot cut the log file");
}

}  // namespace horalog::testing
