// What the door decided, stored with each read and shown in the live log.

#include "capture/door_decision.h"

#include <algorithm>

#include "capture_fixture.h"
#include "people/time_profiles.h"
#include "shell/live_log_model.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

class DoorDecisions : public OnBothEngines<CaptureFixture> {};

// One read of each kind over the pseudo-terminal readers: the answer, the stored decision
// and the live log's Door text; refused rows stand out in colour as well.
TEST_P(DoorDecisions, EachReadKeepsWhatTheDoorDecided) {
    setup({{.port = 1, .mode = 1, .lock = 1, .apb = true},
           {.port = 2, .mode = 0},
           {.port = 3, .mode = 1, .lock = 0},
           {.port = 4, .mode = 1, .lock = 4, .bypass = 4}});
    TimeProfile mornings;
    mornings.name = "Mornings";
    mornings.periods = {{6 * 60, 9 * 60}};
    mornings.days.fill(true);
    const int profile = ScheduleStore(store.src()).saveProfile(mornings);
    holder(100, "ANN", {1, 2, 3});
    holder(200, "BOB", {});
    holder(300, "CAROL", {1});
    HolderRecord carol = *StaffTable(store.src()).byCard(300);
    carol.accessgrp = profile;
    StaffTable(store.src()).update(carol);

    struct Case {
        const char* what;
        int port;
        int card;  // -1: the bypass switch
        QString answer;
        Decision decision;
        QString door;
    };
    const Case cases[] = {
        {"unknown card", 1, 999, "~N", Decision::UnknownCard, "refused: unknown card"},
        {"no right", 1, 200, "~N", Decision::NoRight, "refused: no right at this reader"},
        {"outside schedule", 1, 300, "~N", Decision::OutsideSchedule, "refused: outside schedule"},
        {"admitted", 1, 100, "~Y1", Decision::Admitted, "admitted (lock released at COM1)"},
        {"anti-passback", 1, 100, "~N", Decision::AntiPassback, "refused: anti-passback"},
        {"CLOCK reader", 2, 100, "~y", Decision::Accepted, "accepted at a CLOCK reader"},
        {"no lock", 3, 100, "~N", Decision::NoLock, "refused: no lock set for this reader"},
        {"bypass", 4, -1, "~Y1", Decision::Bypass, "bypass"},
    };
    LiveLogModel live(store);
    for (const Case& c : cases) {
        if (c.card < 0)
            capture.HandleBypass(c.port, 0);
        else
            present(c.port, CardFrame(quint32(c.card)));
        EXPECT_EQ(received()[c.port - 1], QStringList{c.answer}) << c.what;
        // the newest row: the bypass press is stamped by the PC's clock, a card read by the
        // reader link's
        const std::vector<LogRecord> all = rows();
        const LogRecord row = *std::max_element(
            all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        EXPECT_EQ(row.cardno, c.card) << c.what;
        EXPECT_EQ(DecisionOf(row.decision), c.decision) << c.what;
        EXPECT_EQ(row.lock, c.decision == Decision::Admitted ? 1 : 0) << c.what;
        live.reload();
        const QModelIndex door =
            live.index(int(LogTable(store.att()).positionOf(row)), LiveLogModel::ColDoor);
        EXPECT_EQ(door.data().toString(), c.door) << c.what;
        EXPECT_EQ(door.data(Qt::BackgroundRole).isValid(), Refused(row.decision)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DoorDecisions, kBothEngines, EngineName);

// The rule alone: the passage state is asked only when everything else admits, a state that
// cannot be read refuses, and a CLOCK reader that sends its own mode has already accepted.
TEST(DecideAtDoor, AsksThePassageLastAndRefusesWhatItCannotKnow) {
    HolderRecord ann;
    ann.cardno = 100;
    ann.com[0] = true;
    struct Case {
        const char* what;
        int readerMode;
        int lockPort;
        bool holderHasRight;
        PassageCheck passage;
        bool passageAsked;
        Decision decision;
        bool release, reject, acceptFirst;
    };
    const Case cases[] = {
        {"passes", 1, 1, true, PassageCheck::Passes, true, Decision::Admitted, true, false, false},
        {"state unknown", 1, 1, true, PassageCheck::Unknown, true, Decision::PassageUnknown, false,
         true, false},
        {"no right: passage never asked", 1, 1, false, PassageCheck::Passes, false,
         Decision::NoRight, false, true, false},
        {"lock port 9 does not exist", 1, 9, true, PassageCheck::Passes, false, Decision::NoLock,
         false, true, false},
        {"CLOCK reader with its own mode, refused at the lock", 0, 1, true, PassageCheck::Refused,
         true, Decision::Accepted, false, false, true},
    };
    for (const Case& c : cases) {
        HolderRecord h = ann;
        h.com[0] = c.holderHasRight;
        DoorInputs in;
        in.port = 1;
        in.readerMode = c.readerMode;
        in.lockPort = c.lockPort;
        in.lockApb = true;
        in.holder = &h;
        bool asked = false;
        const DoorOutcome out = DecideAtDoor(in, [&] {
            asked = true;
            return c.passage;
        });
        EXPECT_EQ(asked, c.passageAsked) << c.what;
        EXPECT_EQ(out.decision, c.decision) << c.what;
        EXPECT_EQ(out.release, c.release) << c.what;
        EXPECT_EQ(out.reject, c.reject) << c.what;
        EXPECT_EQ(out.acceptFirst, c.acceptFirst) << c.what;
    }
}

}  // namespace
