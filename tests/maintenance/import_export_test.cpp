/*
 * Tests the maintenance import and export operations against the fixture's store: log import from
 * another log database, staff import from another system database, and export of the log to text
 * and workbook files. Each test calls an entry point with the fixture's recording messages,
 * progress, dialogs and live objects. It then checks what they recorded, together with the
 * resulting rows, the audit trail and the remembered paths. The dialog-driven entry points take
 * their file from dialogs.answers and their filter from dialogs.chosenFilters, so a test queues
 * both before the call. The ...From and ExportLogTo... variants take the path directly. The Export
 * fixture seeds the three-record log that every export test reads.
 */
#include <QProcess>

#include "common/format.h"
#include "common/texts.h"
#include "exports/workbook_reader.h"
#include "maintenance/log_export.h"
#include "maintenance/log_import.h"
#include "maintenance/staff_import.h"
#include "maintenance_fixture.h"
#include "storage/audit.h"
#include "storage/decision.h"
#include "storage/settings.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

class ImportExport : public MaintenanceFixture {
protected:
    // The source files live in the fixture's other folder, apart from the store's own data folder.
    QString sourceLog() { return QDir(otherFolder()).filePath("attend.mdb"); }
    QString sourceSys() { return QDir(otherFolder()).filePath("sysdat.mdb"); }
    // Appends a gid row whose weekday span runs from fromHour to fromHour + 4, with Saturday
    // enabled, and returns the new ID. OT_MIN is also set to fromHour, so reading OT_MIN back
    // tells which group's hours a holder ended up with.
    qint64 addGroup(Connection& src, const QString& name, int fromHour) {
        return AppendRow(src, "gid",
                         {{"DESCX", name},
                          {"WD_FROM_1", EncodeTime(fromHour, 0, 0).value},
                          {"WD_TO_1", EncodeTime(fromHour + 4, 0, 0).value},
                          {"SAT_ENABLE_1", 1},
                          {"OT_MIN", fromHour},
                          {"OT_MULTI", 5}});
    }
};

const DateTime kDay = EncodeDate(2004, 6, 26);

// The source holds four records and the live log holds one at 08:00:00. The first import adds the
// 09:00:00 read and the bypass press. The 08:00:00.400 read is a duplicate because it matches the
// live record to the second. The 09:00:00.700 read is a duplicate of the 09:00:00 read just added,
// since both have card 6, mode 2 and reader 4. That gives 2 added and 2 duplicated.
TEST_F(ImportExport, LogImportSkipsWhatTheLiveLogHasToTheSecond) {
    const QString source = sourceLog();
    {
        auto in = OpenDatabase(source, kLogDbPassword, OpenMode::ReadWrite);
        addLog(*in, kDay.addSecs(8 * 3600 + 0.4), 5, 1, 3);  // 08:00:00.400
        addLog(*in, kDay.addSecs(9 * 3600), 6, 2, 4);
        addLog(*in, kDay.addSecs(9 * 3600 + 0.7), 6, 2, 4);  // the same read twice
        addLog(*in, kDay.addSecs(10 * 3600), -1, 0, 2);      // a bypass press
    }
    addLog(kDay.addSecs(8 * 3600), 5);  // live 08:00:00

    struct Run {
        const char* name;
        QString summary;
    };
    const Run runs[] = {
        {"first import", "Added = 2 records\n\rDuplicated = 2 records\n\r"},
        {"the same source again adds nothing", "Added = 0 records\n\rDuplicated = 4 records\n\r"},
    };
    // The second run reads the same four records, and all of them now match, so it reports 0 added
    // and 4 duplicated.
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        messages.clear();
        liveCalls.clear();
        progress.runs.clear();
        // Each run needs its own queued answer, because the import takes its source path from the
        // file dialog.
        dialogs.answers.push_back(source);
        ImportLogRecords(store, messages, progress, dialogs, live);
        EXPECT_EQ(messages.texts(), QStringList{run.summary});
        EXPECT_EQ(messages.shown.value(0).kind, "plain");
        // The live database is hidden before the import writes and reopened afterwards.
        EXPECT_EQ(liveCalls, (QStringList{"hide", "reopen"}));
        ASSERT_EQ(progress.runs.size(), 1);
        EXPECT_EQ(progress.runs[0].caption, "Importing Log Records");
        // maximum is the count of source records, and position reaching 4 shows that duplicates
        // are stepped over too, not skipped.
        EXPECT_EQ(progress.runs[0].maximum, 4);
        EXPECT_EQ(progress.runs[0].position, 4);
        EXPECT_TRUE(progress.runs[0].closed);
    }
    // The first prompt has no earlier import to start from, so it proposes backup_attend.mdb in
    // the data folder. The prompt text is caption, default path and filters, joined by '|'.
    EXPECT_TRUE(dialogs.asked.value(0).startsWith("Import Transaction Logs|" +
                                                  data.file("backup_attend.mdb") + "|"));
    EXPECT_EQ(LastLogImportFile(store), source);

    // Each run leaves one row in the audit trail.
    const auto trail = AuditLog(store.src()).page({}, std::nullopt, 10);
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_EQ(trail[0].action, audit::kLogImported);
    EXPECT_EQ(trail[0].subject, source);
    EXPECT_EQ(trail[0].newText, "0 added, 4 duplicated, 0 errors");
    EXPECT_EQ(trail[1].newText, "2 added, 2 duplicated, 0 errors");

    // Only three rows exist after both runs. The imported 09:00 record keeps whole seconds,
    // because its .7 fraction was dropped.
    auto rows = LogTable(store.att()).page(0, 10, LogOrder::OldestFirst);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].systime, kDay.addSecs(8 * 3600));  // the live one, kept
    EXPECT_EQ(rows[1].systime, kDay.addSecs(9 * 3600));  // whole seconds
    EXPECT_EQ(rows[1].cardno, 6);
    EXPECT_EQ(rows[1].mode, 2);
    EXPECT_EQ(rows[1].reader, 4);
    EXPECT_EQ(rows[2].cardno, -1);
}

