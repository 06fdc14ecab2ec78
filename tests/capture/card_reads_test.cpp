/*
 * Drives card frames into the capture fixture's reader ports on both storage engines and checks,
 * for each read, the logged recorder row (mode, lock, reader, card) and the tilde commands
 * answered on every port. The fixture helpers are used in a fixed order: holder() and setup()
 * prepare staff and readers, present() feeds one frame, received() collects the answers per port
 * and rows() returns the log. Tests that loop over cases clear the tables they rely on at the top
 * of each pass. Mail records, the system database held by a second connection, and the AutoIO
 * schedule with its one-read override are covered too.
 */
#include <QDir>
#include <QElapsedTimer>

#include "capture/mail_record.h"
#include "capture_fixture.h"
#include "storage/database_choice.h"
#include "storage/postgres_driver.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// One frame to present: the reader port it arrives on and the card number it carries.
struct Read {
    int port;
    int card;
    int cmode = -1;  // -1: plain card frame; else a stamped live frame with this mode
};

// The outcome of one read: the mode and lock logged in its recorder row and what each port was
// sent, where sent[0] is port 1.
struct Expected {
    int mode;
    int lock;
    // Ports left unlisted in a case's initializer default to an empty list, which asserts that
    // nothing was sent there.
    std::array<QStringList, 4> sent;  // tilde commands per port 1..4
};

// One table row: reader settings, the AutoInOut setting, the starting IN/OUT state, and reads with
// their outcomes; expected is indexed by read, so it needs an entry for each read.
struct OutcomeCase {
    const char* name;
    std::vector<ReaderSetup> readers;
    bool autoInOut;
    bool stateIn;
    std::vector<Read> reads;
    std::vector<Expected> expected;
};

// Parameterized over the storage engine; GetParam() tells the server engine from the embedded
// files where behaviour differs.
class CardReads : public OnBothEngines<CaptureFixture> {};

// Worked rows: a lock on the reading port answers there with ~Y and that port's LockTime (~Y3); a
// lock on another enabled link sends ~y to the reader and ~Y4 to port 2 with port 2's own
// LockTime; a lock on a disabled link sends nothing anywhere.
TEST_P(CardReads, OutcomesOfLiveReads) {
    const OutcomeCase cases[] = {
        {"card without holder on an IN reader",
         {{.port = 1, .mode = 1, .lock = 1}},
         false, false,
         {{1, 999}},
         {{1, 0, {QStringList{"~N"}}}}},
        {"holder refused on the reading port, OUT reader with a lock",
         {{.port = 1, .mode = 2, .lock = 1, .apb = true}},
         false, false,
         {{1, 200}},
         {{2, 0, {QStringList{"~N"}}}}},
        {"lock on the reading port with LockTime 3",
         {{.port = 2, .mode = 1, .lock = 2, .lockTime = 3}},
         false, false,
         {{2, 100}},
         {{1, 2, {QStringList{}, QStringList{"~Y3"}}}}},
        {"lock on another enabled link",
         {{.port = 1, .mode = 1, .lock = 2, .lockTime = 1}, {.port = 2, .mode = 1, .lockTime = 4}},
         false, false,
         {{1, 100}},
         {{1, 2, {QStringList{"~y"}, QStringList{"~Y4"}}}}},
        {"lock on another link that is not enabled",
         {{.port = 1, .mode = 1, .lock = 2}, {.port = 2, .enable = false}},
         false, false,
         {{1, 100}},
         {{1, 2, {QStringList{}, QStringList{}}}}},
        {"anti-passback IN, IN again, OUT",
         {{.port = 1, .mode = 1, .lock = 1, .apb = true, .lockTime = 2},
          {.port = 2, .mode = 2, .lock = 2, .apb = true, .lockTime = 2}},
         false, false,
         {{1, 100}, {1, 100}, {2, 100}},
         {{1, 1, {QStringList{"~Y2"}}},
          {1, 0, {QStringList{"~N"}}},
          {2, 2, {QStringList{}, QStringList{"~Y2"}}}}},
        {"CLOCK reader, AutoInOut off: logged CLOCK, accepted, never released",
         {{.port = 1, .mode = 0, .lock = 1}},
         false, true,
         {{1, 100}},
         {{0, 0, {QStringList{"~y"}}}}},
        {"CLOCK reader, AutoInOut on: the IN/OUT state decides",
         {{.port = 1, .mode = 0, .lock = 1}},
         true, true,
         {{1, 100}},
         {{1, 0, {QStringList{"~y"}}}}},
        {"stamped live read cmode 2 on a CLOCK reader refused without ~N",
         {{.port = 1, .mode = 0, .lock = 3}},
         false, false,
         {{1, 100, 2}},
         {{2, 0, {QStringList{"~y"}}}}},
    };
    // Each case starts from an empty log, no holders, no apb states and every reader disabled, so
    // passage states and reader settings cannot carry over from the previous case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.att().execute("DELETE FROM recorder");
        store.src().execute("DELETE FROM staffs; DELETE FROM apb");
        store.src().execute("UPDATE reader SET ENABLE = 0, OUTPORT = 0, APB = 0");
        WriteSettingBool("AutoInOut", c.autoInOut);
        capture.autoIO().SetIOState(c.stateIn);
        // The holders must be re-created on every pass because the staffs delete above removes
        // them; ANN has rights on ports 1 and 2, BOB on none.
        holder(100, "ANN", {1, 2});
        holder(200, "BOB", {});
        setup(c.readers);
        // Drains answers left from the setup so that the first read's comparison sees only its own
        // commands.
        received(50);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const Read& r = c.reads[i];
            // A negative cmode sends a plain card frame; otherwise a live, not stored, stamped
            // frame dated with the fixture's current time and carrying cmode as its mode.
            present(r.port, r.cmode < 0 ? CardFrame(r.card)
                                        : StampedCardFrame(false, r.cmode,
                                                           EncodeStamp(now), r.card));
            auto got = received();
            auto all = rows();
            // The log is not cleared between reads of one case, so read i must leave exactly i + 1
            // rows and the newest one is checked.
            ASSERT_EQ(all.size(), i + 1);
            EXPECT_EQ(all.back().mode, c.expected[i].mode) << "read " << i;
            EXPECT_EQ(all.back().lock, c.expected[i].lock) << "read " << i;
            EXPECT_EQ(all.back().reader, r.port);
            EXPECT_EQ(all.back().cardno, r.card);
            // All four ports are compared, which also proves that no stray command went to a port
            // the case lists as empty.
            for (int p = 0; p < 4; ++p)
                EXPECT_EQ(got[p], c.expected[i].sent[p]) << "read " << i << " port " << p + 1;
        }
    }
}

