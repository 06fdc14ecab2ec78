// The engine boundary (Connection, Statement) on both engines, the server's dialect, its
// schema and its connection failures.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "engines.h"
#include "storage/audit.h"
#include "storage/log_table.h"
#include "storage/postgres_driver.h"
#include "storage/schema_upgrade.h"
#include "storage/server_dialect.h"
#include "storage/staff_table.h"
#include "support/free_port.h"
#include "support/pty.h"

using namespace horalog;
using horalog::testing::Engine;
using horalog::testing::PrivatePostgres;
using horalog::testing::TempDataFolder;

namespace {

// A bare connection of each engine, with a scratch table of every column type.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Embedded) {
            target_ = data_.file("scratch.db");
        } else {
            HORALOG_NEW_SERVER_DATABASE(url);
            target_ = url;
        }
        c_ = open(OpenMode::ReadWrite);
        c_->execute(
            "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, N INTEGER, R REAL, "
            "S TEXT, B BLOB, NAME TEXT NOT NULL DEFAULT '' COLLATE NOCASE)");
    }
    std::unique_ptr<Connection> open(OpenMode mode) {
        return GetParam() == Engine::Embedded ? OpenDatabase(target_, "key", mode, true)
                                              : OpenServerDatabase(target_, mode);
    }
    qint64 count() {
        auto q = c_->prepare("SELECT count(*) FROM t");
        q.next();
        return q.value(0).toLongLong();
    }
    TempDataFolder data_;
    QString target_;
    std::unique_ptr<Connection> c_;
};

// Every byte value, as a photo's bytes hold them (a JPEG starts FF D8 and has NULs inside).
QByteArray PhotoBytes() {
    QByteArray b("\xff\xd8\xff\xe0", 4);
    for (int i = 0; i < 3 * 256; ++i) b.append(char(i % 256));
    return b;
}

TEST_P(EngineTest, ParametersTypesNullsAndBlobs) {
    auto ins = c_->prepare("INSERT INTO t (N, R, S, B) VALUES (?, ?, ?, ?)");
    ins.bindAll(qint64(4000000000), 0.1 + 1.0 / 3, QString("it's ? :not a parameter"),
                PhotoBytes());
    ins.exec();
    EXPECT_EQ(c_->lastInsertId(), 1);
    ins.reset();  // every parameter NULL
    ins.exec();
    EXPECT_EQ(c_->lastInsertId(), 2);
    EXPECT_EQ(c_->changes(), 1);

    auto q = c_->prepare("SELECT ID, N, R, S, B FROM t WHERE ID = :id OR (:id = 0 AND ID = 2)");
    q.bind(":id", 1);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("N").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(q.int64("N"), 4000000000);
    EXPECT_EQ(q.value("R").metaType().id(), QMetaType::Double);
    EXPECT_EQ(q.value("R").toDouble(), 0.1 + 1.0 / 3);  // exactly: day fractions are stamps
    EXPECT_EQ(q.value("S").metaType().id(), QMetaType::QString);
    EXPECT_EQ(q.text("S"), "it's ? :not a parameter");
    EXPECT_EQ(q.value("B").metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(q.blob("B"), PhotoBytes());
    EXPECT_FALSE(q.isNull("B"));
    EXPECT_FALSE(q.next());

    q.reset();
    q.bind(":id", 0);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.int64("ID"), 2);
    for (const char* column : {"N", "R", "S", "B"}) {
        EXPECT_TRUE(q.isNull(column)) << column;
        EXPECT_FALSE(q.value(column).isValid()) << column;
    }

    // numbered parameters used twice, aggregates, a statement run again after its end
    auto sum =
        c_->prepare("SELECT count(*) AS C, sum(N) AS S FROM t WHERE ID >= ?1 AND ID <= ?1 + ?2");
    sum.bindAll(1, 5);
    ASSERT_TRUE(sum.next());
    EXPECT_EQ(sum.value("C").toLongLong(), 2);
    EXPECT_EQ(sum.value("S").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(sum.int64("S"), 4000000000);
    EXPECT_FALSE(sum.next());
    ASSERT_TRUE(sum.next());
    EXPECT_EQ(sum.integer("C"), 2);

    auto upd = c_->prepare("UPDATE t SET S = ? WHERE ID > 0");
    upd.bindAll(QString("x"));
    upd.exec();
    EXPECT_EQ(c_->changes(), 2);
    EXPECT_THROW(c_->prepare("SELECT nothing FROM t").exec(), DbError);
    EXPECT_THROW(q.bind(":missing", 1), DbError);
}

// A walk over rows (the log is walked row by row) may run other statements on its connection
// between rows, and may be left before its end.
TEST_P(EngineTest, WalksInterleaveWithOtherStatementsAndMayStopEarly) {
    {
        Transaction t(*c_);
        auto ins = c_->prepare("INSERT INTO t (N) VALUES (?)");
        for (int i = 0; i < 100; ++i) {
            ins.reset();
            ins.bindAll(i);
            ins.exec();
        }
        t.commit();
    }
    auto walk = c_->prepare("SELECT ID, N FROM t ORDER BY N");
    auto mark = c_->prepare("UPDATE t SET S = ? WHERE ID = ?");
    int seen = 0;
    while (walk.next()) {
        ASSERT_EQ(walk.integer("N"), seen);
        mark.reset();
        mark.bindAll(QString("seen"), walk.int64("ID"));
        mark.exec();
        if (seen % 10 == 0) {
            EXPECT_EQ(count(), 100);
        }
        ++seen;
    }
    EXPECT_EQ(seen, 100);
    auto marked = c_->prepare("SELECT count(*) FROM t WHERE S = 'seen'");
    marked.next();
    EXPECT_EQ(marked.value(0).toInt(), 100);

    // left after three rows; the connection serves the next statement, the walk starts over
    walk.reset();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(walk.next());
    }
    EXPECT_EQ(count(), 100);
    walk.reset();
    ASSERT_TRUE(walk.next());
    EXPECT_EQ(walk.integer("N"), 0);
    // a walk still open when a transaction begins and ends
    c_->begin();
    ASSERT_TRUE(walk.next());
    c_->execute("DELETE FROM t WHERE N >= 50");
    c_->commit();
    int rest = 1;
    while (walk.next()) ++rest;
    EXPECT_GE(rest, 50);
    EXPECT_EQ(count(), 50);
}

