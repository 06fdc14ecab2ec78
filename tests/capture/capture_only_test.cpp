/*
 * End-to-end tests that start `horalog --capture-only` as a separate process on a temporary data
 * folder, with the settings it needs written before the start. waitForText is the shared helper:
 * it polls a process's stdout or stderr into a buffer until some text appears or the time runs
 * out. One test drives the reader simulator through a pseudo-terminal and checks the printed line,
 * the reader's answer, the web page and the stored row. Another holds more idle web connections
 * than the service's open-file limit. A third starts beside a damaged log, then runs the repair
 * and checks each read is merged once.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>

#include "maintenance/log_repair.h"
#include "storage/log_table.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/damaged_log.h"
#include "support/free_port.h"
#include "support/pty.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// seen accumulates across calls, so text read by an earlier wait can still satisfy a later one;
// callers clear the buffer when they need fresh output. Each pass waits at most 20 ms for data.
bool waitForText(QProcess& p, QByteArray& seen, const QByteArray& text, bool fromStderr,
                 int timeoutMs = 5000) {
    return WaitUntil(
        [&] {
            p.waitForReadyRead(20);
            seen += fromStderr ? p.readAllStandardError() : p.readAllStandardOutput();
            return seen.contains(text);
        },
        timeoutMs);
}

// The headless service and the simulator on a pseudo-terminal: a typed card read becomes a row
// and a printed line, the simulator sees the reader's answer, and the web pages (switched on)
// list the read.
TEST(CaptureOnly, SimulatorReadBecomesRowAndLine) {
    TempDataFolder data;
    EnsureDataFolder(data.path());
    {
        Tdsrc store(data.path());
        store.OpenStore();
        // MODE = 1 on port 1 is why the typed read is printed as IN and stored with mode 1.
        store.src().execute("UPDATE reader SET ENABLE = 1, MODE = 1 WHERE PORTNO = 1");
    }
    QProcess sim;
    sim.start(BinaryPath("horalog-readersim"), {});
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray simOut;
    // The simulator's first line is "pty " followed by its device path; the text after those four
    // characters becomes PortDevice1.
    ASSERT_TRUE(waitForText(sim, simOut, "\n", false));
    ASSERT_TRUE(simOut.startsWith("pty "));
    WriteSettingText("PortDevice1", QString::fromUtf8(simOut.mid(4).trimmed()));
    // The web server gets a loopback port found free, and WebEnabled is switched back off at the
    // end of the test.
    const int webPort = horalog::testing::FreeLoopbackPort();
    WriteSettingBool("WebEnabled", true);
    WriteSettingInt("WebPort", webPort);

    QProcess app;
    app.start(BinaryPath("horalog"), {"--capture-only", "--data", data.path()});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray appErr, appOut;
    // The card is typed only once the service reports its one port, since the service only hears a
    // read on an open port.
    ASSERT_TRUE(waitForText(app, appErr, "capturing on 1 port(s)", true)) << appErr.constData();

    sim.write("card 1234567\n");
    // Card 1234567 has no holder, so the lock is DENIED and the simulator should then receive
    // "~N".
    ASSERT_TRUE(waitForText(app, appOut, "COM1 1234567 IN LOCK=DENIED\n", false))
        << appOut.constData();
    // Cleared so the simulator's earlier "pty" line cannot satisfy the wait for the reader's
    // answer.
    simOut.clear();
    ASSERT_TRUE(waitForText(sim, simOut, "~N", false)) << simOut.constData();
    ASSERT_TRUE(waitForText(
        app, appErr, QString("web reporter at http://0.0.0.0:%1/\n").arg(webPort).toUtf8(), true))
        << appErr.constData();
    httplib::Client web("127.0.0.1", webPort);
    auto page = web.Get("/logs");
    ASSERT_TRUE(page);
    // The page row holds the bracketed card, an empty name cell, IN and COM1.
    EXPECT_NE(page->body.find("<td>[1234567]</td><td></td><td>IN</td><td>COM1</td>"),
              std::string::npos)
        << page->body;

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(5000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    sim.closeWriteChannel();
    sim.waitForFinished(3000);
    WriteSettingBool("WebEnabled", false);

    Tdsrc store(data.path());
    store.OpenStore();
    // Read after the service has stopped: the newest row must be this read, with card 1234567,
    // mode 1 and reader 1.
    auto last = LogTable(store.att()).last();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->cardno, 1234567);
    EXPECT_EQ(last->mode, 1);
    EXPECT_EQ(last->reader, 1);
}

// A service starts with the soft limit of 1,024 open files that systemd gives by default: more
// idle connections to the web pages than that still leave room for a real request.
TEST(CaptureOnly, WebPagesAnswerBesideMoreIdleConnectionsThanTheDefaultFileLimit) {
    constexpr int kIdle = 1100;
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    // With kIdle at 1100 the hard limit must reach 2 * 1100 + 100 = 2300, or the test is skipped.
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 2 * kIdle + 100)
        GTEST_SKIP() << "the hard limit of open files is below " << 2 * kIdle + 100;
    // This test holds the thousand connections itself.
    rlimit raised = own;
    // The test's own soft limit goes up to the hard limit so it can hold 1100 sockets; the
    // original is restored at the end.
    raised.rlim_cur = own.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);

    TempDataFolder data;
    EnsureDataFolder(data.path());
    const int webPort = horalog::testing::FreeLoopbackPort();
    WriteSettingBool("WebEnabled", true);
    WriteSettingInt("WebPort", webPort);
    QProcess app;
    const QString hard =
        own.rlim_max == RLIM_INFINITY ? "unlimited" : QString::number(own.rlim_max);
    // prlimit starts the service with a soft limit of 1024 and the hard limit unchanged, written
    // "unlimited" when it is RLIM_INFINITY.
    app.start("prlimit", {"--nofile=1024:" + hard, "--", BinaryPath("horalog"), "--capture-only",
                          "--data", data.path()});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray appErr;
    ASSERT_TRUE(waitForText(
        app, appErr, QString("web reporter at http://0.0.0.0:%1/\n").arg(webPort).toUtf8(), true))
        << appErr.constData();

    std::vector<int> idle;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(webPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each idle socket must connect; on a failure the message gives its index.
    for (int i = 0; i < kIdle; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << i;
    }
    RunEventsFor(300);  // the server takes them in

    httplib::Client web("127.0.0.1", webPort);
    // Timeouts of 20 seconds let a slow page still return with a measured time instead of failing
    // early; the check itself wants under 2000 ms.
    web.set_connection_timeout(20);
    web.set_read_timeout(20);
    QElapsedTimer took;
    took.start();
    const auto page = web.Get("/logs");
    const qint64 ms = took.elapsed();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Without room for it the page waited for an idle connection to time out (10 s).
    EXPECT_LT(ms, 2000);
    RecordProperty("page_ms", int(ms));
    std::printf("an ordinary page beside %d idle connections: %lld ms\n", kIdle, ms);

    // The idle sockets are closed before the service is stopped, and the test's own file limit is
    // put back last.
    for (int fd : idle) ::close(fd);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(5000));
    WriteSettingBool("WebEnabled", false);
    setrlimit(RLIMIT_NOFILE, &own);
}

// A damaged log does not stop the doors: the service starts beside it, decides from the system
// database, answers every read and keeps it in the journal; the repair then brings each read
// into the mended log once.
TEST(CaptureOnly, ADamagedLogKeepsTheDoorsGoingAndTheRepairMergesTheirReadsOnce) {
    TempDataFolder data;
    // The log is damaged before the service ever opens the folder, and the store must report the
    // damage on opening.
    WriteDamagedLog(data.path(), 3000);
    {
        Tdsrc store(data.path());
        store.OpenStore();
        ASSERT_FALSE(store.logDamage().isEmpty());
        // Port 1 is enabled with mode 1 and OUTPORT 1, and holder 777 is added with com[0] set, so
        // only card 777 can be admitted.
        store.src().execute("UPDATE reader SET ENABLE = 1, MODE = 1, OUTPORT = 1 WHERE PORTNO = 1");
        HolderRecord h;
        h.cardno = 777;
        h.name = "Ada";
        h.workgrp = 1;
        h.com[0] = true;
        StaffTable(store.src()).append(h);
    }
    QProcess sim;
    sim.start(BinaryPath("horalog-readersim"), {});
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray simOut;
    ASSERT_TRUE(waitForText(sim, simOut, "\n", false));
    WriteSettingText("PortDevice1", QString::fromUtf8(simOut.mid(4).trimmed()));

    QProcess app;
    app.start(BinaryPath("horalog"), {"--capture-only", "--data", data.path()});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray appErr, appOut;
    ASSERT_TRUE(waitForText(app, appErr, "capturing on 1 port(s)", true)) << appErr.constData();
    // The damage is reported on stderr, yet capture still starts on its one port.
    EXPECT_TRUE(appErr.contains("System Error: attend.mdb is damaged (")) << appErr.constData();

    // One read by the known holder 777 and one by card 999, which has no holder; each pairs the
    // typed line, the printed line and the reader's answer.
    const struct {
        const char* typed;
        const char* line;
        const char* answer;
    } reads[] = {
        {"card 777\n", "COM1 777 IN LOCK=COM1\n", "~Y3"},
        {"card 999\n", "COM1 999 IN LOCK=DENIED\n", "~N"},
    };
    for (const auto& r : reads) {
        simOut.clear();
        sim.write(r.typed);
        ASSERT_TRUE(waitForText(app, appOut, r.line, false)) << appOut.constData();
        ASSERT_TRUE(waitForText(sim, simOut, r.answer, false)) << simOut.constData();
    }
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(5000));
    EXPECT_EQ(app.exitCode(), 0);
    sim.closeWriteChannel();
    sim.waitForFinished(3000);

    QProcess repair;
    // The repair runs to completion with --swap and must exit with 0 within 30 seconds.
    repair.start(BinaryPath("horalog"), {"repair", "--swap", "--data", data.path()});
    ASSERT_TRUE(repair.waitForFinished(30000));
    ASSERT_EQ(repair.exitCode(), 0) << repair.readAllStandardOutput().constData();

    // Opened twice: a second opening merges nothing more.
    for (int opening = 0; opening < 2; ++opening) {
        Tdsrc store(data.path());
        store.OpenStore();
        EXPECT_TRUE(store.logDamage().isEmpty());
        // After the repair the journal is empty, and each card has exactly one row: 777 with lock
        // 1 and 999 with lock 0.
        EXPECT_EQ(store.journal().count(), 0);
        auto q = store.att().prepare(
            "SELECT CARDNO, count(*) AS N, max(LOCK) AS L FROM recorder "
            "WHERE CARDNO IN (777, 999) GROUP BY CARDNO ORDER BY CARDNO");
        QStringList found;
        while (q.next())
            found << QString("%1x%2 lock %3")
                         .arg(q.integer("CARDNO"))
                         .arg(q.integer("N"))
                         .arg(q.integer("L"));
        EXPECT_EQ(found, QStringList({"777x1 lock 1", "999x1 lock 0"}));
    }
}

}  // namespace