// ANN enters on port 1 and leaves on port 2, so the apb table must hold only card 100 in state 2;
// BOB has a right only on port 2, and his refusal on port 1 must not add an apb row.
TEST_P(CardReads, AntiPassbackStateAndRefusedHolderLeavesApbUntouched) {
    holder(100, "ANN", {1, 2});
    holder(200, "BOB", {2});
    setup({{.port = 1, .mode = 1, .lock = 1, .apb = true},
           {.port = 2, .mode = 2, .lock = 2, .apb = true}});
    present(1, CardFrame(100));
    present(2, CardFrame(100));
    present(1, CardFrame(200));  // no right on port 1
    auto q = store.src().prepare("SELECT CARDNO, STATE FROM apb ORDER BY CARDNO");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer("CARDNO"), 100);
    EXPECT_EQ(q.integer("STATE"), 2);
    EXPECT_FALSE(q.next());
}

// A stored frame is a replayed read: it must get only the ~A acknowledgement and a log row, with
// no door action, beep, photo or mail, even though mail is enabled for every read.
TEST_P(CardReads, StoredReadIsLoggedAndAcknowledgedOnly) {
    WriteSettingBool("EmailEnabled", true);
    WriteSettingBool("EmailStaffOnly", false);
    holder(100, "ANN", {1});
    setup({{.port = 1, .mode = 1, .lock = 1}});
    int photos = 0;
    capture.feedback.showHolderPhoto = [&](const QImage&) { ++photos; };
    const DateTime readerTime = EncodeDateTime(2004, 6, 26, 7, 59, 30);
    present(1, StampedCardFrame(true, 2, EncodeStamp(readerTime), 100));
    auto got = received();
    EXPECT_EQ(got[0], QStringList{"~A"});
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].systime, readerTime);
    // The mode comes from the frame's mode byte 2, not from the IN reader's mode 1.
    EXPECT_EQ(all[0].mode, 2);
    EXPECT_EQ(all[0].lock, 0);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(photos, 0);
    auto mails = store.src().prepare("SELECT count(*) FROM emails");
    mails.next();
    EXPECT_EQ(mails.value(0).toInt(), 0);
}

