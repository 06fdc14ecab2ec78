// "Database Server": which addresses may be stored, and what a connection test tells.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "engines.h"
#include "storage/database_server.h"
#include "maintenance/maintenance.h"
#include "storage/staff_table.h"
#include "storage/settings.h"
#include "storage/ui/database_server_dialog.h"
#include "support/recording_ports.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

TEST(DatabaseServerSetting, PasswordsAndUnreadableAddressesAreRefused) {
    struct Case {
        const char* url;
        const char* problemStart;  // empty: may be stored
    };
    const Case cases[] = {
        {"", ""},
        {"  postgresql://gate@db.example/horalog ", ""},
        {"host=10.0.0.5 dbname=horalog user=gate", ""},
        {"service=horalog", ""},
        {"postgresql://gate:secret@db.example/horalog", "The address holds a password."},
        {"postgresql://gate@db.example/horalog?password=secret", "The address holds a password."},
        {"host=10.0.0.5 password='se cret'", "The address holds a password."},
        {"host='10.0.0.5", "This is no server address: "},
        {"postgresql://db.example/horalog?nosuchoption=1", "This is no server address: "},
    };
    for (const Case& c : cases) {
        const QString problem = DatabaseUrlProblem(c.url);
        if (QString(c.problemStart).isEmpty()) {
            EXPECT_EQ(problem, "") << c.url;
        } else {
            EXPECT_TRUE(problem.startsWith(c.problemStart)) << c.url << ": " << problem.toStdString();
        }
        if (!problem.isEmpty()) {
            EXPECT_FALSE(TestDatabaseServer(c.url).ok) << c.url;
        }
    }
    const DatabaseServerTest none = TestDatabaseServer(" ");
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.text, kEmbeddedDatabaseText);
}

// The test connects read-only: an empty database stays empty until a store opens on it.
TEST(DatabaseServerSetting, TestTellsWhatItFoundAndWritesNothing) {
    HORALOG_NEW_SERVER_DATABASE(url);
    const DatabaseServerTest empty = TestDatabaseServer(url);
    EXPECT_TRUE(empty.ok) << empty.text.toStdString();
    EXPECT_TRUE(empty.text.startsWith("Connected to " + UrlWithoutPassword(url) + " (PostgreSQL 15"))
        << empty.text.toStdString();
    EXPECT_TRUE(empty.text.endsWith("no tables of this program yet; they are made at the next start."))
        << empty.text.toStdString();
    EXPECT_TRUE(TestDatabaseServer(url).text.contains("no tables"));  // still empty

    TempDataFolder data;
    Tdsrc(data.path(), url).OpenStore();
    EXPECT_TRUE(TestDatabaseServer(url).text.endsWith("the database holds this program's tables."));

    QString missing = url;
    missing.replace(QRegularExpression("postgresql:///[^?]+"), "postgresql:///no_such_db");
    const DatabaseServerTest failed = TestDatabaseServer(missing);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.text.startsWith("Database does not exist: ")) << failed.text.toStdString();
}

// Confirm stores a good address (from the next start) and refuses one with a password.
TEST(DatabaseServerSetting, DialogStoresOnlyWhatMayBeStored) {
    WriteSettingText("DatabaseUrl", "");
    RecordingMessages messages;
    {
        TDatabaseServer dialog(messages);
        dialog.eUrl->setText("postgresql://gate:secret@db.example/horalog");
        dialog.confirm();
        EXPECT_FALSE(dialog.result() == QDialog::Accepted);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].kind, "error");
        EXPECT_EQ(ReadSettingText("DatabaseUrl", "x"), "");

        messages.clear();
        dialog.eUrl->setText(" postgresql://gate@db.example/horalog ");
        dialog.confirm();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(messages.last(), kDatabaseServerNextStart);
        EXPECT_EQ(LoadDatabaseUrl(), "postgresql://gate@db.example/horalog");
    }
    {
        TDatabaseServer dialog(messages);
        EXPECT_EQ(dialog.eUrl->text(), "postgresql://gate@db.example/horalog");
        messages.clear();
        dialog.eUrl->setText("");
        dialog.test();
        EXPECT_EQ(dialog.lResult->text(), kEmbeddedDatabaseText);
        dialog.confirm();
        EXPECT_EQ(LoadDatabaseUrl(), "");
    }
    WriteSettingText("DatabaseUrl", "");
}

// Backup, restore and format work on the folder's files: on a server they would report success
// for files the database does not use, so they refuse and say where the data is.
TEST(DatabaseServerSetting, FileCommandsRefuseAServerDatabase) {
    HORALOG_NEW_SERVER_DATABASE(url);
    TempDataFolder data;
    Tdsrc store(data.path(), url);
    store.OpenStore();
    HolderRecord h;
    h.cardno = 5;
    h.name = "ANN";
    StaffTable(store.src()).append(h);
    const QString refusal = QString(kDatabaseOnServer).arg(UrlWithoutPassword(url));
    const QString copy = data.path() + "/copy.mdb";

    RecordingMessages messages;
    EXPECT_FALSE(BackupDatabaseTo(store, DatabaseKind::Log, copy, messages));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(RestoreDatabaseFrom(store, DatabaseKind::System, copy, messages));
    FormatDatabaseNow(store, messages);
    EXPECT_EQ(messages.texts(), QStringList(3, refusal));
    EXPECT_TRUE(StaffTable(store.src()).byCard(5).has_value());
}

}  // namespace
