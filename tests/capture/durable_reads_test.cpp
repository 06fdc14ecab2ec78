// A read is answered only once its row, its passage and its LOCK are committed: the capture
// service killed with SIGKILL at points throughout a read's transaction leaves every read the
// reader heard an answer to in the log, with its LOCK, on either engine.
#include <gtest/gtest.h>

#include <QSettings>
#include <QThread>
#include <set>

#include "../storage/engines.h"
#include "service_process.h"
#include "storage/log_table.h"
#include "storage/settings.h"
#include "storage/staff_table.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

class DurableReads : public ::testing::TestWithParam<Engine> {};

TEST_P(DurableReads, AnsweredReadSurvivesAKillWithItsLock) {
    TempDataFolder data;
    QString url;
    if (GetParam() == Engine::Server) {
        HORALOG_NEW_SERVER_DATABASE(serverUrl);
        url = serverUrl;
    }
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    QSettings(SettingsFilePath(), QSettings::IniFormat).clear();
    WriteSettingText("PortDevice1", pty.slavePath());
    constexpr int kCards = 400;
    {
        // An IN door with anti-passback that releases its own lock: each first read of a card
        // takes a passage and releases the lock, all in the read's one commit.
        EnsureDataFolder(data.path());
        std::unique_ptr<Tdsrc> store = url.isEmpty() ? std::make_unique<Tdsrc>(data.path())
                                                     : std::make_unique<Tdsrc>(data.path(), url);
        store->OpenStore();
        store->src().execute(
            "UPDATE reader SET ENABLE = 1, MODE = 1, OUTPORT = 1, LOCKTIME = 1, APB = 1 WHERE "
            "PORTNO = 1");
        Transaction t(store->src());
        for (int card = 1; card <= kCards; ++card) {
            HolderRecord h;
            h.cardno = card;
            h.name = QString("Holder %1").arg(card);
            h.com[0] = true;
            StaffTable(store->src()).append(h);
        }
        t.commit();
    }

    // Where in the read the kill falls: right after the frame, a little later, ..., and after
    // the answer (µs after the frame was written).
    const int kKillAfterUs[] = {0, 100, 300, 600, 1000, 2000, 4000, 10000};
    std::set<int> answered;
    int card = 0;
    for (int killAfter : kKillAfterUs) {
        SCOPED_TRACE(killAfter);
        ServiceProcess service(data.path(), url);
        ASSERT_TRUE(service.waitErr("capturing on 1 port(s)")) << service.err.constData();
        // A few reads answered in full, then one cut short.
        for (int i = 0; i < 3; ++i) {
            ++card;
            const QByteArray answer = Exchange(pty, card);
            ASSERT_TRUE(answer.contains("Y1")) << card << ": " << answer.toHex().constData();
            answered.insert(card);
        }
        ++card;
        pty.readNow();
        pty.write(CardFrame(card));
        if (killAfter > 0) QThread::usleep(killAfter);
        service.kill();
        if (pty.readNow().contains("Y1")) answered.insert(card);
    }

    // The log after the last kill, read as the next start reads it.
    EnsureDataFolder(data.path());
    std::unique_ptr<Tdsrc> store = url.isEmpty() ? std::make_unique<Tdsrc>(data.path())
                                                 : std::make_unique<Tdsrc>(data.path(), url);
    store->OpenStore();
    std::map<int, int> locks;  // card -> LOCK
    auto q = store->att().prepare("SELECT CARDNO, LOCK FROM recorder");
    while (q.next()) locks[q.integer("CARDNO")] = q.integer("LOCK");
    for (int c : answered) {
        ASSERT_TRUE(locks.count(c)) << "answered read of card " << c << " is not in the log";
        EXPECT_EQ(locks[c], 1) << "card " << c;
    }
    // Each passage taken is in the states with its row (a read not answered may be missing
    // from both, never from one).
    auto apb = store->src().prepare("SELECT CARDNO, STATE FROM apb");
    std::map<int, int> states;
    while (apb.next()) states[apb.integer("CARDNO")] = apb.integer("STATE");
    for (const auto& [c, lock] : locks) {
        if (lock == 0) continue;
        EXPECT_EQ(states[c], 1) << "card " << c << " passed, but its passage state is lost";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DurableReads, kBothEngines, EngineName);

}  // namespace
