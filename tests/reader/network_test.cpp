// Readers behind serial device servers: addresses, the Telnet framing of RFC 2217, and the
// link through the simulator's own listeners and through a real ser2net.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "link_fixture.h"
#include "network_peers.h"
#include "offline/offline_manager.h"
#include "reader/network_device.h"
#include "reader/reader_ports.h"
#include "reader/telnet_codec.h"
#include "storage/log_table.h"
#include "storage/store.h"
#include "support/recording_ports.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// ---- addresses -----------------------------------------------------------------------------

TEST(ReaderAddresses, PathsAndNetworkAddressesAreToldApartAndChecked) {
    using K = ReaderAddress::Kind;
    struct Case {
        const char* text;
        bool valid;
        K kind;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"/dev/ttyS0", true, K::Serial, "", 0},
        {"tcp://10.0.4.21:4001", true, K::Tcp, "10.0.4.21", 4001},
        {" rfc2217://door-3.site.example:4002 ", true, K::Rfc2217, "door-3.site.example", 4002},
        {"TCP://[fe80::1%eth0]:65535", true, K::Tcp, "fe80::1%eth0", 65535},
        {"rfc2217://[::1]:1/", true, K::Rfc2217, "::1", 1},
        {"tcp://10.0.4.21", false, K::Tcp, "", 0},
        {"tcp://10.0.4.21:0", false, K::Tcp, "", 0},
        {"tcp://10.0.4.21:65536", false, K::Tcp, "", 0},
        {"tcp://10.0.4.21:40o1", false, K::Tcp, "", 0},
        {"tcp://:4001", false, K::Tcp, "", 0},
        {"tcp://door 3:4001", false, K::Tcp, "", 0},
        {"tcp://::1:4001", false, K::Tcp, "", 0},
        {"tcp://[::1:4001", false, K::Tcp, "", 0},
        {"tcp://[door]:4001", false, K::Tcp, "", 0},
        {"udp://10.0.4.21:4001", false, K::Tcp, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString reason;
        const auto a = ParseReaderAddress(c.text, reason);
        ASSERT_EQ(a.has_value(), c.valid) << reason.toStdString();
        if (!a) {
            EXPECT_FALSE(reason.isEmpty());
            continue;
        }
        EXPECT_EQ(a->kind, c.kind);
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
    }
}

// ---- Telnet framing ------------------------------------------------------------------------

TEST(TelnetFraming, DataAndNegotiationsComeApartAtAnyCut) {
    using telnet::Event;
    // An 0xFF data byte, negotiations, a NOP, and a baud rate answer whose value holds 0xFF.
    const QByteArray data = QByteArray::fromHex("f5060000ffffff03fa");
    const QByteArray wire = telnet::Escape(data.left(4)) + telnet::Command(telnet::kDo, 44) +
                            QByteArray::fromHex("fff1") + telnet::Escape(data.mid(4)) +
                            telnet::ComPort(101, 0x0000ff00) + telnet::Command(telnet::kWill, 1);
    EXPECT_EQ(telnet::Escape(data).count(char(0xff)), 6);
    const std::vector<Event> expected = {
        {Event::Kind::Do, 44, {}},
        {Event::Kind::Sub, 44, QByteArray::fromHex("650000ff00")},
        {Event::Kind::Will, 1, {}},
    };
    for (int cut = 0; cut <= wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        telnet::Decoder decoder;
        QByteArray out;
        std::vector<Event> events;
        decoder.Feed(wire.left(cut), out, events);
        decoder.Feed(wire.mid(cut), out, events);
        EXPECT_EQ(out.toHex(), data.toHex());
        EXPECT_EQ(events, expected);
    }
    EXPECT_EQ(telnet::ComPortValue(QByteArray::fromHex("650000ff00")), 0xff00u);
    // RFC 2217's own example: 19200 baud is 00 00 4B 00.
    EXPECT_EQ(telnet::ComPort(telnet::kSetBaudRate, 19200).toHex(), "fffa2c0100004b00fff0");
}

