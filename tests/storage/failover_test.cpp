// A server that fails over: a primary and a streaming standby on loopback, a url naming both.
// Writers find the primary and are refused on a standby by name; --check-db tells each host;
// and the headless service answers every read through a dead primary, a promotion and a
// synchronous standby that goes away, each read reaching the primary once and in order.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <array>
#include <cstdio>
#include <functional>
#include <thread>

#include "reader/frames.h"
#include "storage/database_server.h"
#include "storage/decision.h"
#include "storage/postgres_driver.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/private_postgres.h"
#include "support/program_run.h"
#include "support/pty.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

#define HORALOG_START_PAIR(pairVariable)                       \
    std::unique_ptr<PrivatePostgresPair> pairVariable;         \
    {                                                          \
        QString why_;                                          \
        pairVariable = PrivatePostgresPair::Start(&why_);      \
        if (!pairVariable) GTEST_SKIP() << why_.toStdString(); \
    }

// Connecting writers and readers to the pair: who lands where, who is refused and how.
TEST(Failover, WritersFindThePrimaryAndAreRefusedOnAStandbyByName) {
    HORALOG_START_PAIR(pair);
    const QString db = pair->newDatabase();
    const QString p1 = QString("127.0.0.1:%1").arg(pair->port(0));
    const QString p2 = QString("127.0.0.1:%1").arg(pair->port(1));
    const QString standbyOnly = pair->hostUrl(1, db);
    const QString bothAnyOrder = QString("postgresql://postgres@127.0.0.1:%1,127.0.0.1:%2/%3")
                                     .arg(pair->port(1))
                                     .arg(pair->port(0))
                                     .arg(db);
    const struct {
        QString url;
        OpenMode mode;
        QString answers;  // the host linked to, or the start of the refusal
    } cases[] = {
        {pair->pairUrl(db), OpenMode::ReadWrite, p1},
        // the standby named first: a writer still looks for the primary
        {bothAnyOrder, OpenMode::ReadWrite, p1},
        {bothAnyOrder + "?target_session_attrs=prefer-standby", OpenMode::ReadWrite, p1},
        // a reader may read from the standby when the url says so
        {bothAnyOrder + "?target_session_attrs=prefer-standby", OpenMode::ReadOnly, p2},
        {pair->pairUrl(db).replace("read-write", "prefer-standby"), OpenMode::ReadOnly, p2},
        {standbyOnly, OpenMode::ReadOnly, p2},
        {standbyOnly, OpenMode::ReadWrite, p2 + " is a standby (read-only)"},
        {standbyOnly + "?target_session_attrs=read-write", OpenMode::ReadWrite,
         p2 + " is a standby (read-only)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + (c.mode == OpenMode::ReadOnly ? " read" : " write"));
        try {
            auto link = OpenServerDatabase(c.url, c.mode);
            EXPECT_EQ(ServerLinkHost(*link), c.answers);
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(c.answers)) << e.what();
        }
    }
    // The store (the window, the capture service) and the dialog's test say the same.
    TempDataFolder data;
    Tdsrc store(data.path(), standbyOnly);
    try {
        store.OpenStore();
        ADD_FAILURE() << "a store opened for writing on a standby";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString(e.what()).contains(p2 + " is a standby (read-only)")) << e.what();
    }
    EXPECT_TRUE(TestDatabaseServer(pair->pairUrl(db)).text.contains(p1 + " answered as primary"));
    const DatabaseServerTest onStandby = TestDatabaseServer(standbyOnly);
    EXPECT_FALSE(onStandby.ok);
    EXPECT_EQ(onStandby.text, p2 + " is a standby (read-only)");
}

