// The capture service on a server database: a start while the server is down, and the views
// a database administrator gives to payroll and reporting tools.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>
#include <QTimeZone>

#include "service_process.h"
#include "storage/log_table.h"
#include "storage/postgres_driver.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/private_postgres.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

::testing::Environment* const kServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrivatePostgresEnvironment);

// One IN door with anti-passback releasing its own lock; holders 100 and 300 have the right
// there, 200 has not.
void SetUpDoor(const QString& folder, const QString& url) {
    Tdsrc store(folder, url);
    store.OpenStore();
    store.src().execute(
        "UPDATE reader SET ENABLE = 1, MODE = 1, OUTPORT = 1, LOCKTIME = 1, APB = 1 WHERE "
        "PORTNO = 1");
    for (auto [card, name, right] :
         {std::tuple{100, "ANN", true}, {200, "BOB", false}, {300, "CAT", true}}) {
        HolderRecord h;
        h.cardno = card;
        h.name = name;
        h.com[0] = right;
        StaffTable(store.src()).append(h);
    }
}

TEST(ServerService, StartsDuringAnOutageFromTheCopyAndForwardsAfterARestart) {
    HORALOG_NEW_SERVER_DATABASE(url);
    PrivatePostgres& server = *PrivatePostgres::Get(nullptr);
    TempDataFolder data;
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    QSettings(SettingsFilePath(), QSettings::IniFormat).clear();
    WriteSettingText("PortDevice1", pty.slavePath());
    EnsureDataFolder(data.path());
    SetUpDoor(data.path(), url);
    {
        // A first run while the server answers leaves the local copy behind.
        ServiceProcess first(data.path(), url);
        ASSERT_TRUE(first.waitErr("capturing on 1 port(s)")) << first.err.constData();
        first.stop();
    }
    // Running again whatever the test's outcome (a second start does nothing).
    struct ServerBack {
        PrivatePostgres& server;
        ~ServerBack() { server.startServer(); }
    } back{server};
    server.stopServer();

    // Cards read during the outage, and whether the door released.
    std::vector<std::pair<int, bool>> reads;
    auto read = [&](int card, bool released) {
        const QByteArray answer = Exchange(pty, card);
        EXPECT_EQ(answer.contains("Y1"), released) << card << ": " << answer.toHex().constData();
        EXPECT_EQ(answer.contains("~N"), !released) << card << ": " << answer.toHex().constData();
        reads.emplace_back(card, released);
    };
    {
        ServiceProcess down(data.path(), url);
        ASSERT_TRUE(down.waitErr("capturing on 1 port(s)")) << down.err.constData();
        EXPECT_TRUE(down.err.contains("database server unreachable")) << down.err.constData();
        read(100, true);
        read(200, false);
        // Killed during the outage: nothing it kept may be lost.
        down.kill();
    }
    {
        ServiceProcess again(data.path(), url);
        ASSERT_TRUE(again.waitErr("capturing on 1 port(s)")) << again.err.constData();
        // The passage of the first run holds: ANN is in already.
        read(100, false);
        read(300, true);
        server.startServer();
        ASSERT_TRUE(again.waitErr("database server reachable again", 30000))
            << again.err.constData();
        again.stop();
    }

    auto check = OpenServerDatabase(url, OpenMode::ReadOnly);
    std::vector<std::pair<int, bool>> logged;
    auto q = check->prepare("SELECT CARDNO, LOCK FROM recorder ORDER BY ID");
    while (q.next()) logged.emplace_back(q.integer("CARDNO"), q.integer("LOCK") == 1);
    EXPECT_EQ(logged, reads);
    std::map<int, int> states;
    auto apb = check->prepare("SELECT CARDNO, STATE FROM apb");
    while (apb.next()) states[apb.integer("CARDNO")] = apb.integer("STATE");
    EXPECT_EQ(states, (std::map<int, int>{{100, 1}, {300, 1}}));
}