TEST_P(EngineTest, NamesIgnoreCaseInComparisonsUniqueIndexesAndLike) {
    c_->execute("CREATE UNIQUE INDEX t_name ON t (NAME)");
    auto ins = c_->prepare("INSERT INTO t (NAME) VALUES (?)");
    ins.bindAll(QString("Ann"));
    ins.exec();
    ins.reset();
    ins.bindAll(QString("ANN"));
    EXPECT_THROW(ins.exec(), DbError);
    for (const char* where : {"NAME = 'ann'", "NAME LIKE 'an%'", "S IS NULL AND 'ANN' LIKE NAME"}) {
        auto q = c_->prepare(QString("SELECT count(*) FROM t WHERE %1").arg(where));
        q.next();
        EXPECT_EQ(q.value(0).toInt(), 1) << where;
    }
}

// A table without an integer key keeps its rows in the order they came, across updates.
TEST_P(EngineTest, RowIdsKeepTheOrderOfInsertion) {
    c_->execute("CREATE TABLE p (PASSWORD TEXT NOT NULL DEFAULT '')");
    c_->execute(
        "INSERT INTO p (PASSWORD) VALUES ('first'); INSERT INTO p (PASSWORD) VALUES ('second')");
    c_->execute("UPDATE p SET PASSWORD = 'changed' WHERE rowid = (SELECT min(rowid) FROM p)");
    auto q = c_->prepare("SELECT PASSWORD FROM p ORDER BY rowid");
    QStringList order;
    while (q.next()) order << q.text("PASSWORD");
    EXPECT_EQ(order, (QStringList{"changed", "second"}));
}

TEST_P(EngineTest, TransactionsCommitOrLeaveNothing) {
    auto ins = c_->prepare("INSERT INTO t (N) VALUES (?)");
    {
        Transaction t(*c_);
        EXPECT_TRUE(c_->inTransaction());
        ins.bindAll(1);
        ins.exec();
        // not committed: gone
    }
    EXPECT_FALSE(c_->inTransaction());
    EXPECT_EQ(count(), 0);
    {
        Transaction t(*c_);
        ins.reset();
        ins.bindAll(2);
        ins.exec();
        t.commit();
    }
    EXPECT_EQ(count(), 1);
    // another connection sees only what is committed
    auto other = open(OpenMode::ReadOnly);
    c_->begin();
    c_->execute("DELETE FROM t");
    auto seen = other->prepare("SELECT count(*) FROM t");
    seen.next();
    EXPECT_EQ(seen.value(0).toInt(), 1);
    c_->rollback();
    EXPECT_EQ(count(), 1);
}

