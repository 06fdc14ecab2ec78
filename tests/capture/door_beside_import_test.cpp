// The door beside the office's longest writers: a holder import of 200,000 rows and a right
// change of 5,000 holders, run as the command line runs them, while a holder walks in and out
// through two anti-passback doors every 100 ms.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include "capture_fixture.h"
#include "reader/frames.h"
#include "storage/store.h"
#include "support/sanitized.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

#ifdef HORALOG_SANITIZED
// Instrumented, the import runs several times slower: a quarter of it still overlaps hundreds
// of reads within the test's time limit.
constexpr int kImportedHolders = 50000;
#else
constexpr int kImportedHolders = 200000;
#endif
constexpr int kChangedHolders = 5000;

// Holders 1,000,000 on; with rights columns, the first count ones get rights at COM3 and COM4.
QString writeHolderFile(const QString& path, int count, bool withRights) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    QTextStream out(&f);
    out << "CARDNO,NAME,GROUP,MEMO"
        << (withRights ? ",COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8" : "") << "\n";
    for (int i = 0; i < count; ++i) {
        out << 1000000 + i << ",Holder " << i << ",Night shift,imported";
        if (withRights) out << ",0,0,1,1,0,0,0,0";
        out << "\n";
    }
    return path;
}

TEST_F(CaptureFixture, AnAntiPassbackDoorAnswersAtOnceAndRightlyBesideABulkImport) {
    holder(100, "ANN", {1, 2});
    setup({{.port = 1, .mode = 1, .lock = 1, .apb = true, .lockTime = 2},
           {.port = 2, .mode = 2, .lock = 2, .apb = true, .lockTime = 2}});
    const QStringList files = {writeHolderFile(data.file("holders.csv"), kImportedHolders, false),
                               writeHolderFile(data.file("rights.csv"), kChangedHolders, true)};
    const QStringList outcomes = {QString("Added %1, updated 0").arg(kImportedHolders),
                                  QString("Added 0, updated %1").arg(kChangedHolders)};

    // In, in again, out, out again, and so on: every other read must be refused.
    const int ports[] = {1, 1, 2, 2};
    int reads = 0, readsBeside = 0;
    qint64 slowest = 0;
    for (int f = 0; f < files.size(); ++f) {
        QProcess import;
        import.start(BinaryPath("horalog"), {"holders", "import", files[f], "--data", data.path()});
        ASSERT_TRUE(import.waitForStarted());
        QElapsedTimer step;
        while (import.state() != QProcess::NotRunning || reads % 4 != 0) {
            step.start();
            const int port = ports[reads % 4];
            QElapsedTimer took;
            took.start();
            pty[port - 1]->write(CardFrame(100));
            const QByteArray answer = pty[port - 1]->readAvailable(3000);
            const qint64 ms = took.elapsed();
            slowest = std::max(slowest, ms);
            const bool admitted = reads % 2 == 0;
            ASSERT_EQ(answer.contains(admitted ? "~Y2~" : "~N~"), true)
                << "read " << reads << " at COM" << port << ": " << answer.toHex().constData();
            if (import.state() != QProcess::NotRunning) ++readsBeside;
            ++reads;
            RunEventsFor(int(std::max<qint64>(0, 100 - step.elapsed())));
        }
        ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().constData();
        EXPECT_TRUE(import.readAllStandardOutput().contains(outcomes[f].toUtf8()));
    }
    std::printf("%d reads, %d beside the imports; slowest answer %lld ms\n", reads, readsBeside,
                slowest);
    RecordProperty("slowest_answer_ms", int(slowest));
    EXPECT_GT(readsBeside, 10);
    // Well under the engine's 5 s lock wait; the quarter of a second it is measured against
    // needs a machine not shared with other tests.
    EXPECT_LT(slowest, 1000);
}

// A log import or an erase holds the log itself: the read is answered after a short wait, kept
// in the journal, and joins the log with the next read once the writer is done.
TEST_F(CaptureFixture, AWriterHoldingTheLogSendsTheReadToTheJournalNotTheDoorToWait) {
    holder(100, "ANN", {1});
    setup({{.port = 1, .mode = 1, .lock = 1, .lockTime = 2}});
    auto logWriter = OpenDatabase(data.file(kLogDbFile), kLogDbPassword, OpenMode::ReadWrite);
    logWriter->execute("BEGIN IMMEDIATE");
    logWriter->execute("DELETE FROM recorder");
    QElapsedTimer took;
    took.start();
    pty[0]->write(CardFrame(100));
    const QByteArray answer = pty[0]->readAvailable(6000);
    const qint64 ms = took.elapsed();
    EXPECT_TRUE(answer.contains("~Y2~")) << answer.toHex().constData();
    EXPECT_LT(ms, 1500) << "the read waited on the log's writer";
    EXPECT_EQ(store.journal().count(), 1);
    logWriter->execute("ROLLBACK");

    present(1, CardFrame(100));
    EXPECT_EQ(store.journal().count(), 0);
    const auto logged = rows();
    ASSERT_EQ(logged.size(), 2u);
    for (const LogRecord& r : logged) EXPECT_EQ(r.lock, 1);  // the kept read with its release
}

}  // namespace
