/*
 * Checks the live log model against a store opened in a temporary data folder. Each test appends
 * reads through the log table, builds a model on the store, calls reload, and then reads cells,
 * records and the model's query and anchor counters. The helper add writes one read with a card,
 * mode, reader and lock. The helper cell returns a cell's display text. The tests cover the column
 * titles, the texts for holders, strangers and unknown codes, reading rows in windows, appended
 * rows against resets, and a detached model.
 */
#include "shell/live_log_model.h"

#include <gtest/gtest.h>

#include "storage/log_table.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/temp_data.h"

using namespace horalog;
using horalog::testing::TempDataFolder;

namespace {

class LiveLogModelTest : public ::testing::Test {
protected:
    // The folder must exist before the store opens in it; every test relies on this order.
    void SetUp() override {
        EnsureDataFolder(data.path());
        store.OpenStore();
    }
    LogRecord add(DateTime t, int card, int mode = 1, int reader = 1, int lock = 0) {
        LogRecord r{0, t, card, mode, reader, lock};
        LogTable(store.att()).append(r);
        return r;
    }
    QString cell(const LiveLogModel& m, int row, int col) {
        return m.data(m.index(row, col)).toString();
    }
    TempDataFolder data;
    Tdsrc store{data.path()};
    // Midnight of the test day; the tests place reads by adding seconds to it.
    const DateTime day = EncodeDate(2004, 6, 26);
};

TEST_F(LiveLogModelTest, EmptyLogHasNoRowsAndTitledColumns) {
    LiveLogModel m(store);
    m.reload();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 6);
    QStringList titles;
    for (int c = 0; c < 6; ++c) titles << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Date and Time", "Card Information", "Mode", "Reader", "Lock",
                                   "Door"}));
}

TEST_F(LiveLogModelTest, CellsOfHoldersStrangersAndOddCodes) {
    HolderRecord ann;
    ann.cardno = 77;
    ann.name = "ANN";
    ann.workgrp = 1;
    StaffTable(store.src()).append(ann);
    HolderRecord bob;
    bob.cardno = 78;
    bob.name = "BOB";
    bob.workgrp = 99;  // a deleted group
    StaffTable(store.src()).append(bob);
    store.src().execute("UPDATE reader SET \"DESC\" = 'Front door' WHERE PORTNO = 2");

    // 18*3600 + 24*60 + 6 = 66246 s, which shows as "PM 06:24:06". Reader 2 and lock 2 both show
    // the description set on port 2.
    add(day.addSecs(18 * 3600 + 24 * 60 + 6), 77, 1, 2, 2);
    // Card 123456 has no holder and shows in brackets. Mode 5 shows "N/A", reader 9 shows "ERROR"
    // and lock 0 shows "DENIED".
    add(day.addSecs(19 * 3600), 123456, 5, 9, 0);
    // Bob's group 99 finds no group name, so nothing follows the comma. Mode 0 shows "CLOCK".
    add(day.addSecs(20 * 3600), 78, 0, 1, 0);
    LiveLogModel m(store);
    m.reload();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(cell(m, 0, 0), "Jun 26, 2004 (Sat) - PM 06:24:06");
    EXPECT_EQ(cell(m, 0, 1), "ANN, DEFAULT");
    EXPECT_EQ(cell(m, 0, 2), "IN");
    EXPECT_EQ(cell(m, 0, 3), "Front door");
    EXPECT_EQ(cell(m, 0, 4), "Front door");
    EXPECT_EQ(cell(m, 1, 1), "[123456]");
    EXPECT_EQ(cell(m, 1, 2), "N/A");
    EXPECT_EQ(cell(m, 1, 3), "ERROR");
    EXPECT_EQ(cell(m, 1, 4), "DENIED");
    EXPECT_EQ(cell(m, 2, 1), "BOB, ");
    EXPECT_EQ(cell(m, 2, 2), "CLOCK");

    // Holder names are cached until the next reload.
    store.src().execute("UPDATE staffs SET NAME = 'ANNA' WHERE CARDNO = 77");
    // The model still shows the old name until reload, as the comment above the update says.
    EXPECT_EQ(cell(m, 0, 1), "ANN, DEFAULT");
    m.reload();
    EXPECT_EQ(cell(m, 0, 1), "ANNA, DEFAULT");
}

