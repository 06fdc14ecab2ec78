// Card frame to the reader's answer through each way to a reader, in one run: a
// pseudo-terminal, raw TCP on loopback, and ser2net (raw and RFC 2217, with its default wait
// for more bytes from the line and without it) in front of a pseudo-terminal. The reader side
// writes a card frame; the link raises it, the handler answers "~N", and the time runs until
// the whole answer is back on the reader side. Median and 99th percentile over 500 frames.
// Run: build/bench_reader_network
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "reader/frames.h"
#include "reader/rfid_reader.h"

using namespace horalog;
using Steady = std::chrono::steady_clock;

namespace {

// The measured link opens the slave by its path while the benchmark plays the reader on master.
// Open reports failure only when the master cannot be made; the slave's open and raw setup are not
// checked.
struct Pty {
    int master = -1;
    QString slave;
    int slaveFd = -1;
    bool Open() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
        slave = QString::fromLocal8Bit(::ptsname(master));
        // Held open in raw mode so the line keeps its settings between openers.
        slaveFd = ::open(slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(slaveFd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slaveFd, TCSANOW, &t);
        return true;
    }
    ~Pty() {
        if (slaveFd >= 0) ::close(slaveFd);
        if (master >= 0) ::close(master);
    }
};

// Binding to port 0 makes the kernel pick an unused loopback port, which getsockname reads back
// before the socket is closed. The port is only known to be free at that moment.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Runs ser2net from a config written into its own temporary folder. Start counts it ready once its
// admin port accepts a connection; the destructor stops it.
class Ser2net {
public:
    bool Start(const QString& device, bool rfc2217, bool chardelay) {
        const QString program =
            QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin"});
        if (program.isEmpty()) return false;
        port_ = FreePort();
        const int admin = FreePort();
        QFile config(dir_.filePath("ser2net.yaml"));
        config.open(QIODevice::WriteOnly);
        // The accepter gets the "telnet(rfc2217)," prefix only for RFC 2217. The connector is the
        // pseudo-terminal's slave at 19200 8N1, and chardelay follows the argument. The admin
        // accepter is there only so readiness can be probed.
        config.write(QStringLiteral("%YAML 1.1\n---\nconnection: &reader\n"
                                    "    accepter: %1tcp,127.0.0.1,%2\n"
                                    "    connector: serialdev,%3,19200n81,local\n"
                                    "    options:\n      chardelay: %4\n"
                                    "admin:\n    accepter: tcp,127.0.0.1,%5\n")
                         .arg(rfc2217 ? "telnet(rfc2217)," : "")
                         .arg(port_)
                         .arg(device, chardelay ? "true" : "false")
                         .arg(admin)
                         .toUtf8());
        config.close();
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program, {"-n", "-u", "-c", config.fileName()});
        if (!process_.waitForStarted(5000)) return false;
        // Each failed try costs at most 200 ms of connect plus 50 ms of sleep, so Start gives up
        // after about 25 s at most.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost("127.0.0.1", quint16(admin));
            if (s.waitForConnected(200)) return true;
            ::usleep(50000);
        }
        return false;
    }
    ~Ser2net() {
        process_.terminate();
        // A ser2net that ignores the terminate request within 3 s is killed.
        if (!process_.waitForFinished(3000)) process_.kill();
    }
    int port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// A raw TCP converter of our own: one accepted client, its socket the reader's side.
struct Listener {
    // fd is the listening socket and client the one accepted connection (-1 until then). port is
    // the one the kernel picked.
    int fd = -1, client = -1, port = 0;
    bool Open() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0)
            return false;
        socklen_t size = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        return true;
    }
    ~Listener() {
        if (client >= 0) ::close(client);
        if (fd >= 0) ::close(fd);
    }
};

