// `horalog readers`: readers set by command follow the reader editor's rules, land in the
// audit trail, and a reader switched on so answers a card once the service reloads.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>

#include "reader/frames.h"
#include "support/free_port.h"
#include "support/program_run.h"
#include "support/pty.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Runs the horalog binary in a private home for every step, with a data folder under it that the
// first command creates. The first test sets readers by key=value words and reads them back
// through `readers list` with the column spacing collapsed. It also checks the audit trail, and a
// table of refusals that must leave COM4 at its defaults. The second test starts a capture-only
// service and, while it runs, turns on a reader and the web pages by command. It then sends SIGHUP
// and watches standard error for the port and the web reporter to open. Finally it writes a card
// frame into a pseudo-terminal and expects the admitting reply.
class ReadersCommand : public ::testing::Test {
protected:
    ProgramRun run(const QStringList& args) {
        // Each run gets 20 seconds; --data goes after the command words.
        return RunToEnd(BinaryPath("horalog"), args + QStringList{"--data", data()},
                        home_.environment(), 20000);
    }
    QString data() const { return home_.path() + "/data"; }
    // The line of a port in `readers list`, its columns one space apart.
    QString listed(int port) {
        const ProgramRun list = run({"readers", "list"});
        EXPECT_EQ(list.status, 0) << list.err.toStdString();
        for (const QString& line : list.out.split('\n'))
            if (line.startsWith(QString("COM%1 ").arg(port))) return line.simplified();
        return {};
    }
    PrivateHome home_;
};

TEST_F(ReadersCommand, SetFollowsTheEditorsRulesAndIsAudited) {
    // A fresh COM2 at its defaults; its default device is /dev/ttyS1, one below the port number,
    // just as COM4's is /dev/ttyS3.
    EXPECT_EQ(listed(2), "COM2 0 CLOCK 0 0 3 0 0 0 0 /dev/ttyS1 COM2");
    const ProgramRun set =
        run({"readers", "set", "COM2", "mode=OUT", "lock=3", "bypass=4", "release=7", "apb=yes",
             "motion=10", "description=Back, gate", "device=/dev/ttyUSB0", "enabled=1"});
    EXPECT_EQ(set.status, 0) << set.err.toStdString();
    // apb=yes is listed as 1, and the description keeps its comma and space.
    EXPECT_EQ(listed(2), "COM2 1 OUT 3 4 7 0 1 0 10 /dev/ttyUSB0 Back, gate");
    // CLOCK takes anti-passback and both locks away, as the editor's mode change does; a blank
    // description becomes the port name and a blank device the port's default.
    EXPECT_EQ(run({"readers", "set", "COM2", "mode=clock", "description=", "device="}).status, 0);
    // The release time of 7 and the motion value of 10 survive the switch back to CLOCK; only the
    // locks and anti-passback are cleared.
    EXPECT_EQ(listed(2), "COM2 1 CLOCK 0 0 7 0 0 0 10 /dev/ttyS1 COM2");
    // A reader in IN mode with no lock is stored, with status 0, but the output ends with a note
    // that every card will be refused.
    const ProgramRun note = run({"readers", "set", "COM3", "mode=IN"});
    EXPECT_TRUE(note.out.endsWith(
        "Without a lock to release, this reader refuses every card; its reads are still "
        "logged.\n"))
        << note.out.toStdString();

    const ProgramRun audit = run({"audit"});
    // One audit entry for each of the two COM2 changes; the COM3 change is not counted here.
    EXPECT_EQ(audit.out.count("Reader set-up changed  COM2"), 2) << audit.out.toStdString();
    EXPECT_TRUE(
        audit.out.contains("after: Back, gate, enabled, mode 2, lock 3, bypass 4, 7 s, "
                           "apb on, capture off, motion 10"))
        << audit.out.toStdString();

    struct Refusal {
        QStringList words;
        const char* err;
    };
    // COM4 is still CLOCK, so lock= and apb= are refused unless mode=IN is given too. Each refusal
    // exits with status 2 and one exact line.
    const Refusal refusals[] = {
        {{"COM4", "lock=1"}, "horalog readers: lock=1: not available for a CLOCK reader\n"},
        {{"COM4", "apb=1"}, "horalog readers: apb=1: not available for a CLOCK reader\n"},
        {{"COM4", "mode=IN", "release=10"},
         "horalog readers: release=10: Lock release time (in second) must be 1 to 9\n"},
        {{"COM4", "mode=IN", "release=0"},
         "horalog readers: release=0: Lock release time (in second) must be 1 to 9\n"},
        {{"COM4", "mode=IN", "lock=9"},
         "horalog readers: lock=9: must be a port from 0 (none) to 8\n"},
        {{"COM4", "mode=IN", "bypass=-1"},
         "horalog readers: bypass=-1: must be a port from 0 (none) to 8\n"},
        {{"COM4", "mode=ENTRY"}, "horalog readers: mode=ENTRY: the mode is CLOCK, IN or OUT\n"},
        {{"COM4", "enabled=2"},
         "horalog readers: enabled=2: must be true or false (1/0, yes/no)\n"},
        {{"COM4", "motion=61"},
         "horalog readers: motion=61: must be -1 (off), 0 (single shot) or 1 to 60 seconds\n"},
        {{"COM4", "speed=9600"},
         "horalog readers: speed=9600: unknown key (readers --help lists them)\n"},
        {{"COM4", "enabled"}, "horalog readers: enabled: not key=value\n"},
        {{"COM9", "enabled=1"}, "horalog readers: bad word \"COM9\" (see --help)\n"},
        {{"COM4"}, "horalog readers: bad word \"(no key=value)\" (see --help)\n"},
        {{"COM4", "device=tcp://10.0.4.21"},
         "horalog readers: device=tcp://10.0.4.21: the TCP port is missing: HOST:PORT, e.g. "
         "10.0.4.21:4001\n"},
        {{"COM4", "device=rfc2217://fd00::21:4001"},
         "horalog readers: device=rfc2217://fd00::21:4001: an IPv6 address goes in brackets: "
         "[::1]:4001\n"},
        {{"COM4", "device=telnet://10.0.4.21:23"},
         "horalog readers: device=telnet://10.0.4.21:23: unknown kind of address "
         "\"telnet://\": use tcp:// or rfc2217://\n"},
    };
    // After all refusals COM4 must still be at its defaults, even where a valid word such as
    // mode=IN came before the bad one.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.words.join(' ').toStdString());
        const ProgramRun refused = run(QStringList{"readers", "set"} + r.words);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, r.err);
    }
    EXPECT_EQ(listed(4), "COM4 0 CLOCK 0 0 3 0 0 0 0 /dev/ttyS3 COM4") << "a refusal stored";
    // Readers wired to serial device servers on the network.
    for (const QString address : {"tcp://10.0.4.21:4001", "rfc2217://[fd00::21]:4002"}) {
        EXPECT_EQ(run({"readers", "set", "COM4", "device=" + address}).status, 0);
        EXPECT_EQ(listed(4), "COM4 0 CLOCK 0 0 3 0 0 0 0 " + address + " COM4");
    }
}

