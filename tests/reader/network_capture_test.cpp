// Readers on the network in whole workflows: the capture service through a link that is cut
// and restored, and a stand-alone reader's log, clock and access table through ser2net.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "network_peers.h"
#include "offline/offline_manager.h"
#include "reader/reader_ports.h"
#include "storage/log_table.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/recording_ports.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Collects a program's output and waits for a text in it.
struct Output {
    QProcess& process;
    QByteArray out, err;
    bool Wait(const QByteArray& text, bool fromErr, int timeoutMs = 20000) {
        return WaitUntil(
            [&] {
                out += process.readAllStandardOutput();
                err += process.readAllStandardError();
                return (fromErr ? err : out).contains(text);
            },
            timeoutMs);
    }
    int Count(const QByteArray& text) const { return int(err.count(text)); }
};

enum class Cut { SimulatorListener, Ser2net };

// Reader COM1 is on the network, COM2 on a pseudo-terminal. The capture service logs and
// answers a read on COM1; its peer is stopped by its pid; the operator sees COM1's problem
// with its address while COM2 goes on; the peer is started again and COM1's next read is
// answered and logged without anyone touching the program.
class CutAndRestore : public ::testing::TestWithParam<Cut> {};

TEST_P(CutAndRestore, TheLinkComesBackByItselfAndNoReadIsLost) {
    const bool viaSer2net = GetParam() == Cut::Ser2net;
    if (viaSer2net && !Ser2net::Installed()) GTEST_SKIP() << Ser2net::kMissing;
    TempDataFolder data;
    EnsureDataFolder(data.path());
    {
        Tdsrc store(data.path());
        store.OpenStore();
        store.src().execute("UPDATE reader SET ENABLE = 1, MODE = 1 WHERE PORTNO IN (1, 2)");
    }
    Simulator first, second;
    Ser2net ser2net;
    QString address;
    if (viaSer2net) {
        ASSERT_TRUE(first.Start({}));
        ASSERT_TRUE(ser2net.Start(first.Address(), true));
        address = ser2net.Address();
    } else {
        ASSERT_TRUE(first.Start({"--listen", "tcp://127.0.0.1:0"}));
        address = first.Address();
    }
    ASSERT_TRUE(second.Start({}));
    WriteSettingText("PortDevice1", address);
    WriteSettingText("PortDevice2", second.Address());

    QProcess app;
    app.start(BinaryPath("horalog"), {"--capture-only", "--data", data.path()});
    ASSERT_TRUE(app.waitForStarted());
    Output o{app, {}, {}};
    const QByteArray connected = QString("COM1 (%1) connected").arg(address).toUtf8();
    ASSERT_TRUE(o.Wait("capturing on 2 port(s)", true)) << o.err.constData();
    ASSERT_TRUE(o.Wait(connected, true)) << o.err.constData();

    first.Type("card 1001");
    ASSERT_TRUE(o.Wait("COM1 1001 IN LOCK=DENIED\n", false)) << o.out.constData();
    ASSERT_TRUE(first.WaitForLine("~N"));

    if (viaSer2net)
        ser2net.Kill();
    else
        first.Kill();
    const QByteArray lost = QString("COM1 (%1) unreachable: ").arg(address).toUtf8();
    ASSERT_TRUE(o.Wait(lost, true)) << o.err.constData();

    second.Type("card 2002");
    ASSERT_TRUE(o.Wait("COM2 2002 IN LOCK=DENIED\n", false)) << o.out.constData();
    EXPECT_TRUE(second.WaitForLine("~N"));

    if (viaSer2net) {
        ASSERT_TRUE(ser2net.Restart());
    } else {
        first.seen.clear();
        ASSERT_TRUE(first.Start({"--listen", address}));
    }
    // The first retries come 1, 2, 4 s apart: well inside the wait.
    ASSERT_TRUE(WaitUntil([&] { return o.Wait("", true, 0) && o.Count(connected) >= 2; }, 40000))
        << o.err.constData();
    first.Type("card 1003");
    ASSERT_TRUE(o.Wait("COM1 1003 IN LOCK=DENIED\n", false)) << o.out.constData();
    EXPECT_TRUE(first.WaitForLine("~N"));

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);
    Tdsrc store(data.path());
    store.OpenStore();
    // In the order logged: the reads may share a second, which the log's own order sorts by
    // card.
    std::vector<std::pair<int, int>> rows;
    auto q = store.att().prepare("SELECT READER, CARDNO FROM recorder ORDER BY ID");
    while (q.next()) rows.emplace_back(q.integer("READER"), q.integer("CARDNO"));
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{1, 1001}, {2, 2002}, {1, 1003}}));
}