// Each bad source makes ImportLogRecordsFrom return false with exactly one message, and nothing is
// hidden. The two invalid files leave the remembered path as it was. nolog.mdb carries the log
// password but only the table "other", and it is remembered even though the import fails.
TEST_F(ImportExport, LogImportRefusesOrReportsBadSources) {
    const QString folder = otherFolder();
    OpenDatabase(QDir(folder).filePath("nolog.mdb"), kLogDbPassword, OpenMode::ReadWrite, true)
        ->execute("CREATE TABLE other (A INTEGER)");
    struct Case {
        const char* file;
        QString message;
        bool remembered;
    };
    const Case cases[] = {
        {"sysdat.mdb", kInvalidDatabase, false},
        {"missing.mdb", kInvalidDatabase, false},
        {"nolog.mdb", "Error in opening the log database: " + QDir(folder).filePath("nolog.mdb"),
         true},
    };
    for (const Case& c : cases) {
        messages.clear();
        liveCalls.clear();
        const QString path = QDir(folder).filePath(c.file);
        // before is read per case, so the remembered-path check compares against whatever the
        // previous case left.
        const QString before = LastLogImportFile(store);
        EXPECT_FALSE(ImportLogRecordsFrom(store, path, messages, progress, live));
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << c.file;
        EXPECT_EQ(LastLogImportFile(store), c.remembered ? path : before);
        // An empty liveCalls means the refusal came before the live database was hidden.
        EXPECT_TRUE(liveCalls.isEmpty());  // nothing was hidden
    }
}

