/*
 * Checks the audit trail of the people store: each audited action, run through the store's own
 * save, add, update, delete, erase, backup and restore functions, must leave rows whose action,
 * subject, before and after texts, station and stamp match. The fixture pins the static audit
 * clock to one moment in SetUp and restores the system clock in TearDown, so every stamp compares
 * against one text. Helpers read the whole trail in order, save or delete a holder through its
 * editor state, and append a raw log row. The first test's cases run in sequence and build on each
 * other's effects, so their order matters.
 */
#include <functional>

#include "people/group_store.h"
#include "people/holder_store.h"
#include "people/login.h"
#include "people/manual_record_store.h"
#include "storage/audit.h"
#include "storage/lookups.h"
#include "maintenance/maintenance.h"
#include "storage/staff_table.h"
#include "store_fixture.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

class AuditTrail : public PeopleStoreTest {
protected:
    void SetUp() override {
        PeopleStoreTest::SetUp();
        // Pinning the clock gives every row the same stamp, which the timestamp check in each case
        // relies on; the clock is static, so TearDown must put the system clock back or later
        // tests would inherit this one.
        AuditLog::setClock(FixedClock(EncodeDateTime(2004, 6, 26, 9, 30, 0)));
    }
    void TearDown() override { AuditLog::setClock(SystemClock()); }

    // Collects every audit row in the order forEach yields them; the empty filter matches all rows
    // and returning true keeps the walk going to the end.
    std::vector<AuditRecord> rows() {
        std::vector<AuditRecord> out;
        AuditLog(src()).forEach({}, [&](const AuditRecord& r) {
            out.push_back(r);
            return true;
        });
        return out;
    }
    // Loads the editor state for the card, so a known card is changed and an unknown one is added;
    // a delete is expressed by clearing the name, and a negative groupIndex keeps whatever group
    // was loaded.
    bool saveHolder(int card, const QString& name, int groupIndex, bool deleting = false) {
        HolderEditorState s = LoadHolderEditor(src(), card);
        if (deleting) {
            s.name.clear();
        } else {
            s.name = name;
            if (groupIndex >= 0) s.groupIndex = groupIndex;
        }
        return SaveHolderEditor(src(), s, messages);
    }
    // Appends straight to the log table instead of going through the audited add path, so it
    // writes no audit row of its own; it returns the id field of the record after append.
    qint64 logRow() {
        LogRecord r{0, EncodeDateTime(2004, 6, 26, 8, 0, 0), 123, 1, 2, 0};
        LogTable(att()).append(r);
        return r.id;
    }
    // Starts from NewWorkGroup's defaults and changes only the name and the overtime minimum, so
    // the periods in the expected group texts come from those defaults.
    static WorkGroup group(const QString& name, int overtimeMinimum) {
        WorkGroup g = NewWorkGroup();
        g.descx = name;
        g.ot_min = overtimeMinimum;
        return g;
    }
    const DateTime day = EncodeDate(2004, 6, 26);
    NoProgress progress;
};

// Each audited action leaves exactly one row, with the texts before and after.
TEST_F(AuditTrail, EachActionLeavesOneRow) {
    // A second group gives groupIndex 1 to the holder change case, which moves the holder from
    // DEFAULT to SALES.
    src().execute("INSERT INTO gid (DESCX) VALUES ('SALES')");  // groups: DEFAULT, SALES
    struct Case {
        const char* action;
        std::function<bool()> run;
        QString subject, oldText, newText;
    };
    const QString sys = store.sysDbPath();
    // Shared across cases: the record-added case stores the new log row's id here so the edit and
    // delete cases act on that same row.
    qint64 row = 0;
    // Cases run in array order and depend on each other: the holder added first is changed and
    // later deleted, the log row added is edited then deleted, and the group is added, changed and
    // deleted.
    const Case cases[] = {
        {audit::kHolderAdded, [&] { return saveHolder(123, "ANN", 0); }, "123 ANN", "",
         "name ANN, card 123, group DEFAULT, may pass at none"},
        {audit::kHolderChanged, [&] { return saveHolder(123, "ANN", 1); }, "123 ANN",
         "name ANN, card 123, group DEFAULT, may pass at none",
         "name ANN, card 123, group SALES, may pass at none"},
        {audit::kRecordAdded,
         [&] {
             const bool ok =
                 AddAttendanceRecord(att(), day, EncodeTime(8, 15, 0), 123, 1, 1, messages, sys);
             row = LogTable(att()).last()->id;
             return ok;
         },
         "log row 1", "", "2004-06-26 08:15:00, card 123, IN, reader 2"},
        {audit::kRecordEdited,
         [&] {
             return UpdateAttendanceRecord(att(), row, day, EncodeTime(8, 20, 0), 2, messages, sys);
         },
         "log row 1", "2004-06-26 08:15:00, card 123, IN, reader 2",
         "2004-06-26 08:20:00, card 123, OUT, reader 2"},
        {audit::kRecordDeleted, [&] { return DeleteAttendanceRecord(att(), row, messages, sys); },
         "log row 1", "2004-06-26 08:20:00, card 123, OUT, reader 2", ""},
        {audit::kPasswordChanged,
         [&] {
             StorePassword(src(), "secret");
             return true;
         },
         "admin", "", ""},
        {audit::kHolderDeleted, [&] { return saveHolder(123, "", -1, true); }, "123 ANN",
         "name ANN, card 123, group SALES, may pass at none", ""},
        {audit::kGroupAdded, [&] { return StoreGroup(src(), group("NIGHT", 15), messages) > 0; },
         "NIGHT", "", "NIGHT, AM09:00-PM01:00 PM02:00-PM05:00, overtime 15/5 min"},
        {audit::kGroupChanged, [&] { return StoreGroup(src(), group("NIGHT", 30), messages) > 0; },
         "NIGHT", "NIGHT, AM09:00-PM01:00 PM02:00-PM05:00, overtime 15/5 min",
         "NIGHT, AM09:00-PM01:00 PM02:00-PM05:00, overtime 30/5 min"},
        {audit::kGroupDeleted,
         [&] { return DeleteGroup(src(), GroupIdOf(src(), "NIGHT"), messages); }, "NIGHT",
         "NIGHT, AM09:00-PM01:00 PM02:00-PM05:00, overtime 30/5 min", ""},
        {audit::kLogErased,
         [&] {
             // The unaudited row added here is the only one in the log, so the erase must report
             // exactly one record, matching the "1 records" old text.
             logRow();
             return EraseLogRecords(store, {}, progress, {}) == 1;
         },
         "all records", "1 records", ""},
        {audit::kHoldersErased,
         [&] {
             // Saving this holder is itself audited, so the case leaves two new rows; the loop
             // drops the extra one before counting.
             saveHolder(7, "BOB", 0);
             return EraseStaffRecords(store, messages, progress, {}) == 1;
         },
         "all holders", "1 holders", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Snapshot taken before the action so the count check covers only the rows this one case
        // writes.
        const auto before = rows();
        ASSERT_TRUE(c.run()) << messages.texts().join("|").toStdString();
        auto after = rows();
        // Holders erased: the holder it needed was added (and audited) first.
        if (QString(c.action) == audit::kHoldersErased) after.erase(after.end() - 2);
        // Exactly one new row per action, and it must be the last, since the field checks read
        // back().
        ASSERT_EQ(after.size(), before.size() + 1);
        const AuditRecord& r = after.back();
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.subject, c.subject);
        EXPECT_EQ(r.oldText, c.oldText);
        EXPECT_EQ(r.newText, c.newText);
        EXPECT_EQ(r.station, AuditLog::station());
        // The stamp comes from the fixed clock set in SetUp, not from when the action actually
        // ran.
        EXPECT_EQ(AuditTimeText(r.stamp), "2004-06-26 09:30:00");
    }
}