INSTANTIATE_TEST_SUITE_P(Peers, CutAndRestore,
                         ::testing::Values(Cut::SimulatorListener, Cut::Ser2net),
                         [](const auto& info) {
                             return std::string(info.param == Cut::Ser2net ? "Ser2netStopped"
                                                                           : "SimulatorStopped");
                         });

// A stand-alone reader behind ser2net in RFC 2217 mode: 10,000 records downloaded complete and
// in order, its clock set, and its access table (pages full of 0xFF bytes) uploaded.
TEST(StandAloneThroughSer2net, LogClockAndAccessTableOverRfc2217) {
    if (!Ser2net::Installed()) GTEST_SKIP() << Ser2net::kMissing;
    constexpr int kRecords = 10000;
    TempDataFolder data;
    EnsureDataFolder(data.path());
    Tdsrc store(data.path());
    store.OpenStore();
    Simulator sim;
    ASSERT_TRUE(sim.Start({"--quiet", "--log-records", QString::number(kRecords)}));
    Ser2net ser2net;
    ASSERT_TRUE(ser2net.Start(sim.Address(), true));
    ReaderLinks links;
    TRfidReader& link = links[1];
    link.Enable = true;
    link.Model = 1;
    link.SetDevicePath(ser2net.Address());
    link.SetupPort();
    link.Open();
    ASSERT_TRUE(WaitUntil([&] { return link.Device().LinkUp(); }, 15000));
    RecordingMessages messages;
    RecordingProgress progress;
    OfflineManager manager(links, store, messages, progress);

    const DownloadResult r = manager.Download(1, false);
    ASSERT_EQ(r.outcome, DownloadResult::Outcome::Done) << messages.last().toStdString();
    EXPECT_EQ(r.added, kRecords);
    const std::vector<LogRecord> rows =
        LogTable(store.att()).page(0, kRecords + 1, LogOrder::OldestFirst);
    ASSERT_EQ(rows.size(), size_t(kRecords));
    const DateTime start = EncodeDateTime(2004, 6, 26, 8, 0, 0);
    int wrong = 0;
    for (int i = 0; i < kRecords; ++i) {
        // As the simulator generates them: one a minute, cards 1000 + i % 997, and stored in
        // the order they came.
        const bool ok = rows[size_t(i)].cardno == 1000 + i % 997 &&
                        SecondsBetween(start, rows[size_t(i)].systime) == 60 * i &&
                        (i == 0 || rows[size_t(i)].id > rows[size_t(i - 1)].id);
        if (!ok && ++wrong <= 3)
            ADD_FAILURE() << "record " << i << " card " << rows[size_t(i)].cardno;
    }
    EXPECT_EQ(wrong, 0);

    sim.Type("quiet off");
    sim.Type("state");
    ASSERT_TRUE(sim.WaitForLine("state ", 10000, true));
    ASSERT_TRUE(manager.SynchronizeClock(1)) << messages.last().toStdString();
    EXPECT_TRUE(sim.WaitForLine("packet 00 00 00"));
    EXPECT_FALSE(sim.seen.filter(QRegularExpression("^clock \\d{4}-")).isEmpty());

    for (int k = 0; k < 13; ++k) {
        HolderRecord h;
        h.cardno = 5000 - k;
        h.name = QString("Holder %1").arg(k, 3, 10, QChar('0'));
        StaffTable(store.src()).append(h);
    }
    sim.seen.clear();
    ASSERT_TRUE(manager.UploadCardInformation(1)) << messages.last().toStdString();
    EXPECT_EQ(messages.last(), "Card Information uploaded successfully.");
    sim.Type("state");
    ASSERT_TRUE(sim.WaitForLine("state ", 10000, true));
    const QStringList pages = sim.seen.filter(QRegularExpression("^raw "));
    ASSERT_EQ(pages.size(), 2) << sim.seen.join('\n').toStdString();
    EXPECT_TRUE(pages[0].startsWith("raw 00 00 13 88 FF FF 48 6F 6C")) << pages[0].toStdString();
    EXPECT_EQ(pages[0].size(), 4 + 264 * 3 - 1);
}

}  // namespace