// Frames whose stamp is not a real date, or whose mode byte is out of range, must still be logged:
// at the fixture's time with a clock-lost report for the port, and in the reader's mode 2 (OUT).
TEST_P(CardReads, InvalidStampsAndModesAreLoggedAtArrivalInTheReadersMode) {
    holder(100, "ANN", {1});
    setup({{.port = 1, .mode = 2, .lock = 1, .lockTime = 3}});
    // Each link's clock returns the fixture's now, so the arrival time that replaces a bad stamp
    // equals the expected logged time.
    for (int p = 1; p <= kPorts; ++p) links.link(p)->SetClock([this] { return now; });
    std::vector<int> clockLost;
    capture.feedback.readerClockLost = [&](int port) { clockLost.push_back(port); };
    const DateTime readerTime = EncodeDateTime(2004, 6, 26, 7, 59, 30);
    const qint32 noDate = EncodeStamp(2004, 2, 30, 10, 0, 0);  // the 30th of February
    struct Case {
        const char* name;
        bool stored;
        int modeByte;
        qint32 stamp;
        DateTime logged;
        int mode;
        bool clockLost;
    };
    // Mode bytes 1 and 0 stand as given, while 5 and 127 fall back to the reader's mode 2; -1 and
    // 0 stamps and the 30th of February count as having no date.
    const Case cases[] = {
        {"valid stamp and mode", false, 1, EncodeStamp(readerTime), readerTime, 1, false},
        {"no date", false, 1, noDate, now, 1, true},
        {"stamp of all ones", false, 1, -1, now, 1, true},
        {"mode 5: the reader's own (OUT)", false, 5, EncodeStamp(readerTime), readerTime, 2, false},
        {"mode 127 and no date", false, 127, 0, now, 2, true},
        {"stored read without a date", true, 0, noDate, now, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log on each pass lets the single-row assertion check only this case's read.
        store.att().execute("DELETE FROM recorder");
        clockLost.clear();
        present(1, StampedCardFrame(c.stored, c.modeByte, c.stamp, 100));
        // The answers are drained and discarded; this test checks only the log row and the clock
        // reports.
        received();
        const auto all = rows();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].systime, c.logged);
        EXPECT_EQ(all[0].mode, c.mode);
        EXPECT_EQ(clockLost, c.clockLost ? std::vector<int>{1} : std::vector<int>{});
    }
}

// An import, a bulk change or another station's transaction holds the system database for
// seconds: no door decision waits on it. On the embedded files the station's own passage
// states decide, and reach the file once it is free; on the server a state another transaction
// holds refuses, for an inside holder's second entry must never pass.
TEST_P(CardReads, AnAntiPassbackDoorNeverWaitsOnAnotherWriter) {
    holder(100, "ANN", {1, 2});
    setup({{.port = 1, .mode = 1, .lock = 1, .apb = true, .lockTime = 2},
           {.port = 2, .mode = 2, .lock = 2, .apb = true, .lockTime = 2}});
    QString note;
    capture.feedback.passageUnknown = [&](int card, int port) {
        note = PassageUnknownText(card, port);
    };
    // This admitted IN read puts ANN inside before the second connection takes its lock.
    present(1, CardFrame(100));
    EXPECT_EQ(received()[0], QStringList{"~Y2"});  // inside now

    const bool server = GetParam() == Engine::Server;
    // The second connection is the competing writer: a server session on the chosen URL, or the
    // embedded system database file opened read-write with its password.
    auto other = server ? OpenServerDatabase(ChosenDatabaseUrl(), OpenMode::ReadWrite)
                        : OpenDatabase(QDir(data.path()).filePath(kSysDbFile), kSysDbPassword,
                                       OpenMode::ReadWrite);
    // Reads card 100's apb state through the second connection, giving 0 when the card has no row.
    auto fileState = [&] {
        auto q = other->prepare("SELECT STATE FROM apb WHERE CARDNO = 100");
        return q.next() ? q.integer("STATE") : 0;
    };
    // On the server the apb row itself is locked FOR UPDATE; on the embedded file BEGIN IMMEDIATE
    // plus an update of staffs holds the whole file's write lock.
    if (server) {
        other->execute("BEGIN");
        other->execute("SELECT STATE FROM apb WHERE CARDNO = 100 FOR UPDATE");
    } else {
        other->execute("BEGIN IMMEDIATE");
        other->execute("UPDATE staffs SET MEMO = 'importing'");
    }
    struct Step {
        int port;
        QString answer;
        int lock;
    };
    // On the server both reads are refused with lock 0, since the state cannot be read; on the
    // embedded files the station's own state refuses the second IN and admits the OUT with ~Y2 on
    // lock 2.
    const std::vector<Step> steps = server ? std::vector<Step>{{1, "~N", 0}, {2, "~N", 0}}
                                           : std::vector<Step>{{1, "~N", 0}, {2, "~Y2", 2}};
    for (const Step& s : steps) {
        QElapsedTimer took;
        took.start();
        present(s.port, CardFrame(100));
        const qint64 ms = took.elapsed();
        EXPECT_EQ(received()[s.port - 1], QStringList{s.answer}) << "COM" << s.port;
        EXPECT_EQ(rows().back().lock, s.lock);
        // Each answer must come within 1.5 s while the other writer still holds its lock.
        EXPECT_LT(ms, 1500) << "the decision waited on the other writer";
        std::printf("COM%d read beside a held write lock answered in %lld ms\n", s.port, ms);
    }
    if (server) {
        EXPECT_EQ(note,
                  "card 100 at COM2 refused: its anti-passback state could not be read in time");
    } else {
        EXPECT_EQ(note, "");
        // State 1 means the OUT passage has not reached the file yet, because the other writer
        // still holds it.
        EXPECT_EQ(fileState(), 1);  // the writer still holds the file
    }
    other->execute("ROLLBACK");
    if (!server) {
        // Once the lock is released, the pending state 2 must reach the file within 3 s.
        EXPECT_TRUE(WaitUntil([&] { return fileState() == 2; }, 3000)) << "the passage was lost";
    }

    // On the server the OUT was never recorded, so ANN is still inside and a new IN is refused; on
    // the embedded files she is out and is admitted again.
    present(1, CardFrame(100));  // inside on the server, out on the embedded files
    EXPECT_EQ(received()[0], QStringList{server ? "~N" : "~Y2"});
}

