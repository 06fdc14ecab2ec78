// `horalog log export FILE`: the window's export of the whole log from the command line, with
// the door's decision only when asked, on the folder's files and on a database server.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "exports/workbook_reader.h"
#include "storage/decision.h"
#include "storage/log_table.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/private_postgres.h"
#include "support/program_run.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Drives the horalog binary's `log export` against a data folder that SetUp fills with one holder
// and two reads, and compares the text file byte for byte or the workbook cell by cell. Each good
// run must be silent, and the decision must appear only with --with-decision. The failure table
// checks the exit status, exactly one line on standard error, and that neither the output file nor
// the missing data folder is created. The last test loads the same reads into a server database
// and exports from it with --database, while the --data path must stay uncreated.
const QByteArray kPlainLines =
    "2004/Jun/26 08:00:00 000000123 \"JOHN\" \"DEFAULT\" {IN}\r\n"
    "2004/Jun/26 08:01:00 000000123 \"JOHN\" \"DEFAULT\" {IN}\r\n";
// The same two reads as the plain lines, each followed by its decision in brackets. Both constants
// end lines with CRLF and are compared exactly, so any change of spacing or line ending fails.
const QByteArray kDecisionLines =
    "2004/Jun/26 08:00:00 000000123 \"JOHN\" \"DEFAULT\" {IN} "
    "[refused: no right at this reader]\r\n"
    "2004/Jun/26 08:01:00 000000123 \"JOHN\" \"DEFAULT\" {IN} "
    "[admitted (lock released at COM2)]\r\n";

// John refused at COM1, then admitted at COM2 through its own lock.
void AddJohnsReads(Tdsrc& store) {
    // A holder with card 123, which both reads below use.
    HolderRecord h;
    h.cardno = 123;
    h.name = "JOHN";
    h.workgrp = 1;  // DEFAULT, made with the database
    StaffTable(store.src()).append(h);
    // Minutes 0 and 1 give the 08:00 and 08:01 times of the expected lines. The first read is at
    // reader 1 with lock 0 and decision NoRight, which exports as COM1 and DENIED. The second is
    // at reader 2 with lock 2 and is admitted, which exports as COM2 with lock COM2.
    const struct {
        int minute, reader, lock;
        Decision decision;
    } reads[] = {{0, 1, 0, Decision::NoRight}, {1, 2, 2, Decision::Admitted}};
    for (const auto& read : reads) {
        // The read's time, card number, reader and lock go into the record positionally; the
        // decision is set afterwards as its int value.
        LogRecord r{0,        EncodeDateTime(2004, 6, 26, 8, read.minute, 0), 123, 1, read.reader,
                    read.lock};
        r.decision = int(read.decision);
        LogTable(store.att()).append(r);
    }
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

class LogCommand : public ::testing::Test {
protected:
    // Each test gets its own data folder with John's reads. The Tdsrc goes out of scope at the end
    // of SetUp, before any run of the binary.
    void SetUp() override {
        EnsureDataFolder(data.path());
        Tdsrc store(data.path());
        store.OpenStore();
        AddJohnsReads(store);
    }
    // --data and the folder go before the command words; an empty folder means the fixture's
    // folder.
    ProgramRun Run(const QStringList& args, const QString& folder = QString()) {
        return RunToEnd(BinaryPath("horalog"),
                        QStringList{"--data", folder.isEmpty() ? data.path() : folder} + args,
                        home.environment());
    }
    // Output files go in the private home, away from the data folder being read.
    QString file(const QString& name) const { return QDir(home.path()).filePath(name); }

    TempDataFolder data;
    PrivateHome home;
};

TEST_F(LogCommand, TextLinesEndWithTheDecisionOnlyWhenAsked) {
    struct Case {
        QStringList options;
        QByteArray lines;
    };
    const Case cases[] = {{{}, kPlainLines}, {{"--with-decision"}, kDecisionLines}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const ProgramRun run = Run(QStringList{"log", "export", file("log.txt")} + c.options);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out + run.err, "");  // silent for cron
        EXPECT_EQ(ReadAll(file("log.txt")), c.lines);
    }
}