TEST_F(LiveLogModelTest, ReadsOnlyTheWindowsAskedForInLogOrder) {
    {
        // One transaction for all 3000 appends; the rows become visible only at commit.
        Transaction t(store.att());
        // Stamps out of insertion order: the model follows SYSTIME, not the row identity.
        for (int i = 0; i < 3000; ++i) add(day.addSecs(((i * 7919) % 3000) * 60), 1000 + i);
        t.commit();
    }
    LiveLogModel m(store);
    m.reload();
    ASSERT_EQ(m.rowCount(), 3000);
    const int before = m.pageQueries();
    // Ten reads of the newest rows cost a single page query, so one window holds at least these
    // ten rows.
    for (int r = 2999; r >= 2990; --r) m.data(m.index(r, 0));
    EXPECT_EQ(m.pageQueries() - before, 1);  // the newest rows: one window
    auto expectOrder = [&](LiveLogModel& model) {
        // The probes sit on both sides of possible window edges (255/256, 1499 to 1501) and at the
        // last row.
        for (int r : {0, 1, 255, 256, 1499, 1500, 1501, 2743, 2999}) {
            auto rec = model.record(r);
            ASSERT_TRUE(rec) << r;
            EXPECT_EQ(rec->systime, day.addSecs(r * 60)) << r;
            EXPECT_EQ(rec->cardno, 1000 + int((qint64(r) * 1679) % 3000)) << r;
        }
    };
    expectOrder(m);
    // Nine probes need at most eight new queries, since some of them share windows already read.
    EXPECT_LE(m.pageQueries() - before, 8);
    // The same rows through the window keys (key ranges instead of offsets).
    LiveLogModel keyed(store);
    keyed.reload();
    keyed.completeAnchors();
    // Twelve anchors for 3000 rows. expectOrder then checks that reads through key ranges give the
    // same order as reads through offsets.
    EXPECT_EQ(keyed.anchors(), 12);
    expectOrder(keyed);
    // Minute 4000 is later than every other stamp, so after refreshAppended and completeAnchors
    // the read becomes row 3000.
    LogRecord late = add(day.addSecs(4000 * 60), 7);
    keyed.refreshAppended();
    keyed.completeAnchors();
    EXPECT_EQ(keyed.record(3000)->id, late.id);
    // The model m was never refreshed and still has 3000 rows. Rows past the end and negative rows
    // both give an empty record.
    EXPECT_FALSE(m.record(3000));
    EXPECT_FALSE(m.record(-1));
}

TEST_F(LiveLogModelTest, NewReadsAreInsertedAtTheEndAnOlderStampReloads) {
    for (int i = 0; i < 5; ++i) add(day.addSecs(i * 60), 1);
    LiveLogModel m(store);
    m.reload();
    // Reads a window before connecting, so that the signals counted below come only from the
    // refreshes.
    m.data(m.index(4, 0));
    int inserted = 0, reset = 0;
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++reset; });

    LogRecord r = add(day.addSecs(3600), 2);
    m.refreshAppended();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(reset, 0);
    ASSERT_EQ(m.rowCount(), 6);
    EXPECT_EQ(cell(m, 5, 1), "[2]");
    EXPECT_EQ(cell(m, 5, 4), "DENIED");

    // The read's lock is set after its row was posted: the row shows it after the refresh.
    LogTable(store.att()).setLock(r.id, 3);
    m.refreshAppended();
    EXPECT_EQ(cell(m, 5, 4), "COM3");

    // A stamp 30 s after midnight falls between minute 0 and minute 1. The model resets instead of
    // inserting, and the read lands at row 1.
    add(day.addSecs(30), 3);  // an older stamp lands inside the log
    m.refreshAppended();
    EXPECT_EQ(reset, 1);
    ASSERT_EQ(m.rowCount(), 7);
    EXPECT_EQ(cell(m, 1, 1), "[3]");
    EXPECT_EQ(cell(m, 6, 1), "[2]");
}

TEST_F(LiveLogModelTest, DetachedModelTouchesNoDatabase) {
    add(day, 1);
    LiveLogModel m(store);
    m.reload();
    // After detach, rowCount gives 0 and refreshAppended does not touch the closed store. reload
    // after OpenStore shows the row again.
    m.detach();
    store.CloseStore();
    EXPECT_EQ(m.rowCount(), 0);
    m.refreshAppended();
    EXPECT_EQ(m.rowCount(), 0);
    store.OpenStore();
    m.reload();
    EXPECT_EQ(m.rowCount(), 1);
}

}  // namespace