TEST_P(CardReads, MailRecords) {
    // The example of the ANN / SALES read.
    ReaderNames names{"Front", "Back", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
    const DateTime stamp = EncodeDateTime(2004, 6, 26, 18, 24, 6);
    // With these arguments the message reads name and card, group, the long date, IN, the reader
    // name Front and DENIED, and the attachment is the picture path for card 123 at that time.
    MailRecord m = BuildMailRecord("ANN", 123, "SALES", stamp, 1, 1, 0, names);
    EXPECT_EQ(m.title, "[2004/06/26 PM06:24:06] ANN, SALES");
    EXPECT_EQ(m.msg,
              "ANN [123]\r\nSALES\r\nJune 26, 2004 Saturday  PM06:24:06\r\nIN\r\nFront\r\n"
              "DENIED\r\n");
    EXPECT_EQ(m.attach, PicturePath(123, stamp));

    // Through the handler: staff only queues nothing for a card without holder; otherwise
    // the first line carries the card number twice, and a last line what the door decided.
    setup({{.port = 1, .mode = 1, .lock = 2}});
    WriteSettingBool("EmailEnabled", true);
    // Card 1234567 has no holder; with mail enabled and staff-only left at its setting, no mail
    // may be queued.
    capture.HandleCardRead(false, 1, 1234567, stamp, -1);
    auto count = [&] {
        auto q = store.src().prepare("SELECT count(*) FROM emails");
        q.next();
        return q.value(0).toInt();
    };
    EXPECT_EQ(count(), 0);
    WriteSettingBool("EmailStaffOnly", false);
    // With staff-only off the same read queues one mail whose title is just the time and card
    // number, and whose group line is empty.
    capture.HandleCardRead(false, 1, 1234567, stamp, -1);
    ASSERT_EQ(count(), 1);
    auto q = store.src().prepare("SELECT TITLE, MSG FROM emails");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text("TITLE"), "[2004/06/26 PM06:24:06] 1234567");
    EXPECT_TRUE(q.text("MSG").startsWith("1234567 [1234567]\r\n\r\n"));
    // the door's decision follows the six lines
    EXPECT_TRUE(q.text("MSG").endsWith("IN\r\nCOM1\r\nCOM2\r\nDoor: refused: unknown card\r\n"))
        << q.text("MSG").toStdString();
}