// ---- the link through every kind of peer ----------------------------------------------------

struct PeerCase {
    const char* name;
    const char* listen;  // the simulator's own listener, or nullptr for ser2net
    bool rfc2217;
};

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name;
}

// A reader behind one peer: the simulator alone, or ser2net in front of its pseudo-terminal.
class Peer {
public:
    // False with why when it cannot start; skip: ser2net is missing.
    bool Start(const PeerCase& c, QString& why, const QString& line = "19200n81",
               const QStringList& simArgs = {}) {
        if (c.listen) {
            if (!sim.Start(QStringList{"--listen", c.listen} + simArgs)) {
                // A machine without IPv6 has no [::1] to listen on.
                skip = QString(c.listen).contains("[::1]");
                why = skip ? "no IPv6 loopback here" : "the simulator did not start: " + sim.first;
                return false;
            }
            address = sim.Address();
            return true;
        }
        if (!Ser2net::Installed()) {
            skip = true;
            why = Ser2net::kMissing;
            return false;
        }
        if (!sim.Start(simArgs) || !sim.first.startsWith("pty ")) {
            why = "the simulator did not start: " + sim.first;
            return false;
        }
        if (!ser2net.Start(sim.Address(), c.rfc2217, line)) {
            why = "ser2net did not start";
            return false;
        }
        address = ser2net.Address();
        return true;
    }

    Simulator sim;
    Ser2net ser2net;
    QString address;
    bool skip = false;
};

const PeerCase kPeers[] = {
    {"SimulatorRawTcp", "tcp://127.0.0.1:0", false},
    {"SimulatorRawTcpOnIPv6", "tcp://[::1]:0", false},
    {"SimulatorRfc2217", "rfc2217://127.0.0.1:0", true},
    {"Ser2netRaw", nullptr, false},
    {"Ser2netRfc2217", nullptr, true},
};

class ThroughPeer : public ::testing::TestWithParam<PeerCase> {
protected:
    void StartPeer(const QString& line = "19200n81", const QStringList& simArgs = {}) {
        QString why;
        if (!peer.Start(GetParam(), why, line, simArgs)) {
            if (peer.skip) GTEST_SKIP() << why.toStdString();
            FAIL() << why.toStdString();
        }
    }

    void OpenLink(TRfidReader& link) {
        link.OnPortProblem = [this](int, const QString& p) { problems << p; };
        link.SetDevicePath(peer.address);
        link.SetupPort();
        link.Open();
        ASSERT_TRUE(WaitUntil([&] { return link.Device().LinkUp(); }, 15000))
            << problems.join(" | ").toStdString();
    }

    Peer peer;
    QStringList problems;
};