// `horalog --check-db` on the pair: each host with its part, before and after the promotion.
TEST(Failover, CheckDbTellsEachHostBeforeAndAfterPromotion) {
    HORALOG_START_PAIR(pair);
    const QString db = pair->newDatabase();
    const QString url = pair->pairUrl(db);
    {
        TempDataFolder data;
        Tdsrc store(data.path(), url);
        store.OpenStore();  // makes the tables
    }
    PrivateHome home;
    auto checkDb = [&] {
        return RunToEnd(BinaryPath("horalog"), {"--check-db", "--database", url},
                        home.environment(), 30000);
    };
    const QString p1 = QString("127.0.0.1:%1").arg(pair->port(0));
    const QString p2 = QString("127.0.0.1:%1").arg(pair->port(1));
    for (const bool synchronous : {false, true}) {
        pair->setSynchronous(synchronous);
        ASSERT_TRUE(pair->waitForStandby());
        const ProgramRun run = checkDb();
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // The lag may be a few bytes the primary wrote on its own meanwhile.
        const QRegularExpression expected(
            "^" +
            QRegularExpression::escape(url + ": ok, 0 log records\n  " + p1 +
                                       ": answers, primary\n  " + p2 + ": answers, standby, " +
                                       (synchronous ? "synchronous" : "asynchronous")) +
            ", replay lag \\d+ bytes( \\([0-9.]+ s\\))?\n$");
        EXPECT_TRUE(expected.match(run.out).hasMatch()) << run.out.toStdString();
    }
    // The synchronous standby gone: the primary holds every commit.
    pair->kill(1);
    const ProgramRun held = checkDb();
    EXPECT_EQ(held.status, 1);
    EXPECT_TRUE(held.out.contains(
        "\n  " + p1 +
        ": answers, primary, holds every commit: no standby of synchronous_standby_names '*' "
        "streams\n  " +
        p2 + ": does not answer (Database server unreachable"))
        << held.out.toStdString();
    pair->start(1);
    ASSERT_TRUE(pair->waitForStandby());

    pair->kill(0);
    pair->promote();
    const ProgramRun after = checkDb();
    // A host that does not answer is a fault of the pair, told and counted.
    EXPECT_EQ(after.status, 1);
    EXPECT_TRUE(after.out.startsWith(url + ": ok, 0 log records\n  " + p1 +
                                     ": does not answer (Database server unreachable"))
        << after.out.toStdString();
    EXPECT_TRUE(after.out.endsWith("\n  " + p2 + ": answers, primary\n"))
        << after.out.toStdString();
}

// The headless service on the pair's url, a pseudo-terminal reader presenting a card every
// 50 ms: one holder with the right to the door (answered "~Y1", LOCK 1) and a stranger.
class ServiceOnPair {
public:
    ServiceOnPair(PrivatePostgresPair& pair, const QString& url) : pair_(pair), url_(url) {
        QSettings(SettingsFilePath(), QSettings::IniFormat).clear();
        WriteSettingText("PortDevice1", pty_.slavePath());
        Tdsrc store(data_.path(), url);
        store.OpenStore();
        store.src().execute(
            "UPDATE reader SET ENABLE = 1, MODE = 1, OUTPORT = 1, LOCKTIME = 1 WHERE PORTNO = 1");
        HolderRecord h;
        h.cardno = 100;
        h.name = "ANN";
        h.com[0] = true;
        StaffTable(store.src()).append(h);
    }
    ~ServiceOnPair() { stop(); }

    bool start() {
        app_ = std::make_unique<QProcess>();
        app_->start(BinaryPath("horalog"),
                    {"--capture-only", "--data", data_.path(), "--database", url_});
        if (!app_->waitForStarted()) return false;
        const qsizetype started = err_.count("capturing on 1 port(s)");
        return WaitUntil(
                   [&] {
                       app_->waitForReadyRead(20);
                       err_ += app_->readAllStandardError();
                       return err_.count("capturing on 1 port(s)") > started ||
                              app_->state() == QProcess::NotRunning;
                   },
                   20000) &&
               app_->state() == QProcess::Running;
    }
    void stop() {
        if (!app_) return;
        app_->terminate();
        if (!app_->waitForFinished(10000)) app_->kill();
        err_ += app_->readAllStandardError();
        app_.reset();
    }

    // Presents count cards, one every 50 ms (or as soon as the last was answered); each must
    // be answered as its holder's right says. while, when given, runs between reads.
    bool read(int count, const std::function<void()>& between = {}) {
        for (int i = 0; i < count; ++i) {
            QElapsedTimer slot;
            slot.start();
            const int card = sent_.size() % 2 == 0 ? 100 : 999;
            pty_.readNow();
            pty_.write(CardFrame(card));
            const QString answer = Answer();
            if (answer != (card == 100 ? "~Y1" : "~N")) {
                if (app_) {
                    app_->waitForReadyRead(200);
                    err_ += app_->readAllStandardError();
                }
                ADD_FAILURE() << "read " << sent_.size() << " of card " << card << " answered \""
                              << answer.toStdString() << "\"\n"
                              << err_.right(3000).constData();
                return false;
            }
            sent_.push_back(card);
            if (between) between();
            if (slot.elapsed() < 50) QThread::msleep(50 - slot.elapsed());
        }
        return true;
    }