TEST_P(EngineTest, ReadOnlyConnectionsRefuseWrites) {
    c_->execute("INSERT INTO t (N) VALUES (7)");
    auto ro = open(OpenMode::ReadOnly);
    auto q = ro->prepare("SELECT N FROM t");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer("N"), 7);
    q.reset();  // an open read holds its snapshot on the embedded engine
    EXPECT_THROW(ro->execute("INSERT INTO t (N) VALUES (8)"), DbError);
    EXPECT_THROW(ro->prepare("UPDATE t SET N = 9").exec(), DbError);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(ro->hasTable("t"));
    EXPECT_FALSE(ro->hasTable("nothing"));

    // a reader's transaction sees one snapshot while rows are written beside it (a reader
    // begins as the web pages do: a plain BEGIN, no write lock asked for)
    ro->execute("BEGIN");
    auto n = ro->prepare("SELECT count(*) FROM t");
    n.next();
    EXPECT_EQ(n.value(0).toInt(), 1);
    n.reset();
    c_->execute("INSERT INTO t (N) VALUES (9)");
    n.next();
    EXPECT_EQ(n.value(0).toInt(), 1);
    n.reset();
    ro->execute("COMMIT");
    n.next();
    EXPECT_EQ(n.value(0).toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, horalog::testing::kBothEngines,
                         horalog::testing::EngineName);

TEST(ServerDialect, StatementsForTheServer) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2"},
        {"WHERE x < ?1 OR (x = ?1 AND y < ?2)", "WHERE x < $1 OR (x = $1 AND y < $2)"},
        {"WHERE n LIKE :name OR m = :other OR o = :name", "WHERE n ILIKE $1 OR m = $2 OR o = $1"},
        {"SELECT 'a?b :c', x::text FROM t -- why?\nWHERE y = ?",
         "SELECT 'a?b :c', x::text FROM t  \nWHERE y = $1"},
        {"UPDATE reader SET \"DESC\" = 'It''s ?' WHERE PORTNO = ?",
         "UPDATE reader SET \"desc\" = 'It''s ?' WHERE PORTNO = $1"},
        {"INSERT OR IGNORE INTO m VALUES (?, ?)",
         "INSERT INTO m VALUES ($1, $2) ON CONFLICT DO NOTHING"},
        {"SELECT ID FROM p WHERE NAME = ? COLLATE NOCASE", "SELECT ID FROM p WHERE NAME = $1"},
        {"INSERT INTO main.audit (A) VALUES (IFNULL(?, 0))",
         "INSERT INTO audit (A) VALUES (COALESCE($1, 0))"},
        {"SELECT PASSWORD FROM passwd ORDER BY rowid LIMIT 1",
         "SELECT PASSWORD FROM passwd ORDER BY rowid LIMIT 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(ServerStatementSql(c.in).sql, c.out) << c.in;
    EXPECT_EQ(ServerStatementSql("a = ?3").parameterCount, 3);
}

TEST(ServerDialect, SchemaForTheServer) {
    QString t = ServerSql(
        "CREATE TABLE x (ID INTEGER PRIMARY KEY AUTOINCREMENT, S REAL NOT NULL DEFAULT 0,"
        " NAME TEXT NOT NULL UNIQUE COLLATE NOCASE, P BLOB, K INTEGER PRIMARY KEY);"
        "CREATE TABLE IF NOT EXISTS y (A TEXT NOT NULL DEFAULT '(', B INTEGER);"
        "CREATE TRIGGER x_kept BEFORE DELETE ON x WHEN OLD.ID = 0 "
        "BEGIN SELECT RAISE(ABORT, 'kept; always'); END;");
    EXPECT_TRUE(t.startsWith("CREATE EXTENSION IF NOT EXISTS citext; ")) << t.toStdString();
    t = t.mid(t.indexOf("; ") + 2);
    EXPECT_EQ(t,
              "CREATE TABLE x (ID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
              "S DOUBLE PRECISION NOT NULL DEFAULT 0, NAME CITEXT NOT NULL UNIQUE, P BYTEA, "
              "K BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY);"
              "CREATE TABLE IF NOT EXISTS y (A TEXT NOT NULL DEFAULT '(', B BIGINT, rowid BIGINT "
              "GENERATED BY DEFAULT AS IDENTITY);"
              "CREATE FUNCTION x_kept_fn() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE "
              "EXCEPTION '%', 'kept; always'; RETURN OLD; END$$; CREATE TRIGGER x_kept BEFORE "
              "DELETE ON x FOR EACH ROW WHEN (OLD.ID = 0) EXECUTE FUNCTION x_kept_fn();");
}