TEST_P(ThroughPeer, CardReadsAreAnsweredAndIacBytesPassBothWays) {
    StartPeer();
    if (IsSkipped() || HasFatalFailure()) return;
    TRfidReader link;
    link.PortNo = 1;
    link.LockTime = 3;
    link.SetClock(FixedClock(LinkNow()));
    EventLog events;
    events.Attach(link);
    OpenLink(link);
    if (HasFatalFailure()) return;

    // 0xFFFFFF puts three 0xFF bytes into the card frame; the access card 0xFF00FF two into
    // the command.
    peer.sim.Type("card 1234567");
    peer.sim.Type("card 16777215");
    ASSERT_TRUE(WaitUntil([&] { return events.lines.size() >= 2; }, 10000));
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{
                  "card live port 1 code 1234567 cmode -1 at 2004-06-26 18:24:06.000",
                  "card live port 1 code 16777215 cmode -1 at 2004-06-26 18:24:06.000",
              }));
    struct Command {
        std::function<void()> send;
        const char* printed;
    };
    const Command commands[] = {
        {[&] { link.SignalReject(); }, "~N"},
        {[&] { link.ReleaseLock(); }, "~Y3"},
        {[&] { link.AddAccessCard(0xFF00FF); }, "~A card 16711935"},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.printed);
        c.send();
        EXPECT_TRUE(peer.sim.WaitForLine(c.printed)) << peer.sim.seen.join(" | ").toStdString();
        EXPECT_TRUE(WaitUntil([&] { return link.Responsed(); }, 5000));
        EXPECT_TRUE(link.ResultOK());
    }
    if (GetParam().listen && GetParam().rfc2217) {
        EXPECT_TRUE(peer.sim.seen.contains("line 19200 8N1"))
            << peer.sim.seen.join(" | ").toStdString();
    }
    EXPECT_TRUE(problems.isEmpty() || problems == QStringList{""})
        << problems.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Peers, ThroughPeer, ::testing::ValuesIn(kPeers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- RFC 2217 as ser2net sees it ---------------------------------------------------------

// ser2net opens the line at 9600 baud, 7 data bits, even parity, 2 stop bits; in RFC 2217
// mode the program's settings replace them, in raw mode they stay. The pseudo-terminal's
// settings are what ser2net set on its device, except that Linux keeps a pseudo-terminal at
// 8 bits without parity whatever it is told: speed and stop bits show the difference there,
// ser2net's answers the rest.
TEST(Ser2netLineSettings, Rfc2217SetsTheLineRawModeLeavesIt) {
    if (!Ser2net::Installed()) GTEST_SKIP() << Ser2net::kMissing;
    struct Case {
        bool rfc2217;
        speed_t speed;
        tcflag_t size;
        bool parity, twoStops;
    };
    const Case cases[] = {{true, B19200, CS8, false, false}, {false, B9600, CS8, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rfc2217 ? "rfc2217" : "raw");
        Peer peer;
        QString why;
        ASSERT_TRUE(peer.Start({"ser2net", nullptr, c.rfc2217}, why, "9600e72"))
            << why.toStdString();
        TRfidReader link;
        link.SetDevicePath(peer.address);
        link.SetupPort();
        link.Open();
        ASSERT_TRUE(WaitUntil([&] { return link.Device().LinkUp(); }, 15000));
        const int fd =
            ::open(peer.sim.Address().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios t{};
        auto matches = [&] {
            return ::tcgetattr(fd, &t) == 0 && ::cfgetospeed(&t) == c.speed &&
                   (t.c_cflag & CSIZE) == c.size && bool(t.c_cflag & PARENB) == c.parity &&
                   bool(t.c_cflag & CSTOPB) == c.twoStops;
        };
        EXPECT_TRUE(WaitUntil(matches, 10000))
            << "speed " << ::cfgetospeed(&t) << " cflag " << std::oct << t.c_cflag;
        ::close(fd);
        if (!c.rfc2217) continue;
        // ser2net's answers to each setting name the values it put on the device.
        NetworkDevice* net = link.Device().Network();
        ASSERT_NE(net, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return net->PortAnswers().size() >= 4; }, 5000));
        const QMap<quint8, quint32> expected{{telnet::kSetBaudRate, 19200},
                                             {telnet::kSetDataSize, 8},
                                             {telnet::kSetParity, telnet::kParityNone},
                                             {telnet::kSetStopSize, 1}};
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(net->PortAnswers().value(it.key()), it.value()) << int(it.key());
    }
}

// ---- connections that fail ---------------------------------------------------------------