    // Waits until the log on the server at url holds every read presented, then checks each
    // is there once, in order, with its LOCK. Answers the log's DECISION column.
    std::vector<int> expectEveryReadOnceInOrder(const QString& url) {
        std::vector<std::array<int, 3>> log;  // card, lock, decision
        const bool all = WaitUntil(
            [&] {
                log.clear();
                try {
                    auto check = OpenServerDatabase(url, OpenMode::ReadOnly);
                    auto q =
                        check->prepare("SELECT CARDNO, LOCK, DECISION FROM recorder ORDER BY ID");
                    while (q.next())
                        log.push_back(
                            {q.integer("CARDNO"), q.integer("LOCK"), q.integer("DECISION")});
                } catch (const DbError&) {
                }
                return log.size() >= sent_.size();
            },
            30000);
        EXPECT_TRUE(all) << log.size() << " of " << sent_.size() << " reads on the server\n"
                         << err_.right(3000).constData();
        EXPECT_EQ(log.size(), sent_.size());
        std::vector<int> decisions;
        for (size_t i = 0; i < std::min(log.size(), sent_.size()); ++i) {
            EXPECT_EQ(log[i][0], sent_[i]) << "row " << i;
            EXPECT_EQ(log[i][1], sent_[i] == 100 ? 1 : 0) << "row " << i;
            decisions.push_back(log[i][2]);
        }
        return decisions;
    }

    const QByteArray& errors() {
        if (app_) err_ += app_->readAllStandardError();
        return err_;
    }
    size_t presented() const { return sent_.size(); }

private:
    // The first tilde command the reader received after a card frame, waiting up to 5 s.
    QString Answer() {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            bytes += pty_.readNow();
            const int start = bytes.indexOf("\xFF\xFF~");
            const int end = start < 0 ? -1 : bytes.indexOf("~\xFF", start + 3);
            if (end > 0) return QString::fromLatin1(bytes.mid(start + 3, end - start - 3));
            QThread::msleep(1);
        }
        return QString();
    }

    PrivatePostgresPair& pair_;
    QString url_;
    TempDataFolder data_;
    PseudoTerminal pty_;
    std::unique_ptr<QProcess> app_;
    QByteArray err_;
    std::vector<int> sent_;
};

// The primary dies (SIGKILL) under a synchronous standby, which is promoted: every answered
// read is on the new primary once, in order, with its LOCK; the reads of the switch were
// decided from the copy.
TEST(Failover, PrimaryKilledStandbyPromotedEveryAnsweredReadOnceInOrder) {
    HORALOG_START_PAIR(pair);
    const QString db = pair->newDatabase();
    pair->setSynchronous(true);
    ServiceOnPair service(*pair, pair->pairUrl(db));
    ASSERT_TRUE(service.start()) << service.errors().constData();
    ASSERT_TRUE(service.read(40));
    const size_t beforeKill = service.presented();
    pair->kill(0);
    ASSERT_TRUE(service.read(20));  // a second without a primary
    QElapsedTimer sincePromotion;
    std::thread promoter([&] {
        pair->promote();
        sincePromotion.start();
    });
    ASSERT_TRUE(service.read(20));
    promoter.join();
    // Until the first kept read reaches the new primary.
    const QString newPrimary = pair->hostUrl(1, db);
    qint64 firstForwardedMs = -1;
    auto forwarded = [&] {
        try {
            auto check = OpenServerDatabase(newPrimary, OpenMode::ReadOnly, 1000);
            auto q = check->prepare("SELECT count(*) AS N FROM journal_merged");
            if (q.next() && q.int64("N") > 0) firstForwardedMs = sincePromotion.elapsed();
        } catch (const DbError&) {
        }
    };
    for (int tries = 0; firstForwardedMs < 0 && tries < 400; ++tries)
        ASSERT_TRUE(service.read(1, forwarded));
    ASSERT_TRUE(service.read(40));
    const std::vector<int> decisions = service.expectEveryReadOnceInOrder(newPrimary);
    ASSERT_EQ(decisions.size(), service.presented());
    for (size_t i = 0; i < beforeKill; ++i)
        EXPECT_FALSE(FromLocalCopy(decisions[i])) << "row " << i;
    // Until the promotion began the server could not be back.
    for (size_t i = beforeKill; i < beforeKill + 20; ++i)
        EXPECT_TRUE(FromLocalCopy(decisions[i])) << "row " << i;
    EXPECT_FALSE(FromLocalCopy(decisions.back()));
    std::printf("promotion to the first forwarded read: %lld ms\n", firstForwardedMs);
    RecordProperty("promotion_to_first_forwarded_ms", int(firstForwardedMs));
    EXPECT_GE(firstForwardedMs, 0) << "no kept read reached the new primary during 400 reads";
    service.stop();
    EXPECT_GE(service.errors().count("database server reachable again: "), 1)
        << service.errors().constData();
}