// psql as a reporting tool runs it: one value per line.
QString Psql(const QString& url, const QString& user, const QString& sql, QString* err = nullptr) {
    const QString db = url.section('/', 3).section('?', 0, 0);
    auto* server = PrivatePostgres::Get(nullptr);
    QProcess p;
    p.start("psql", {"-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", server->socketFolder(), "-p",
                     QString::number(server->port()), "-U", user, "-d", db, "-c", sql});
    p.waitForFinished(20000);
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(ServerService, ViewShowsAReadInTheStationsZoneToAReadOnlyRole) {
    HORALOG_NEW_SERVER_DATABASE(url);
    if (QStandardPaths::findExecutable("psql").isEmpty()) GTEST_SKIP() << "psql not installed";
    TempDataFolder data;
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    QSettings(SettingsFilePath(), QSettings::IniFormat).clear();
    WriteSettingText("PortDevice1", pty.slavePath());
    WriteSettingText("Station", "Gate");
    struct StationBack {
        ~StationBack() { WriteSettingText("Station", ""); }
    } stationBack;
    EnsureDataFolder(data.path());
    SetUpDoor(data.path(), url);

    // A station far from this machine's zone: a wrong zone would put the read hours away.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const char* zone = "Pacific/Auckland";
    env.insert("TZ", zone);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    {
        ServiceProcess service(data.path(), url, env);
        ASSERT_TRUE(service.waitErr("capturing on 1 port(s)")) << service.err.constData();
        ASSERT_TRUE(Exchange(pty, 100).contains("Y1"));
        ASSERT_TRUE(Exchange(pty, 200).contains("~N"));
        service.stop();
    }
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QString owner = "postgres";
    QString err;
    Psql(url, owner,
         "DROP ROLE IF EXISTS payroll_reader; CREATE ROLE payroll_reader LOGIN; "
         "GRANT SELECT ON attendance_log, holders TO payroll_reader",
         &err);
    ASSERT_FALSE(err.contains("ERROR")) << err.toStdString();
    const QString rows =
        Psql(url, "payroll_reader",
             "SELECT station, reader, card_number, holder_name, group_name, time_zone, mode, "
             "coalesce(lock_released_at, '-'), decision, extract(epoch FROM time)::bigint, "
             "to_char(time AT TIME ZONE time_zone, 'YYYY-MM-DD HH24:MI') FROM attendance_log ORDER "
             "BY id",
             &err);
    ASSERT_FALSE(err.contains("ERROR")) << err.toStdString();
    const QStringList lines = rows.split('\n');
    ASSERT_EQ(lines.size(), 2) << rows.toStdString();
    const QStringList ann = lines[0].split('|'), bob = lines[1].split('|');
    ASSERT_EQ(ann.size(), 11) << lines[0].toStdString();
    EXPECT_EQ(ann.mid(0, 9), (QStringList{"Gate", "COM1", "100", "ANN", "DEFAULT",
                                          "Pacific/Auckland", "IN", "COM1", "admitted"}));
    EXPECT_EQ(bob.mid(2, 7), (QStringList{"200", "BOB", "DEFAULT", "Pacific/Auckland", "IN", "-",
                                          "refused: no right at this reader"}));
    // The instant is the read's; its local time is the station's clock.
    const qint64 at = ann[9].toLongLong();
    EXPECT_GE(at, before.toSecsSinceEpoch() - 1);
    EXPECT_LE(at, after.toSecsSinceEpoch() + 1);
    EXPECT_EQ(ann[10],
              QDateTime::fromSecsSinceEpoch(at, QTimeZone(zone)).toString("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(Psql(url, "payroll_reader",
                   "SELECT name || ':' || com1 FROM holders WHERE card_number = 200"),
              "BOB:false");
    // The internal tables stay closed to the role.
    Psql(url, "payroll_reader", "SELECT count(*) FROM recorder", &err);
    EXPECT_TRUE(err.contains("permission denied")) << err.toStdString();
}

}  // namespace