// Each round waits at most 20 ms for events. done() is evaluated once more at the end, so a
// condition met right at the deadline still counts as success.
bool RunEventsUntil(const std::function<bool()>& done, int ms) {
    const auto end = Steady::now() + std::chrono::milliseconds(ms);
    while (!done() && Steady::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Frames through the link on address; reader() gives the reader side's descriptor once there
// is one (-1 before). False when a frame is lost.
bool Measure(const char* what, const QString& address, const std::function<int()>& reader) {
    // The link is opened before the wait below. The reader-side descriptor and the link's own
    // connection may both appear only while events run, which can take up to 10 s.
    TRfidReader link;
    link.PortNo = 1;
    link.SetDevicePath(address);
    link.SetupPort();
    link.Open();
    int readerFd = -1;
    if (!RunEventsUntil(
            [&] {
                readerFd = reader();
                return readerFd >= 0 && link.Device().LinkUp();
            },
            10000)) {
        std::fprintf(stderr, "%s: no connection\n", what);
        return false;
    }
    // Every card code is answered with a reject. A frame counts as answered once as many bytes
    // have arrived as the transmission of "~N" holds.
    link.OnCardCode = [&](bool, int, int, DateTime, int) { link.SignalReject(); };
    const qsizetype answerSize = Transmission(TildeCommand("~N")).size();
    QByteArray answer;
    ::fcntl(readerFd, F_SETFL, ::fcntl(readerFd, F_GETFL) | O_NONBLOCK);
    QSocketNotifier notifier(qintptr(readerFd), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buf[256];
        ssize_t n;
        while ((n = ::read(readerFd, buf, sizeof buf)) > 0) answer.append(buf, n);
    });
    // RFC 2217's negotiation answers are not the reader's: let them pass first.
    RunEventsUntil([] { return false; }, 200);
    // Drops whatever arrived during those 200 ms, so negotiation bytes never count toward the
    // first answer.
    answer.clear();
    // The first 30 frames are timed but discarded; only the following 500 enter the percentiles.
    const int warmup = 30, frames = 500;
    std::vector<double> micros;
    for (int i = 0; i < warmup + frames; ++i) {
        const QByteArray frame = CardFrame(quint32(1 + i));
        // Cleared before each write, so bytes left over from the previous answer cannot end this
        // frame's wait early.
        answer.clear();
        const Steady::time_point written = Steady::now();
        if (::write(readerFd, frame.constData(), size_t(frame.size())) != frame.size())
            return false;
        // One lost frame ends this way's measurement as a failure after 3 s.
        if (!RunEventsUntil([&] { return answer.size() >= answerSize; }, 3000)) {
            std::fprintf(stderr, "%s: frame %d not answered\n", what, i);
            return false;
        }
        const double us =
            std::chrono::duration<double, std::micro>(Steady::now() - written).count();
        if (i >= warmup) micros.push_back(us);
    }
    // With 500 samples sorted, the median is index 250 and the 99th percentile is index 495.
    std::sort(micros.begin(), micros.end());
    std::printf("%s: card frame to answer, median %.0f us, 99th percentile %.0f us\n", what,
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops every Qt log message, so only the result lines are printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int failures = 0;
    {
        Pty pty;
        // Here the reader side is the master descriptor, which exists from Open on.
        if (!pty.Open() || !Measure("pseudo-terminal", pty.slave, [&] { return pty.master; }))
            ++failures;
    }
    {
        Listener l;
        if (!l.Open()) return 1;
        // The link connects in the background; the reader side is the accepted socket.
        auto accepted = [&] {
            // Each poll from RunEventsUntil retries the non-blocking accept until the link has
            // connected. TCP_NODELAY keeps the short answer frames from waiting to be coalesced.
            if (l.client < 0) l.client = ::accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK);
            if (l.client >= 0) {
                int on = 1;
                ::setsockopt(l.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            return l.client;
        };
        ::fcntl(l.fd, F_SETFL, O_NONBLOCK);
        if (!Measure("raw TCP on loopback", QStringLiteral("tcp://127.0.0.1:%1").arg(l.port),
                     accepted))
            ++failures;
    }
    struct Way {
        const char* what;
        bool rfc2217, chardelay;
    };
    // Each row gives ser2net's protocol and chardelay setting. Every row is measured through its
    // own new pseudo-terminal and ser2net process.
    const Way ways[] = {
        {"ser2net raw", false, true},
        {"ser2net raw, chardelay off", false, false},
        {"ser2net RFC 2217", true, true},
        {"ser2net RFC 2217, chardelay off", true, false},
    };
    for (const Way& w : ways) {
        Pty pty;
        Ser2net ser2net;
        // A ser2net that is missing or does not start only skips its way. It does not count as a
        // failure.
        if (!pty.Open() || !ser2net.Start(pty.slave, w.rfc2217, w.chardelay)) {
            std::printf("%s: ser2net not installed or not started, skipped\n", w.what);
            continue;
        }
        // The address scheme matches the accepter written into ser2net's config.
        const QString address = QStringLiteral("%1://127.0.0.1:%2")
                                    .arg(w.rfc2217 ? "rfc2217" : "tcp")
                                    .arg(ser2net.port());
        if (!Measure(w.what, address, [&] { return pty.master; })) ++failures;
    }
    // The exit status is 1 when any way lost a frame or never connected, or when the
    // pseudo-terminal could not be opened.
    return failures ? 1 : 0;
}