// Synchronous replication and the standby killed: the primary holds every commit. Reads are
// still answered (the first after the deadline, the others at once, from the journal), and
// once the standby is back or synchronous replication is switched off each kept read reaches
// the primary once, the one whose commit was held included.
TEST(Failover, SynchronousStandbyGoneHoldsNoDoorAndLosesNoRead) {
    const struct {
        const char* name;
        std::function<void(PrivatePostgresPair&)> mend;
    } cases[] = {
        {"standby back", [](PrivatePostgresPair& p) { p.start(1); }},
        {"synchronous replication off", [](PrivatePostgresPair& p) { p.setSynchronous(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HORALOG_START_PAIR(pair);
        const QString db = pair->newDatabase();
        pair->setSynchronous(true);
        ServiceOnPair service(*pair, pair->pairUrl(db));
        ASSERT_TRUE(service.start()) << service.errors().constData();
        ASSERT_TRUE(service.read(20));
        pair->kill(1);
        ASSERT_TRUE(service.read(60));
        {
            // The held commits went nowhere yet but the primary.
            auto check = OpenServerDatabase(pair->hostUrl(0, db), OpenMode::ReadOnly);
            auto q = check->prepare("SELECT count(*) AS N FROM recorder");
            ASSERT_TRUE(q.next());
            EXPECT_LE(q.int64("N"), 22);
        }
        c.mend(*pair);
        ASSERT_TRUE(service.read(100));
        const std::vector<int> decisions = service.expectEveryReadOnceInOrder(pair->hostUrl(0, db));
        ASSERT_EQ(decisions.size(), service.presented());
        EXPECT_TRUE(FromLocalCopy(decisions[30]));
        EXPECT_FALSE(FromLocalCopy(decisions.back()));
        service.stop();  // its messages are read to the end
        EXPECT_GE(service.errors().count("database server unreachable ("), 1)
            << service.errors().constData();
        EXPECT_EQ(service.errors().count("log write failed"), 0) << service.errors().constData();
    }
}

// The promotion comes 30 s late; the capture service is restarted meanwhile and starts from
// its local copy and journal. Every read of the gap reaches the new primary once, in order.
TEST(Failover, PromotionDelayedAndTheServiceRestartedInTheGap) {
    HORALOG_START_PAIR(pair);
    const QString db = pair->newDatabase();
    pair->setSynchronous(true);
    ServiceOnPair service(*pair, pair->pairUrl(db));
    ASSERT_TRUE(service.start()) << service.errors().constData();
    ASSERT_TRUE(service.read(20));
    pair->kill(0);
    QElapsedTimer gap;
    gap.start();
    ASSERT_TRUE(service.read(60));
    service.stop();
    ASSERT_TRUE(service.start()) << "the service did not start without its server\n"
                                 << service.errors().constData();
    while (gap.elapsed() < 30000) ASSERT_TRUE(service.read(20));
    pair->promote();
    ASSERT_TRUE(service.read(100));
    const std::vector<int> decisions = service.expectEveryReadOnceInOrder(pair->hostUrl(1, db));
    ASSERT_EQ(decisions.size(), service.presented());
    EXPECT_TRUE(FromLocalCopy(decisions[30]));
    EXPECT_FALSE(FromLocalCopy(decisions.back()));
}

}  // namespace