// Nobody listens yet: Open returns at once, the problem is reported once with the address
// while the attempts go on with growing pauses, and the link comes up by itself when the
// reader's converter appears.
TEST(NetworkLink, UnreachableIsReportedOnceRetriedAndRecoversByItself) {
    const int port = FreeLoopbackPort();
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
    TRfidReader link;
    link.PortNo = 3;
    QStringList problems;
    link.OnPortProblem = [&](int p, const QString& text) {
        EXPECT_EQ(p, 3);
        problems << text;
    };
    link.SetDevicePath(address);
    link.SetupPort();
    link.Open();
    EXPECT_TRUE(link.IsOpen());
    EXPECT_FALSE(link.Device().LinkUp());
    ASSERT_TRUE(WaitUntil([&] { return !problems.isEmpty(); }, 10000));
    EXPECT_EQ(problems, QStringList{"COM3 (" + address + ") unreachable: connection refused"});
    NetworkDevice* net = link.Device().Network();
    ASSERT_NE(net, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return net->NextRetryMs() >= 4000; }, 10000));
    EXPECT_EQ(problems.size(), 1);

    Simulator sim;
    ASSERT_TRUE(sim.Start({"--listen", address}));
    EventLog events;
    events.Attach(link);
    ASSERT_TRUE(WaitUntil([&] { return link.Device().LinkUp(); }, 15000));
    EXPECT_EQ(problems.last(), "");
    sim.Type("card 4242");
    EXPECT_TRUE(WaitUntil([&] { return events.lines.size() == 1; }, 10000));
}

// A converter whose line another client holds accepts and hangs up at once: the pauses still
// grow, so it is not asked every second.
TEST(NetworkLink, AConverterThatHangsUpAtOnceIsAskedLessAndLessOften) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int accepted = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++accepted;
        server.nextPendingConnection()->close();
    });
    TRfidReader link;
    QStringList problems;
    link.OnPortProblem = [&](int, const QString& text) { problems << text; };
    link.SetDevicePath(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()));
    link.SetupPort();
    link.Open();
    NetworkDevice* net = link.Device().Network();
    ASSERT_NE(net, nullptr);
    // Three attempts, each hung up on: the next pause is 8 s, not 1 s again.
    ASSERT_TRUE(WaitUntil([&] { return net->NextRetryMs() >= 8000; }, 20000));
    EXPECT_EQ(accepted, 3);
    EXPECT_TRUE(problems.contains(QStringLiteral("COM1 (tcp://127.0.0.1:%1) unreachable: "
                                                 "connection closed by the other end")
                                      .arg(server.serverPort())))
        << problems.join(" | ").toStdString();
}

TEST(NetworkLink, AddressesThatCannotBeUsedAreRefusedAtOpen) {
    for (const char* address : {"udp://127.0.0.1:4001", "tcp://127.0.0.1", "rfc2217://[x]:1"}) {
        SCOPED_TRACE(address);
        TRfidReader link;
        link.SetDevicePath(address);
        link.SetupPort();
        try {
            link.Open();
            ADD_FAILURE() << "opened";
        } catch (const SerialPortError& e) {
            EXPECT_EQ(e.failure, PortFailure::Other);
            EXPECT_FALSE(e.detail.isEmpty());
        }
        EXPECT_FALSE(link.IsOpen());
    }
}

// A converter that accepts and then takes nothing: the writes return at once, and once its
// buffers are full the link reports it instead of waiting.
TEST(NetworkLink, APeerThatTakesNoDataIsAProblemNotAWait) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket* accepted = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        accepted = server.nextPendingConnection();
        accepted->setReadBufferSize(1);  // reads nothing more: the window closes
    });
    TRfidReader link;
    QStringList problems;
    link.OnPortProblem = [&](int, const QString& text) { problems << text; };
    link.SetDevicePath(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()));
    link.SetupPort();
    link.Open();
    ASSERT_TRUE(WaitUntil([&] { return link.Device().LinkUp() && accepted; }, 10000));
    const QByteArray chunk(16 * 1024, 'x');
    bool refused = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
            refused = !link.Device().Write(chunk);
            return refused || !problems.isEmpty();
        },
        60000));
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_TRUE(problems.first().endsWith("unreachable: the other end takes no data (stalled)"))
        << problems.first().toStdString();
}

}  // namespace
