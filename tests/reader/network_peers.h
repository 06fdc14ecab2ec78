#pragma once
// The peers of a reader on the network: the simulator (on a pseudo-terminal or listening on
// TCP itself) and Debian's ser2net in front of the simulator's pseudo-terminal, each a real
// process a test can stop by its pid.

#include <signal.h>
#include <sys/types.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "support/free_port.h"
#include "support/pty.h"
#include "support/temp_data.h"

namespace horalog::testing {

class Simulator {
public:
    ~Simulator() { Stop(); }

    // Starts horalog-readersim and reads its first line ("pty /dev/pts/3",
    // "listen tcp://127.0.0.1:4001").
    bool Start(const QStringList& args) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(BinaryPath("horalog-readersim"), args);
        if (!process.waitForStarted(5000)) return false;
        if (!WaitUntil([&] { return process.canReadLine(); }, 10000)) return false;
        first = QString::fromUtf8(process.readLine()).trimmed();
        return true;
    }
    // The device path or the address the program opens.
    QString Address() const { return first.mid(first.indexOf(' ') + 1); }
    void Type(const QString& command) { process.write((command + "\n").toUtf8()); }
    // Reads lines into seen until one equals text (or starts with it, when prefix).
    bool WaitForLine(const QString& text, int timeoutMs = 10000, bool prefix = false) {
        return WaitUntil(
            [&] {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    seen << line;
                    if (prefix ? line.startsWith(text) : line == text) return true;
                }
                return false;
            },
            timeoutMs);
    }
    // Ends it at once, as a power cut would.
    void Kill() {
        if (process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }
    void Stop() {
        if (process.state() == QProcess::NotRunning) return;
        process.write("quit\n");
        if (!process.waitForFinished(3000)) Kill();
    }

    QProcess process;
    QString first;
    QStringList seen;
};

// ser2net 4 serving one serial device on a free loopback port, raw or with RFC 2217, and its
// admin port (which tells when it is ready). Its wait for more bytes from the line before it
// sends (chardelay, a few ms a frame) is off: 10,000 exchanges take 3 s instead of 45.
class Ser2net {
public:
    static QString Program() {
        return QStandardPaths::findExecutable("ser2net",
                                              {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    }
    static bool Installed() { return !Program().isEmpty(); }
    static constexpr const char* kMissing =
        "ser2net is not installed (scripts/install-deps.sh installs it)";

    ~Ser2net() { Stop(); }

    // line: the device's settings when a client opens it (ser2net's own notation).
    bool Start(const QString& device, bool rfc2217, const QString& line = "19200n81") {
        port_ = FreeLoopbackPort();
        adminPort_ = FreeLoopbackPort();
        rfc2217_ = rfc2217;
        QFile config(dir_.filePath("ser2net.yaml"));
        if (!config.open(QIODevice::WriteOnly)) return false;
        config.write(QStringLiteral("%YAML 1.1\n---\n"
                                    "connection: &reader\n"
                                    "    accepter: %1tcp,127.0.0.1,%2\n"
                                    "    connector: serialdev,%3,%4,local\n"
                                    "    options:\n      chardelay: false\n"
                                    "admin:\n"
                                    "    accepter: tcp,127.0.0.1,%5\n")
                         .arg(rfc2217 ? "telnet(rfc2217)," : "")
                         .arg(port_)
                         .arg(device, line)
                         .arg(adminPort_)
                         .toUtf8());
        config.close();
        return Restart();
    }
    // Starts it again with the same configuration (after Kill).
    bool Restart() {
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(Program(), {"-n", "-u", "-c", dir_.filePath("ser2net.yaml"), "-P",
                                   dir_.filePath("ser2net.pid")});
        if (!process_.waitForStarted(5000)) return false;
        // Both ports listen, the reader's too (it may come up after the admin's); a test
        // connection to the reader's port would open the device, so the kernel is asked.
        return WaitUntil([&] { return Listening(port_) && Listening(adminPort_); }, 10000);
    }
    // Stops it by the pid it wrote, without a goodbye to its clients' connections.
    void Kill() {
        if (process_.state() == QProcess::NotRunning) return;
        QFile pidFile(dir_.filePath("ser2net.pid"));
        qint64 pid = 0;
        if (pidFile.open(QIODevice::ReadOnly)) pid = pidFile.readAll().trimmed().toLongLong();
        ::kill(pid_t(pid > 0 ? pid : process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) Kill();
    }
    QString Address() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(rfc2217_ ? "rfc2217" : "tcp").arg(port_);
    }

private:
    static bool Listening(int port) {
        QFile table("/proc/net/tcp");
        if (!table.open(QIODevice::ReadOnly)) return false;
        // local address 127.0.0.1:port, state 0A (LISTEN)
        const QByteArray local =
            QStringLiteral("0100007F:%1").arg(port, 4, 16, QChar('0')).toUpper().toLatin1();
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[1] == local && fields[3] == "0A") return true;
        }
        return false;
    }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0, adminPort_ = 0;
    bool rfc2217_ = false;
};

}  // namespace horalog::testing