// A change that does not happen leaves no row.
TEST_F(AuditTrail, AFailedChangeLeavesNone) {
    const QString sys = store.sysDbPath();
    ASSERT_TRUE(saveHolder(123, "ANN", 0));
    const qint64 row = logRow();
    // Counted after the setup save and the raw log row, so only rows written by the failing calls
    // could change it.
    const qint64 start = AuditLog(src()).count();
    // Read-only handles to the same files let reads succeed while any write is refused.
    auto roAtt = readOnlyAtt();
    auto roSrc = readOnlySrc();
    const std::pair<const char*, std::function<bool()>> failures[] = {
        {"record added on a file that refuses writing",
         [&] {
             return AddAttendanceRecord(*roAtt, day, EncodeTime(9, 0, 0), 123, 0, 0, messages, sys);
         }},
        {"record edited that is gone",
         [&] { return UpdateAttendanceRecord(att(), row + 99, day, day, 0, messages, sys); }},
        {"holder saved on a file that refuses writing",
         [&] {
             HolderEditorState s = LoadHolderEditor(src(), 124);
             s.name = "BOB";
             return SaveHolderEditor(*roSrc, s, messages);
         }},
        {"new holder with a name in use", [&] { return saveHolder(125, "ann", 0); }},
    };
    for (const auto& [name, run] : failures) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(run());
        // Checked after each failure, so a row left by any single one of them is caught.
        EXPECT_EQ(AuditLog(src()).count(), start);
    }
    // The log row whose audit row cannot be written is not deleted either.
    src().execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON audit BEGIN SELECT RAISE(ABORT, 'no'); END");
    // Answers yes to the delete confirmation, so the delete proceeds until the trigger refuses the
    // audit insert.
    messages.answerNext(true);
    EXPECT_FALSE(DeleteAttendanceRecord(att(), row, messages, sys));
    // The log row is still there: the delete and its audit row stand or fall together.
    EXPECT_TRUE(LogTable(att()).find(row).has_value());
}

// Formatting or restoring the system database puts another file in place; the trail stays.
TEST_F(AuditTrail, SurvivesFormatAndRestore) {
    ASSERT_TRUE(saveHolder(123, "ANN", 0));
    const QString backup = data.file("backup.mdb");
    // The backup holds only the first holder, since the second is saved after it.
    ASSERT_TRUE(BackupDatabaseTo(store, DatabaseKind::System, backup, messages));
    ASSERT_TRUE(saveHolder(124, "BOB", 0));

    // Restoring replaces the holder table with the backup's, yet both holder-added rows written
    // before the restore remain, and a restore row is added after them.
    ASSERT_TRUE(RestoreDatabaseFrom(store, DatabaseKind::System, backup, messages));
    EXPECT_FALSE(StaffTable(src()).byCard(124).has_value());  // the backup's holders
    QStringList actions;
    // Each entry is the action joined to the subject by one space, so the order of the trail is
    // compared too.
    for (const auto& r : rows()) actions << r.action + " " + r.subject;
    EXPECT_EQ(actions, QStringList({"Holder added 123 ANN", "Holder added 124 BOB",
                                    "Database restored sysdat.mdb from " + backup}));

    // Formatting empties the holders but the trail keeps its four rows: two holder additions, the
    // restore and the format.
    FormatDatabaseNow(store, messages);
    EXPECT_EQ(StaffTable(src()).count(), 0);
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows().back().action, audit::kFormatted);
}

}  // namespace