TEST_P(CardReads, FeedbackOrderAndOverrideForOneReadOnly) {
    // The iotime bounds are fractions of a day: 8/24.0 is 08:00, so the windows are 08:00–12:00
    // and 13:00–17:00.
    store.src().execute(
        "INSERT INTO iotime (tfrom, tto) VALUES (8 / 24.0, 12 / 24.0), (13 / 24.0, 17 / 24.0)");
    WriteSettingBool("AutoInOut", true);
    WriteSettingBool("AutoOverride", true);
    holder(100, "ANN", {1});
    setup({{.port = 1, .mode = 0}});
    QStringList order;
    capture.feedback.showRecordCount = [&] { order << "count"; };
    capture.feedback.showHolderPhoto = [&](const QImage&) { order << "photo"; };
    capture.autoIO().onStateChanged = [&](bool in) { order << (in ? "IN" : "OUT"); };
    capture.feedback.showCapture = [&](const QImage&) { order << "capture"; };
    // With AutoOverride on, the evaluation at 10:00 sets IN and arms the override that turns the
    // next read into OUT.
    capture.EvaluateAutoIO(now);  // 10:00: IN
    ASSERT_TRUE(capture.autoIO().state());
    ASSERT_TRUE(capture.autoIO().Override());  // flipped to OUT for the next read
    order.clear();
    present(1, CardFrame(100));
    // The overridden read logs mode 2, and the callbacks run as count, photo, the state change
    // back to IN, then capture.
    EXPECT_EQ(rows().back().mode, 2);
    EXPECT_EQ(order, (QStringList{"count", "photo", "IN", "capture"}));
    present(1, CardFrame(100));
    // The override covers one read only: the next one logs the scheduled mode 1.
    EXPECT_EQ(rows().back().mode, 1);
}

TEST_P(CardReads, AutoInOutSchedule) {
    store.src().execute(
        "INSERT INTO iotime (tfrom, tto) VALUES (8 / 24.0, 12 / 24.0), (13 / 24.0, 17 / 24.0)");
    AutoIO io;
    // switched off: the state stays as it is
    io.SetIOState(true);
    // AutoInOut is still off here, so an evaluation at 07:00 leaves the manually set IN state
    // alone.
    io.EvaluateAutoIO(store, EncodeTime(7, 0, 0));
    EXPECT_TRUE(io.state());
    WriteSettingBool("AutoInOut", true);
    struct Case {
        int h, m, s;
        bool in;
    };
    // A window's start is inclusive and its end exclusive: 08:00 and 13:00 are IN, 12:00 and 17:00
    // are OUT.
    const Case cases[] = {{7, 59, 59, false}, {8, 0, 0, true},   {12, 0, 0, false},
                          {12, 59, 59, false}, {13, 0, 0, true}, {17, 0, 0, false}};
    for (const auto& c : cases) {
        io.EvaluateAutoIO(store, EncodeDateTime(2004, 6, 26, c.h, c.m, c.s));
        EXPECT_EQ(io.state(), c.in) << c.h << ":" << c.m << ":" << c.s;
    }
    // override: only when allowed; five ticks, minute changes ignored meanwhile
    EXPECT_FALSE(io.Override());
    WriteSettingBool("AutoOverride", true);
    // At 09:00, inside a window, the allowed override inverts the state to OUT.
    io.EvaluateAutoIO(store, EncodeTime(9, 0, 0));
    ASSERT_TRUE(io.Override());
    EXPECT_FALSE(io.state());
    // Four ticks from 09:00:58 to 09:01:01 cross a minute boundary yet keep OUT; the fifth tick,
    // at 09:01:03, ends the override and restores IN.
    for (int i = 0; i < 4; ++i) io.Tick(store, EncodeTime(9, 0, 58).addSecs(i));
    EXPECT_FALSE(io.state());
    io.Tick(store, EncodeTime(9, 1, 3));
    EXPECT_TRUE(io.state());
    // without an override a tick re-evaluates when the minute changes, not within the minute
    io.SetIOState(false);
    // 09:01:30 falls in the same minute as the last tick, so nothing is re-evaluated; 09:02:00 is
    // a new minute and re-evaluates to IN.
    io.Tick(store, EncodeTime(9, 1, 30));
    EXPECT_FALSE(io.state());
    io.Tick(store, EncodeTime(9, 2, 0));
    EXPECT_TRUE(io.state());
    // with the store closed nothing changes
    io.SetIOState(false);
    // With the store closed the schedule cannot be read, so evaluation leaves the state as it is.
    store.CloseStore();
    io.EvaluateAutoIO(store, EncodeTime(9, 0, 0));
    EXPECT_FALSE(io.state());
}

// Runs every CardReads test once per engine in kBothEngines, named by EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, CardReads, kBothEngines, EngineName);

}  // namespace