// seen keeps everything read across calls, so text that arrived during an earlier wait still
// counts. The loop polls in 20 ms reads for up to 10 seconds.
bool WaitFor(QProcess& p, QByteArray& seen, const QByteArray& text, bool fromStderr) {
    return WaitUntil(
        [&] {
            p.waitForReadyRead(20);
            seen += fromStderr ? p.readAllStandardError() : p.readAllStandardOutput();
            return seen.contains(text);
        },
        10000);
}

// A door PC set up by commands while its service runs: SIGHUP opens the reader switched on by
// `readers set` and starts the web pages switched on by `settings set`; a card with the right
// is admitted.
TEST_F(ReadersCommand, ReaderSwitchedOnByCommandAnswersACardAfterSighup) {
    PseudoTerminal reader;
    ASSERT_TRUE(reader.isValid());
    // Listing readers creates the data folder before the CSV import and the service use it.
    ASSERT_EQ(run({"readers", "list"}).status, 0);  // makes the data folder
    const QString csv = home_.path() + "/holders.csv";
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Card 4321 gets the right at COM1 through the COM1 column.
        f.write("CARDNO,NAME,GROUP,COM1\n4321,ANN,SALES,1\n");
    }
    ASSERT_EQ(run({"holders", "import", csv}).status, 0);

    QProcess service;
    service.setProcessEnvironment(home_.environment());
    service.start(BinaryPath("horalog"), {"--capture-only", "--data", data()});
    ASSERT_TRUE(service.waitForStarted());
    QByteArray err, out;
    // No reader is enabled yet, so the service starts on no port.
    ASSERT_TRUE(WaitFor(service, err, "capturing on 0 port(s)", true)) << err.constData();

    // These settings are stored while the service runs; it picks them up only on SIGHUP.
    const ProgramRun set = run({"readers", "set", "COM1", "enabled=1", "mode=IN", "lock=1",
                                "device=" + reader.slavePath()});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    const int webPort = FreeLoopbackPort();
    ASSERT_EQ(run({"settings", "set", "WebPort", QString::number(webPort)}).status, 0);
    ASSERT_EQ(run({"settings", "set", "WebEnabled", "yes"}).status, 0);

    ::kill(pid_t(service.processId()), SIGHUP);
    ASSERT_TRUE(WaitFor(service, err, "COM1: " + reader.slavePath().toUtf8() + " open", true))
        << err.constData();
    ASSERT_TRUE(WaitFor(service, err,
                        QString("web reporter at http://0.0.0.0:%1/").arg(webPort).toUtf8(), true))
        << err.constData();
    reader.write(CardFrame(4321));
    // The capture line for the read, with COM1 named as the released lock.
    ASSERT_TRUE(WaitFor(service, out, " COM1 4321 IN LOCK=COM1\n", false)) << out.constData();
    const QByteArray answer = reader.readAvailable(3000);
    // The reply is shown in hex on failure.
    EXPECT_TRUE(answer.contains("~Y")) << answer.toHex().constData();

    // A reload with nothing changed brings the pages back on the same port.
    const QByteArray web = QString("web reporter at http://0.0.0.0:%1/").arg(webPort).toUtf8();
    ::kill(pid_t(service.processId()), SIGHUP);
    // err still holds the first web line, so a second copy after this reload makes a count of two.
    ASSERT_TRUE(WaitUntil(
        [&] {
            service.waitForReadyRead(20);
            err += service.readAllStandardError();
            return err.count(web) == 2;
        },
        10000))
        << err.constData();
    // No line of the form "web reporter: ", distinct from the "web reporter at" lines counted
    // above.
    EXPECT_FALSE(err.contains("web reporter: ")) << err.constData();

    // terminate sends SIGTERM, and the service must exit with status 0.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(5000));
    EXPECT_EQ(service.exitCode(), 0) << err.constData();
}

}  // namespace