TEST_F(LogCommand, WorkbookGainsTheDecisionColumnOnlyWhenAsked) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const QStringList header{"DATE", "TIME", "CARDNO", "NAME", "GROUP", "MODE", "READER", "LOCK"};
    const QStringList refused{"D:2004-06-26", "08:00:00", "N:123", "JOHN",
                              "DEFAULT",      "IN",       "COM1",  "DENIED"};
    const QStringList admitted{"D:2004-06-26", "08:01:00", "N:123", "JOHN",
                               "DEFAULT",      "IN",       "COM2",  "COM2"};
    struct Case {
        QStringList options;
        std::vector<QStringList> rows;
    };
    const Case cases[] = {
        {{}, {header, refused, admitted}},
        {{"--with-decision"},
         {header + QStringList{"DECISION"},
          refused + QStringList{"refused: no right at this reader"},
          admitted + QStringList{"admitted (lock released at COM2)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const ProgramRun run = Run(QStringList{"log", "export", file("log.xlsx")} + c.options);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out + run.err, "");
        QString error;
        // The export must produce one sheet, named RECORDS; error explains an empty result.
        const std::vector<SheetRows> book = ReadWorkbook(file("log.xlsx"), &error);
        ASSERT_EQ(book.size(), 1u) << error.toStdString();
        EXPECT_EQ(book[0].name, "RECORDS");
        EXPECT_EQ(book[0].rows, c.rows);
    }
}

TEST_F(LogCommand, StatusAndTheOneLineOfAFailure) {
    // A data folder made but holding no reads: exporting from it fails with "No record." and
    // status 1.
    TempDataFolder emptyLog;
    EnsureDataFolder(emptyLog.path());
    // Never created. Used as --data it makes opening the database fail, and as the output folder
    // it makes writing fail.
    const QString noFolder = file("missing");
    const QString out = file("out.txt");
    struct Case {
        QStringList args;
        QString folder;  // empty: the folder with John's reads
        int status;
        QString err;     // the one line on standard error (contained)
        QString outHas;  // on standard output
    };
    // Status 2 for bad words, 0 for help and 1 for failures at run time. The out.csv case shows
    // that an extension other than .txt or .xlsx is refused as a bad word before anything runs.
    const Case cases[] = {
        {{"log"}, {}, 2, "horalog log: bad word \"(nothing)\"", ""},
        {{"log", "import", out}, {}, 2, "horalog log: bad word \"import\"", ""},
        {{"log", "export"}, {}, 2, "horalog log: bad word \"export (no FILE)\"", ""},
        {{"log", "export", file("out.csv")}, {}, 2, "bad word \"" + file("out.csv") + "\"", ""},
        {{"log", "export", out, "more"}, {}, 2, "horalog log: bad word \"more\"", ""},
        {{"log", "export", out, "--bogus"}, {}, 2, "horalog log: bad word \"--bogus\"", ""},
        {{"log", "--help"}, {}, 0, "", "Usage: horalog log export FILE [--with-decision]"},
        {{"log", "export", "--help"}, {}, 0, "", "--with-decision"},
        {{"log", "export", out}, emptyLog.path(), 1, "No record.", ""},
        {{"log", "export", out},
         noFolder,
         1,
         "horalog log: System Error: Cannot open attend.mdb",
         ""},
        {{"log", "export", noFolder + "/out.txt"},
         {},
         1,
         "horalog log: File locked and cannot be used for exporting.",
         ""},
        {{"log", "export", noFolder + "/out.xlsx"},
         {},
         1,
         "horalog log: Cannot replace file: " + noFolder + "/out.xlsx",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun run = Run(c.args, c.folder);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        if (c.err.isEmpty()) {
            EXPECT_EQ(run.err, "");
        } else {
            // Only containment is checked, so the expected text may leave out the program prefix;
            // the newline count enforces a single line.
            EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        }
        // When outHas is empty this always holds, so only the help cases really check standard
        // output.
        EXPECT_TRUE(run.out.contains(c.outHas)) << run.out.toStdString();
        // No case writes the shared output file, not even help or failures, and a missing --data
        // folder is never made.
        EXPECT_FALSE(QFileInfo::exists(out)) << "only a good run writes the file";
        EXPECT_FALSE(QFileInfo::exists(noFolder)) << "a data folder was made";
    }
}

// The same export from the server's log, with nothing of the data folder read or made.
TEST(LogCommandOnServer, ExportsTheServersLog) {
    // url names a fresh server database used both to store the reads and for the export.
    HORALOG_NEW_SERVER_DATABASE(url);
    TempDataFolder setup;
    {
        Tdsrc store(setup.path(), url);
        store.OpenStore();
        AddJohnsReads(store);
    }
    PrivateHome home;
    // Passed as --data, but the export with --database must neither read nor create it.
    const QString data = home.path() + "/data";
    const QString out = home.path() + "/log.txt";
    const ProgramRun run =
        RunToEnd(BinaryPath("horalog"),
                 {"log", "export", out, "--with-decision", "--data", data, "--database", url},
                 home.environment());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out + run.err, "");
    // The server's export must match the folder's export with decisions byte for byte.
    EXPECT_EQ(ReadAll(out), kDecisionLines);
    EXPECT_FALSE(QFileInfo::exists(data));
}

}  // namespace
