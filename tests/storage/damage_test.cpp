// A damaged log is found, left as it is and repaired; reads kept in the journal reach the log once.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "maintenance/log_repair.h"
#include "storage/log_table.h"
#include "storage/read_journal.h"
#include "storage/store.h"
#include "support/damaged_log.h"
#include "support/temp_data.h"

using namespace horalog;
using horalog::testing::BinaryPath;
using horalog::testing::TempDataFolder;
using horalog::testing::WriteDamagedLog;

namespace {

constexpr int kRows = 3000;

QByteArray checksum(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class DamagedLog : public ::testing::Test {
protected:
    void SetUp() override { WriteDamagedLog(data.path(), kRows); }
    TempDataFolder data;
};

// The damage is told in one line; the store opens beside it without writing to it, and the
// reads it is given wait in the journal.
TEST_F(DamagedLog, CheckNamesTheDamageInOneLineAndTheStoreLeavesTheFileAsItIs) {
    QString report;
    EXPECT_FALSE(CheckDatabases(data.path(), report));
    const QStringList lines = report.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << report.toStdString();
    EXPECT_TRUE(lines[0].startsWith("attend.mdb: damaged: ")) << report.toStdString();

    const QByteArray before = checksum(data.file(kLogDbFile));
    {
        Tdsrc store(data.path());
        store.OpenStore();
        EXPECT_TRUE(store.isOpen());
        EXPECT_FALSE(store.logDamage().isEmpty());
        EXPECT_FALSE(store.logDamage().contains('\n'));
        LogRecord r{0, EncodeDate(2004, 6, 27), 1, 1, 1, 0};
        EXPECT_THROW(LogTable(store.att()).append(r), DbError);
        store.journal().append({0, EncodeDate(2004, 6, 27), 4242, 1, 2, 0});
        store.mergeJournal();
        EXPECT_EQ(store.journal().count(), 1);
        store.CloseStore();
    }
    EXPECT_EQ(checksum(data.file(kLogDbFile)), before);

    QProcess check;
    check.start(BinaryPath("horalog"), {"--check-db", "--data", data.path()});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 1);
    EXPECT_TRUE(check.readAllStandardOutput().startsWith("attend.mdb: damaged: "));
}

TEST(DamageSummary, NamesTheDamageInOneLine) {
    const struct {
        QStringList findings;
        const char* summary;
    } cases[] = {
        {{"*** in database main ***\nPage 12: unable to get the page. error code=11\n"
          "Page 7: unable to get the page. error code=11"},
         "2 pages: 7, 12"},
        {{"*** in database main ***\nOn tree page 40 cell 3: invalid page number 90"},
         "1 page: 40"},
        {{"Page 1: x\nPage 2: x\nPage 3: x\nPage 4: x\nPage 5: x\nPage 6: x\nPage 6: y"},
         "6 pages: 1, 2, 3, 4, 5, ..."},
        {{"row 5 missing from index recorder_time", "wrong # of entries in index x"},
         "row 5 missing from index recorder_time and 1 more problem(s)"},
        {{"database disk image is malformed"}, "database disk image is malformed"},
    };
    for (const auto& c : cases) EXPECT_EQ(DamageSummary(c.findings), c.summary);
}

TEST_F(DamagedLog, RepairCopiesReadableRowsAndSwapsOnlyOnRequest) {
    // A read that waited in the journal while the log was damaged.
    {
        ReadJournal journal(data.file(kJournalFile));
        journal.append({0, EncodeDate(2004, 6, 27), 4242, 1, 2, 0});
    }
    const QByteArray before = checksum(data.file(kLogDbFile));
    LogRepair dry = RepairLog(data.path(), false);
    ASSERT_TRUE(dry.ok) << dry.lines.join("\n").toStdString();
    EXPECT_EQ(dry.expected, kRows);
    // At most the rows of the lost page are missing.
    EXPECT_LE(dry.copied, kRows);
    EXPECT_GT(dry.copied, kRows - 100);
    EXPECT_EQ(checksum(data.file(kLogDbFile)), before);
    EXPECT_TRUE(QFile::exists(data.file(kRepairedLogFile)));

    LogRepair swapped = RepairLog(data.path(), true);
    ASSERT_TRUE(swapped.ok) << swapped.lines.join("\n").toStdString();
    EXPECT_EQ(checksum(swapped.keptPath), before);
    EXPECT_EQ(swapped.journalMerged, 1);
    Tdsrc store(data.path());
    store.OpenStore();
    LogTable log(store.att());
    EXPECT_EQ(log.count(), dry.copied + 1);
    EXPECT_EQ(log.last()->cardno, 4242);
    EXPECT_EQ(store.journal().count(), 0);
}

// A merge cut short after the log committed (the journal still holds the read) adds nothing
// the second time; reads of a repaired log are not merged twice either.
TEST(ReadJournal, MergeAddsEachReadOnce) {
    TempDataFolder data;
    EnsureDataFolder(data.path());
    const QString path = data.file(kJournalFile);
    {
        ReadJournal journal(path);
        journal.append({0, EncodeDate(2004, 6, 26), 7, 1, 1, 3});
        journal.append({0, EncodeDate(2004, 6, 26).addSecs(5), 8, 2, 1, 0});
        EXPECT_EQ(journal.count(), 2);
    }
    ASSERT_TRUE(QFile::copy(path, path + ".copy"));

    Tdsrc store(data.path());
    store.OpenStore();  // merges
    LogTable log(store.att());
    ASSERT_EQ(log.count(), 2);
    EXPECT_EQ(log.first()->lock, 3);
    EXPECT_EQ(log.last()->mode, 2);
    EXPECT_EQ(store.journal().count(), 0);
    store.CloseStore();

    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(path + ".copy", path));
    ReadJournal again(path);
    auto c = OpenDatabase(data.file(kLogDbFile), kLogDbPassword, OpenMode::ReadWrite);
    JournalMerge m = again.mergeInto(*c);
    EXPECT_EQ(m.merged, 0);
    EXPECT_EQ(m.skipped, 2);
    EXPECT_EQ(LogTable(*c).count(), 2);
    EXPECT_EQ(again.count(), 0);
}

}  // namespace