TEST(ServerUrls, PasswordsNeverShown) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://ann:secret@db.example/horalog", "postgresql://ann@db.example/horalog"},
        {"postgresql://ann@db.example:5433/horalog?password=secret&sslmode=require",
         "postgresql://ann@db.example:5433/horalog?sslmode=require"},
        {"host=db.example password='se cret' dbname=horalog", "host=db.example dbname=horalog"},
        {"host=db.example dbname=horalog password=secret", "host=db.example dbname=horalog"},
        // several hosts: every one is shown
        {"postgresql://ann:secret@db1,db2:5433/horalog?password=x&target_session_attrs=read-write",
         "postgresql://ann@db1,db2:5433/horalog?target_session_attrs=read-write"},
        {"postgres://:secret@[::1]:5432,db2/horalog", "postgres://[::1]:5432,db2/horalog"},
        {"postgresql:///horalog?host=/run/pg&port=5432",
         "postgresql:///horalog?host=/run/pg&port=5432"},
        {"host=db1,db2 port=5432,5433 password=secret dbname=horalog",
         "host=db1,db2 port=5432,5433 dbname=horalog"},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlWithoutPassword(c.url), c.shown) << c.url;
}

// The failures users meet, in plain words: from the server's own texts, and from a real server.
TEST(ServerErrors, PlainWords) {
    struct Case {
        const char* serverText;
        const char* words;
    };
    const Case cases[] = {
        {"connection to server at \"10.0.0.9\", port 5432 failed: Connection refused",
         "Database server unreachable"},
        {"could not translate host name \"dbhost\" to address: Name or service not known",
         "Database server unreachable"},
        {"connection to server at \"10.0.0.9\", port 5432 failed: timeout expired",
         "Database server unreachable"},
        {"FATAL:  password authentication failed for user \"ann\"", "Authentication failed"},
        {"FATAL:  role \"ann\" does not exist", "Authentication failed"},
        {"fe_sendauth: no password supplied", "Authentication failed"},
        {"FATAL:  database \"horalog\" does not exist", "Database does not exist"},
        {"ERROR:  relation \"x\" does not exist", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ServerProblem(c.serverText), c.words) << c.serverText;

    QString why;
    auto* server = PrivatePostgres::Get(&why);
    if (!server) GTEST_SKIP() << why.toStdString();
    const QString folder = server->socketFolder();
    const int closedPort = horalog::testing::FreeLoopbackPort();
    const Case real[] = {
        {"postgresql:///postgres?host=%1&port=%3&user=postgres", "Database server unreachable"},
        {"postgresql://127.0.0.1:%3/postgres?user=postgres", "Database server unreachable"},
        {"postgresql:///no_such_db?host=%1&port=%2&user=postgres", "Database does not exist"},
        {"postgresql:///postgres?host=%1&port=%2&user=no_such_user", "Authentication failed"},
    };
    for (const Case& c : real) {
        const QString url = QString(c.serverText)
                                .replace("%1", folder)
                                .replace("%2", QString::number(server->port()))
                                .replace("%3", QString::number(closedPort));
        try {
            OpenServerDatabase(url, OpenMode::ReadOnly);
            ADD_FAILURE() << "connected: " << url.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().startsWith(QString(c.words) + ": ")) << e.text().toStdString();
        }
    }
}

// The store started on a server that cannot serve it names the server and what failed.
TEST(ServerStore, StartFailuresSayWhatFailed) {
    QString why;
    auto* server = PrivatePostgres::Get(&why);
    if (!server) GTEST_SKIP() << why.toStdString();
    TempDataFolder data;
    Tdsrc store(data.path(), server->url("no_such_db"));
    try {
        store.OpenStore();
        FAIL() << "opened";
    } catch (const StoreError& e) {
        EXPECT_TRUE(QString(e.what()).startsWith(
            QString(kCannotOpenServerDb).arg("Database does not exist: ")))
            << e.what();
    }
    EXPECT_FALSE(store.isOpen());
    // a server store opens and reopens (the schema found current the second time)
    Tdsrc good(data.path(), server->newDatabase());
    good.OpenStore();
    EXPECT_EQ(good.serverUrl(), good.att().path());
    good.CloseStore();
    good.ReopenStore();
    EXPECT_TRUE(ReaderTableOk(good.src()));
}

