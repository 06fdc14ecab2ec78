#pragma once
// horalog --capture-only as a child process on a data folder (and a server database), with a
// reader on a pseudo-terminal: reads are sent as card frames and their answers read back.

#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "reader/frames.h"
#include "support/pty.h"
#include "support/temp_data.h"

namespace horalog::testing {

class ServiceProcess {
public:
    ServiceProcess(const QString& folder, const QString& url = QString(),
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QStringList args{"--capture-only", "--data", folder};
        if (!url.isEmpty()) args << "--database" << url;
        proc_.setProcessEnvironment(env);
        proc_.start(BinaryPath("horalog"), args);
        proc_.waitForStarted();
    }
    ~ServiceProcess() { kill(); }
    // True once text is on standard error within timeoutMs.
    bool waitErr(const QByteArray& text, int timeoutMs = 15000) {
        return WaitUntil(
            [&] {
                poll();
                return err.contains(text);
            },
            timeoutMs);
    }
    void poll() {
        proc_.waitForReadyRead(5);
        err += proc_.readAllStandardError();
        out += proc_.readAllStandardOutput();
    }
    void signal(int sig) { ::kill(pid_t(proc_.processId()), sig); }
    void kill() {
        if (proc_.state() == QProcess::NotRunning) return;
        signal(SIGKILL);
        proc_.waitForFinished(10000);
        poll();
    }
    void stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        signal(SIGTERM);
        if (!proc_.waitForFinished(10000)) kill();
        poll();
    }

    QByteArray err, out;

private:
    QProcess proc_;
};

// The answer frames in bytes from the reader's side ("\xFF\xFF~...~\xFF"), counted.
inline int AnswerFrames(const QByteArray& bytes) {
    return int(bytes.count("~\xFF"));
}

// Sends a card frame and waits up to timeoutMs for a whole answer; the bytes received.
inline QByteArray Exchange(PseudoTerminal& pty, int card, int timeoutMs = 5000) {
    pty.readNow();
    pty.write(CardFrame(card));
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (AnswerFrames(bytes) == 0 && clock.elapsed() < timeoutMs) {
        bytes += pty.readNow();
        QThread::usleep(200);
    }
    // A release may follow the accept: what comes at once belongs to the same answer.
    QThread::msleep(20);
    return bytes + pty.readNow();
}

}  // namespace horalog::testing