// The source holder belongs to the source OFFICE, whose hours start at 10. If the live store
// already has an OFFICE starting at 7, the holder joins it by name and its hours stay at 7.
// Otherwise OFFICE is created with the source hours. LAB is never created, because no imported
// holder refers to it.
TEST_F(ImportExport, StaffImportJoinsOrCreatesTheGroupByName) {
    struct Case {
        const char* name;
        bool liveHasOffice;
        QString summary;
        int expectedFromHour;  // hours of the group the holder ends up in
    };
    const Case cases[] = {
        {"joins the live OFFICE, keeping its hours", true, "Staff Added = 1 records\n\r", 7},
        {"creates OFFICE with the source hours", false,
         "Group Added = 1 records\n\rStaff Added = 1 records\n\r", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Between cases every holder and every group except ID 1 is removed, so group 1 survives.
        store.src().execute("DELETE FROM staffs; DELETE FROM gid WHERE ID > 1");
        if (c.liveHasOffice) addGroup(store.src(), "OFFICE", 7);
        QTemporaryDir dir;
        EnsureDataFolder(dir.path());
        const QString source = QDir(dir.path()).filePath("sysdat.mdb");
        {
            auto in = OpenDatabase(source, kSysDbPassword, OpenMode::ReadWrite);
            addGroup(*in, "LAB", 6);
            qint64 office = addGroup(*in, "OFFICE", 10);
            HolderRecord h;
            h.cardno = 42;
            h.name = "John";
            h.workgrp = int(office);
            // The length is given so that all 7 bytes are taken as they are, not cut at a
            // terminator.
            h.photo = QByteArray("\xff\xd8photo", 7);
            // The test expects com[2] to show up as allowedOn(3): com is indexed from zero, while
            // allowedOn takes the port number.
            h.com[2] = true;
            h.memo = "line 1\nline 2";
            h.timegrp = 3;
            StaffTable(*in).append(h);
        }
        messages.clear();
        ASSERT_TRUE(ImportStaffRecordsFrom(store, source, messages, progress, live));
        EXPECT_EQ(messages.texts(), QStringList{c.summary});
        auto john = StaffTable(store.src()).byCard(42, true);
        ASSERT_TRUE(john);
        EXPECT_EQ(GroupName(store.src(), john->workgrp), "OFFICE");
        EXPECT_EQ(john->photo, QByteArray("\xff\xd8photo", 7));
        EXPECT_TRUE(john->allowedOn(3));
        EXPECT_EQ(john->memo, "line 1\nline 2");
        EXPECT_EQ(john->timegrp, 3);
        auto q = store.src().prepare("SELECT * FROM gid WHERE ID = ?");
        q.bindAll(john->workgrp);
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(SameTimeOfDay(q.dateTime("WD_FROM_1"), EncodeTime(c.expectedFromHour, 0, 0)));
        EXPECT_TRUE(SameTimeOfDay(q.dateTime("WD_TO_1"), EncodeTime(c.expectedFromHour + 4, 0, 0)));
        EXPECT_EQ(q.integer("OT_MIN"), c.expectedFromHour);
        EXPECT_TRUE(q.boolean("SAT_ENABLE_1"));
        EXPECT_EQ(GroupIdOf(store.src(), "LAB"), 0);  // no holder of it came along
        // A page of one holds only the newest entry, which is this case's import, since the audit
        // trail is not cleared between cases.
        const auto trail = AuditLog(store.src()).page({}, std::nullopt, 1);
        ASSERT_EQ(trail.size(), 1u);
        EXPECT_EQ(trail[0].action, audit::kHoldersImported);
        EXPECT_EQ(trail[0].subject, source);
        EXPECT_TRUE(trail[0].newText.startsWith("1 added"));
    }
}

// Live store: Ann on card 1 in OFFICE. Card 1 in the source is a duplicate: the card is already
// held, so the live name and group are kept. Bob on card 2 is added and brings LAB with him. "ann"
// on card 3 is an error, because her name matches live Ann without regard to case. Dan on card 4
// is added to group 1, because his source group was deleted. Totals: 1 group, 2 staff, 1
// duplicate, 1 error.
TEST_F(ImportExport, StaffImportCountsDuplicatesAndRefusals) {
    qint64 office = addGroup(store.src(), "OFFICE", 7);
    addHolder(store.src(), 1, "Ann", int(office));
    const QString source = sourceSys();
    {
        auto in = OpenDatabase(source, kSysDbPassword, OpenMode::ReadWrite);
        qint64 lab = addGroup(*in, "LAB", 6);
        qint64 gone = addGroup(*in, "GONE", 8);
        addHolder(*in, 1, "Other name", int(lab));  // card held live: duplicated
        addHolder(*in, 2, "Bob", int(lab));
        addHolder(*in, 3, "ann", 1);  // a name held live by card 1
        addHolder(*in, 4, "Dan", int(gone));
        DeleteRow(*in, "gid", "ID", gone);  // Dan's group no longer exists
    }
    dialogs.answers.push_back(source);
    ImportStaffRecords(store, messages, progress, dialogs, live);
    EXPECT_EQ(messages.texts(), QStringList{"Group Added = 1 records\n\rStaff Added = 2 records\n\r"
                                            "Duplicated = 1 records\n\rError = 1 records\n\r"});
    EXPECT_TRUE(dialogs.asked.value(0).startsWith("Import Staff Records|"));
    StaffTable staff(store.src());
    EXPECT_EQ(staff.byCard(1)->name, "Ann");
    EXPECT_EQ(staff.byCard(1)->workgrp, office);
    EXPECT_EQ(GroupName(store.src(), staff.byCard(2)->workgrp), "LAB");
    EXPECT_FALSE(staff.byCard(3));
    EXPECT_EQ(staff.byCard(4)->workgrp, 1);  // without a source group: group 1
    EXPECT_EQ(LastStaffImportFile(store), source);
    EXPECT_EQ(progress.runs.last().caption, "Importing Staff Records");
    // Position 4 means every source holder was visited, whatever its outcome.
    EXPECT_EQ(progress.runs.last().position, 4);
    EXPECT_EQ(liveCalls, (QStringList{"hide", "reopen"}));
}

// John of OFFICE, a card without holder, a bypass press: the log of the export tests.
class Export : public ImportExport {
protected:
    // Seeds three records. John on card 123 reads at reader 1, which is renamed "Front door". Card
    // 999 has no holder, reads at reader 2 and gets lock 1. A bypass press with card -1 reads at
    // reader 3 the next day with a .25 s fraction. Each record then gets a stored decision.
    void SetUp() override {
        ImportExport::SetUp();
        qint64 office = addGroup(store.src(), "OFFICE", 9);
        addHolder(store.src(), 123, "John", int(office));
        store.src().execute("UPDATE reader SET \"DESC\" = 'Front door' WHERE PORTNO = 1");
        addLog(store.att(), kDay.addSecs(18 * 3600 + 24 * 60 + 6), 123, 1, 1);
        LogRecord r = addLog(store.att(), kDay.addSecs(18 * 3600 + 30 * 60), 999, 2, 2);
        LogTable(store.att()).setLock(r.id, 1);
        addLog(store.att(), kDay.addDays(1).addSecs(7 * 3600 + 0.25), -1, 0, 3);
        // John refused, the unknown card let out through the lock of COM1.
        for (auto [card, decision] :
             {std::pair{123, Decision::NoRight}, std::pair{999, Decision::Admitted},
              std::pair{-1, Decision::Bypass}}) {
            // Each card appears in exactly one log record, so each UPDATE by CARDNO sets the
            // decision of one row.
            auto q = store.att().prepare("UPDATE recorder SET DECISION = ? WHERE CARDNO = ?");
            q.bindAll(int(decision), card);
            q.exec();
        }
    }
};

// These are the filter strings the save dialogs are expected to show: the plain entry and the
// decision entry, joined by ";;".
const QString kTextFilters = QString(kTextExportFilter) + ";;" + kTextDecisionFilter;
const QString kExcelFilters = QString(kExcelExportFilter) + ";;" + kExcelDecisionFilter;

// The answer has no extension, so ".txt" is appended. Each line holds the date as yyyy/Mon/dd, the
// time in whole seconds, the card padded to nine digits with the sign in front, the quoted name
// and group, and the mode in braces, ended by CRLF. A card without a holder shows [NO NAME] and
// [NO GROUP].
TEST_F(Export, TextLinesNameHolderOrNone) {
    const QString path = QDir(other.path()).filePath("log");
    dialogs.answers.push_back(path);
    ExportToTextFile(store, messages, progress, dialogs, live);
    EXPECT_EQ(messages.texts(), QStringList{text::CompletedFile(path + ".txt")});
    EXPECT_EQ(dialogs.asked.value(0), "Export to Text File|log|" + kTextFilters);
    EXPECT_EQ(ReadSettingText("LastDataPath", ""), other.path());
    EXPECT_EQ(progress.runs.value(0).caption, "Export to text file (3 records)");
    EXPECT_EQ(progress.runs.value(0).position, 3);
    EXPECT_EQ(liveCalls, (QStringList{"hide", "reopen"}));
    EXPECT_EQ(readFile(path + ".txt"),
              "2004/Jun/26 18:24:06 000000123 \"John\" \"OFFICE\" {IN}\r\n"
              "2004/Jun/26 18:30:00 000000999 \"[NO NAME]\" \"[NO GROUP]\" {OUT}\r\n"
              "2004/Jun/27 07:00:00 -000000001 \"[NO NAME]\" \"[NO GROUP]\" {CLOCK}\r\n");

    // The next dialog opens in the folder of the last file; Cancel forgets it.
    messages.clear();
    // No answer is queued, so the dialog acts as Cancel. Its proposed path is built from the
    // folder of the last file. The "x" default proves that LastDataPath is stored as empty, not
    // removed.
    ExportToTextFile(store, messages, progress, dialogs, live);
    EXPECT_EQ(dialogs.asked.value(1),
              "Export to Text File|" + QDir(other.path()).filePath("log") + "|" + kTextFilters);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(ReadSettingText("LastDataPath", "x"), "");
}

TEST_F(Export, FailuresAndEmptyLog) {
    struct Case {
        const char* name;
        bool excel;
        QString path;
        QString message;
    };
    // The path lies inside a folder that does not exist, so neither writer can create the file.
    // Text export reports kFileLocked, and workbook export reports "Cannot replace file".
    const QString noFolder = QDir(other.path()).filePath("missing/log.txt");
    const Case cases[] = {
        {"text file cannot be written", false, noFolder, kFileLocked},
        {"workbook cannot be written", true, noFolder, "Cannot replace file: " + noFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        liveCalls.clear();
        if (c.excel)
            EXPECT_FALSE(ExportLogToExcel(store, c.path, messages, progress, live));
        else
            EXPECT_FALSE(ExportLogToText(store, c.path, messages, progress, live));
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        // A failed export must leave no progress run open.
        EXPECT_TRUE(progress.runs.isEmpty() || progress.runs.last().closed);
    }
    // With an empty log, both dialog-driven exports stop with kNoRecord before asking any dialog.
    store.att().execute("DELETE FROM recorder");
    messages.clear();
    ExportToTextFile(store, messages, progress, dialogs, live);
    ExportToExcelFile(store, messages, progress, dialogs, live);
    EXPECT_EQ(messages.texts(), (QStringList{text::kNoRecord, text::kNoRecord}));
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

// The workbook read back by a real spreadsheet reader.
TEST_F(Export, WorkbookReadsBackWithDateTimeAndTextCells) {
    const QString python = "/usr/bin/python3";
    if (QProcess::execute(python, {"-c", "import openpyxl"}) != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QString path = QDir(other.path()).filePath("log.xlsx");
    ASSERT_TRUE(ExportLogToExcel(store, path, messages, progress, live));
    EXPECT_EQ(messages.texts(), QStringList{text::CompletedFile(path)});
    EXPECT_EQ(progress.runs.value(0).caption, "Export to EXCEL file (3 records)");

    // The script prints the sheet names and then each cell as type:value, so the check covers cell
    // types as well as text.
    const char* script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(",".join(wb.sheetnames))
ws = wb["RECORDS"]
for row in ws.iter_rows():
    print("|".join("%s:%s" % (type(c.value).__name__, c.value) for c in row))
)";
    QProcess p;
    p.start(python, {"-c", script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // DATE is a datetime at midnight. TIME is a time that keeps the .25 s fraction, unlike the
    // text export. CARDNO is an integer. READER shows the reader's DESC where one was set,
    // otherwise COMn. LOCK shows the reader name for lock 1 and DENIED for the records whose lock
    // was never set.
    const QStringList expected{
        "RECORDS",
        "str:DATE|str:TIME|str:CARDNO|str:NAME|str:GROUP|str:MODE|str:READER|str:LOCK",
        "datetime:2004-06-26 00:00:00|time:18:24:06|int:123|str:John|str:OFFICE|str:IN|"
        "str:Front door|str:DENIED",
        "datetime:2004-06-26 00:00:00|time:18:30:00|int:999|str:[NO NAME]|str:[NO GROUP]|"
        "str:OUT|str:COM2|str:Front door",
        "datetime:2004-06-27 00:00:00|time:07:00:00.250000|int:-1|str:[NO NAME]|"
        "str:[NO GROUP]|str:CLOCK|str:COM3|str:DENIED",
    };
    EXPECT_EQ(lines, expected);
}

// The decision is added only when the save dialog's "with door decisions" entry is chosen;
// any other answer keeps the lines other programs read.
TEST_F(Export, TextLineEndsWithTheDecisionOnlyWhenAsked) {
    // With decisions, each line gets one space and the bracketed decision text before its CRLF.
    const QByteArray plain =
        "2004/Jun/26 18:24:06 000000123 \"John\" \"OFFICE\" {IN}\r\n"
        "2004/Jun/26 18:30:00 000000999 \"[NO NAME]\" \"[NO GROUP]\" {OUT}\r\n"
        "2004/Jun/27 07:00:00 -000000001 \"[NO NAME]\" \"[NO GROUP]\" {CLOCK}\r\n";
    const QByteArray withDecision =
        "2004/Jun/26 18:24:06 000000123 \"John\" \"OFFICE\" {IN} "
        "[refused: no right at this reader]\r\n"
        "2004/Jun/26 18:30:00 000000999 \"[NO NAME]\" \"[NO GROUP]\" {OUT} "
        "[admitted (lock released at COM1)]\r\n"
        "2004/Jun/27 07:00:00 -000000001 \"[NO NAME]\" \"[NO GROUP]\" {CLOCK} [bypass]\r\n";
    struct Case {
        const char* chosen;
        QByteArray lines;
    };
    // Only the decision entry adds the decision. The empty entry stands for a dialog that reports
    // no chosen filter.
    const Case cases[] = {
        {"Text File (*.txt)", plain},
        {"All File (*)", plain},
        {"", plain},  // a dialog that cannot tell
        {kTextDecisionFilter, withDecision},
    };
    const QString path = QDir(other.path()).filePath("log.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs.answers.push_back(path);
        dialogs.chosenFilters.push_back(c.chosen);
        ExportToTextFile(store, messages, progress, dialogs, live);
        EXPECT_TRUE(dialogs.asked.last().startsWith("Export to Text File|"));
        EXPECT_TRUE(dialogs.asked.last().endsWith("|" + kTextFilters));
        EXPECT_EQ(messages.last(), text::CompletedFile(path));
        EXPECT_EQ(readFile(path), c.lines);
    }
    // The direct call takes the decision choice as an option instead of a filter.
    ASSERT_TRUE(ExportLogToText(store, path, messages, progress, live, {true}));
    EXPECT_EQ(readFile(path), withDecision);
}

TEST_F(Export, WorkbookHasTheDecisionColumnOnlyWhenAsked) {
    if (!HaveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const QStringList oldHeader{"DATE",  "TIME", "CARDNO", "NAME",
                                "GROUP", "MODE", "READER", "LOCK"};
    struct Case {
        const char* chosen;
        QStringList header;
        QStringList refused, admitted;
    };
    // ReadWorkbook marks date cells with "D:" and number cells with "N:", as these rows show. The
    // decision column comes after LOCK.
    const Case cases[] = {
        {"Excel File (*.xlsx)",
         oldHeader,
         {"D:2004-06-26", "18:24:06", "N:123", "John", "OFFICE", "IN", "Front door", "DENIED"},
         {"D:2004-06-26", "18:30:00", "N:999", "[NO NAME]", "[NO GROUP]", "OUT", "COM2",
          "Front door"}},
        {kExcelDecisionFilter,
         oldHeader + QStringList{"DECISION"},
         {"D:2004-06-26", "18:24:06", "N:123", "John", "OFFICE", "IN", "Front door", "DENIED",
          "refused: no right at this reader"},
         {"D:2004-06-26", "18:30:00", "N:999", "[NO NAME]", "[NO GROUP]", "OUT", "COM2",
          "Front door", "admitted (lock released at COM1)"}},
    };
    const QString path = QDir(other.path()).filePath("log.xlsx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs.answers.push_back(path);
        dialogs.chosenFilters.push_back(c.chosen);
        ExportToExcelFile(store, messages, progress, dialogs, live);
        EXPECT_TRUE(dialogs.asked.last().startsWith("Export to Excel File|"));
        EXPECT_TRUE(dialogs.asked.last().endsWith("|" + kExcelFilters));
        EXPECT_EQ(messages.last(), text::CompletedFile(path));
        QString error;
        const std::vector<SheetRows> book = ReadWorkbook(path, &error);
        ASSERT_EQ(book.size(), 1u) << error.toStdString();
        EXPECT_EQ(book[0].name, "RECORDS");
        ASSERT_EQ(book[0].rows.size(), 4u);
        EXPECT_EQ(book[0].rows[0], c.header);
        EXPECT_EQ(book[0].rows[1], c.refused);
        EXPECT_EQ(book[0].rows[2], c.admitted);
        EXPECT_EQ(book[0].rows[3].size(), c.header.size());
        // The bypass row ends with its decision when the column is present, and with its DENIED
        // lock otherwise.
        EXPECT_EQ(book[0].rows[3].last(), c.header.size() == 9 ? "bypass" : "DENIED");
    }
}

}  // namespace