// An empty server database gets both sections and every step; a second connect finds it
// current. The triggers and identities behave as on the embedded engine.
TEST(ServerSchema, MadeOnceThenCurrent) {
    HORALOG_NEW_SERVER_DATABASE(url);
    auto c = OpenServerDatabase(url, OpenMode::ReadWrite);
    EXPECT_GT(UpgradeServerSchema(*c), 2);
    for (const char* file : {"attend", "sysdat"})
        EXPECT_EQ(ServerSchemaVersion(*c, file), LatestSchemaVersion(file)) << file;
    for (const char* table :
         {"recorder", "recorder_count", "staffs", "gid", "reader", "apb", "timetbl", "iotime",
          "emails", "passwd", "audit", "timeprofile", "holiday", "offline"})
        EXPECT_TRUE(c->hasTable(table)) << table;

    auto again = OpenServerDatabase(url, OpenMode::ReadWrite);
    EXPECT_EQ(UpgradeServerSchema(*again), 0);

    LogTable log(*again);
    LogRecord r{0, EncodeDate(2026, 12, 11).addSecs(8 * 3600), 42, 1, 1, 0};
    log.append(r);
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(log.count(), 1);  // kept by the trigger
    EXPECT_TRUE(log.remove(r.id));
    EXPECT_EQ(log.count(), 0);

    // the template's group 1 is there; a new one takes the next number
    auto g = again->prepare("INSERT INTO gid (DESCX) VALUES (?)");
    g.bindAll(QString("OFFICE"));
    g.exec();
    EXPECT_EQ(again->lastInsertId(), 2);
    AuditLog(*again).write(audit::kLogin, "", "", "");
    EXPECT_THROW(again->execute("DELETE FROM audit"), DbError);
    EXPECT_THROW(again->execute("DELETE FROM timeprofile WHERE ID = 0"), DbError);
}

// What is answered on a connection that refuses it.
TEST(ServerConnection, CommitAfterAFailedStatementIsAnError) {
    HORALOG_NEW_SERVER_DATABASE(url);
    auto c = OpenServerDatabase(url, OpenMode::ReadWrite);
    c->execute("CREATE TABLE t (N INTEGER PRIMARY KEY)");
    c->begin();
    c->execute("INSERT INTO t (N) VALUES (1)");
    EXPECT_THROW(c->execute("INSERT INTO t (N) VALUES (1)"), DbError);
    EXPECT_THROW(c->commit(), DbError);
    EXPECT_FALSE(c->inTransaction());
    EXPECT_EQ(c->path(), url);
    EXPECT_THROW(c->backupTo("/tmp/x"), DbError);
    EXPECT_EQ(c->quickCheck(), QStringList());
}

// A door's statement under its short lock wait is answered, or given up a quarter second past
// the wait: the link then fails at once, the statement is cancelled on the server, and the
// link is made again in place. Nothing changes for statements without the wait.
TEST(ServerConnection, AnAnswerPastTheDoorsWaitGivesUpTheLink) {
    HORALOG_NEW_SERVER_DATABASE(url);
    auto watcher = OpenServerDatabase(url, OpenMode::ReadOnly);
    const struct {
        const char* name;
        std::function<void(Connection&)> run;
    } cases[] = {
        {"one text", [](Connection& c) { c.execute("SELECT pg_sleep(30)"); }},
        {"a prepared statement", [](Connection& c) { c.prepare("SELECT pg_sleep(30)").next(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto door = OpenServerDatabase(url, OpenMode::ReadWrite);
        {
            ShortLockWait wait(*door, 200);
            try {
                c.run(*door);
                ADD_FAILURE() << "the sleep was waited for";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.text().startsWith("Database server unreachable: no answer within"))
                    << e.what();
            }
            EXPECT_TRUE(ServerLinkLost(*door));
            EXPECT_THROW(door->execute("SELECT 1"), DbError);
        }
        auto sleeping = [&] {
            auto q = watcher->prepare(
                "SELECT count(*) AS N FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(30)' "
                "AND state = 'active'");
            q.next();
            return q.int64("N");
        };
        EXPECT_TRUE(horalog::testing::WaitUntil([&] { return sleeping() == 0; }, 20000))
            << "not cancelled";
        RelinkServer(*door, 5000);
        EXPECT_FALSE(ServerLinkLost(*door));
        // Without the wait a slow statement is waited for.
        door->execute("SELECT pg_sleep(0.6)");
    }
}

}  // namespace
