// What reads need of a server database: the log counted per station without a shared row,
// statements prepared once and run with any parameter types, word of changed holders, and
// passages kept in the journal file through an outage.
#include <gtest/gtest.h>

#include "engines.h"
#include "storage/log_table.h"
#include "storage/read_journal.h"
#include "storage/staff_table.h"
#include "support/pty.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Two stations append and delete each other's rows; the count stays exact, and neither
// station's insert waits for the other's open transaction.
TEST(ServerLog, StationsCountWithoutWaitingForEachOther) {
    HORALOG_NEW_SERVER_DATABASE(url);
    TempDataFolder data;
    Tdsrc store(data.path(), url);
    store.OpenStore();
    auto a = OpenServerDatabase(url, OpenMode::ReadWrite);
    auto b = OpenServerDatabase(url, OpenMode::ReadWrite);
    a->setStation("A");
    b->setStation("B");
    LogRecord r{0, EncodeDate(2026, 3, 2), 7, 1, 1, 0};
    a->begin();
    LogRecord first = r;
    LogTable(*a).append(first);
    {
        // Station A's transaction is open: B's insert must not wait for it.
        ShortLockWait wait(*b, 500);
        for (int i = 0; i < 3; ++i) {
            LogRecord row = r;
            EXPECT_GT(LogTable(*b).append(row), first.id);
        }
    }
    a->commit();
    EXPECT_EQ(LogTable(store.att()).count(), 4);
    // Rows of B deleted by A (an erase at another PC): the sum still holds.
    a->execute(
        "DELETE FROM recorder WHERE STATION = 'B' AND ID IN (SELECT ID FROM recorder WHERE "
        "STATION = 'B' ORDER BY ID LIMIT 2)");
    EXPECT_EQ(LogTable(*b).count(), 2);
    auto real = store.att().prepare("SELECT count(*) FROM recorder");
    ASSERT_TRUE(real.next());
    EXPECT_EQ(real.value(0).toLongLong(), 2);
}

// One statement text run with a text, then bytes, then NULL in the same place, and again on
// a link made anew: each run gets its own values.
TEST(ServerLog, PreparedStatementTakesAnyTypesAndSurvivesARelink) {
    HORALOG_NEW_SERVER_DATABASE(url);
    auto c = OpenServerDatabase(url, OpenMode::ReadWrite);
    c->execute("CREATE TABLE t (V BYTEA)");
    const QString insert = "INSERT INTO t (V) VALUES (?)";
    const QVariant values[] = {QVariant(QString("text")), QVariant(QByteArray("\x00\x01", 2)),
                               QVariant()};
    for (int round = 0; round < 2; ++round) {
        for (const QVariant& v : values) {
            auto q = c->prepare(insert);
            q.bind(1, v);
            q.exec();
        }
        RelinkServer(*c, 3000);
    }
    auto q = c->prepare("SELECT count(*), count(V), sum(length(V)) FROM t");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 6);
    EXPECT_EQ(q.value(1).toInt(), 4);
    EXPECT_EQ(q.value(2).toInt(), 12);
}

// A holder changed on another connection is told to a listening one, once; a relink is told
// too (word may have been lost while unlinked).
TEST(ServerLog, ChangedHoldersAreTold) {
    HORALOG_NEW_SERVER_DATABASE(url);
    TempDataFolder data;
    Tdsrc store(data.path(), url);
    store.OpenStore();
    auto listener = OpenServerDatabase(url, OpenMode::ReadWrite);
    ListenServer(*listener, kHoldersChannel);
    EXPECT_FALSE(ServerNotified(*listener));
    HolderRecord h;
    h.cardno = 5;
    h.name = "EVE";
    StaffTable(store.src()).append(h);
    EXPECT_TRUE(WaitUntil([&] { return ServerNotified(*listener); }, 5000));
    EXPECT_FALSE(ServerNotified(*listener));
    store.src().execute("UPDATE gid SET DESCX = 'OFFICE' WHERE ID = 1");
    EXPECT_TRUE(WaitUntil([&] { return ServerNotified(*listener); }, 5000));
    // A log row is no holder change.
    LogRecord r{0, EncodeDate(2026, 3, 2), 5, 1, 1, 0};
    LogTable(store.att()).append(r);
    RunEventsFor(200);
    EXPECT_FALSE(ServerNotified(*listener));
    RelinkServer(*listener, 3000);
    EXPECT_TRUE(ServerNotified(*listener));
}

// Passages of an outage wait in the journal file (a restart keeps them) and are forwarded
// once, the newest per holder.
TEST(ServerLog, JournalKeepsPassagesUntilForwarded) {
    HORALOG_NEW_SERVER_DATABASE(url);
    TempDataFolder data;
    Tdsrc store(data.path(), url);
    store.OpenStore();
    store.src().execute("INSERT INTO apb (CARDNO, STATE) VALUES (1, 2)");
    {
        ReadJournal journal(data.file(kJournalFile));
        journal.notePassage(1, 1);
        journal.notePassage(2, 1);
        journal.notePassage(2, 2);
    }
    ReadJournal journal(data.file(kJournalFile));
    EXPECT_EQ(journal.passageCount(), 2);
    journal.forwardPassages(store.src());
    EXPECT_EQ(journal.passageCount(), 0);
    std::map<int, int> states;
    auto q = store.src().prepare("SELECT CARDNO, STATE FROM apb");
    while (q.next()) states[q.integer("CARDNO")] = q.integer("STATE");
    EXPECT_EQ(states, (std::map<int, int>{{1, 1}, {2, 2}}));
}

}  // namespace
