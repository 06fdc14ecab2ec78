/*
 * Drives a headless Chromium through the DevTools protocol over a pipe. The browser reads JSON
 * commands on its descriptor 3 and writes answers and events on 4, and each message ends in a NUL
 * byte. open starts the process on a profile in the temporary directory, creates a tab, attaches a
 * flat session to it, navigates, and polls until the page has loaded. evaluate and waitFor then
 * run JavaScript in that tab through call, which numbers each command, routes page commands
 * through session_, and keeps unread bytes in received_ between calls. close, which the destructor
 * also runs, asks the browser to quit, kills it if it stays, and closes both pipe ends.
 */
#include "headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

namespace horalog::testing {

QString HeadlessBrowser::Program() {
    return QStandardPaths::findExecutable("chromium");
}

HeadlessBrowser::HeadlessBrowser() {
    // A browser that died must fail the test, not end the program at the next write.
    std::signal(SIGPIPE, SIG_IGN);
}

HeadlessBrowser::~HeadlessBrowser() {
    close();
}

QString HeadlessBrowser::open(const QString& url) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
    // The protocol pipe is the browser's descriptors 3 (commands) and 4 (answers).
    process_.setChildProcessModifier([r = in[0], w = out[1]] {
        // Copying to 10 or above first keeps the second dup2 from overwriting a descriptor the
        // first one already moved, e.g. when w is itself 3. dup2 then leaves 3 and 4 without
        // close-on-exec, so only they survive the exec.
        const int a = ::fcntl(r, F_DUPFD_CLOEXEC, 10), b = ::fcntl(w, F_DUPFD_CLOEXEC, 10);
        ::dup2(a, 3);
        ::dup2(b, 4);
    });
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(profile_.filePath("browser.log"));
    // Root without a display, as under CI: no sandbox, no GPU, no calls home.
    process_.start(Program(), {"--headless=new", "--no-sandbox", "--disable-gpu",
                               "--disable-dev-shm-usage", "--remote-debugging-pipe",
                               "--user-data-dir=" + profile_.filePath("profile"), "--no-first-run",
                               "--no-default-browser-check", "--disable-background-networking",
                               "--disable-component-update", "--disable-sync", "about:blank"});
    ::close(in[0]);
    ::close(out[1]);
    // The browser's ends were closed just above, so once it exits read gets end of file and call
    // gives up at once instead of waiting out its timeout.
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    if (!process_.waitForStarted()) return "the browser did not start: " + process_.errorString();

    const QJsonObject target = call("Target.createTarget", {{"url", "about:blank"}}, 30000);
    const QString targetId = target["result"].toObject()["targetId"].toString();
    if (targetId.isEmpty()) return "no tab: " + browserLog();
    const QJsonObject attached =
        call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}});
    session_ = attached["result"].toObject()["sessionId"].toString();
    if (session_.isEmpty()) return "cannot attach to the tab: " + browserLog();
    call("Page.navigate", {{"url", url}});
    // The blank start page is already complete, so the URL check keeps this from passing before
    // the navigation commits.
    if (!waitFor("document.readyState === 'complete' && location.href !== 'about:blank'", 15000))
        return "the page did not load: " + browserLog();
    return {};
}

QJsonValue HeadlessBrowser::evaluate(const QString& expression, QString* error) {
    const QJsonObject answer =
        call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    const QJsonObject result = answer["result"].toObject();
    // An empty answer means call got nothing in time or the pipe broke, and a script exception
    // comes back as exceptionDetails beside the result; error is left untouched when nothing went
    // wrong.
    if (error) {
        if (answer.isEmpty())
            *error = "no answer";
        else if (result.contains("exceptionDetails"))
            *error = result["exceptionDetails"].toObject()["text"].toString();
        else if (answer.contains("error"))
            *error = answer["error"].toObject()["message"].toString();
    }
    return result["result"].toObject()["value"];
}

bool HeadlessBrowser::waitFor(const QString& expression, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The expression runs at least once even with a zero timeout, and the clock is checked only
    // between evaluations, each of which may wait up to call's default.
    do {
        if (evaluate(expression).toBool()) return true;
        QThread::msleep(20);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

QJsonObject HeadlessBrowser::call(const QString& method, const QJsonObject& params, int timeoutMs) {
    if (toBrowser_ < 0) return {};
    const int id = nextId_++;
    QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
    // Commands for the page go through its session; those for the browser do not.
    if (!method.startsWith("Target.") && !method.startsWith("Browser.") && !session_.isEmpty())
        command["sessionId"] = session_;
    QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0';
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::write(toBrowser_, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n <= 0) return {};
        sent += n;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Every whole message received so far: the answer, or events passed over.
        for (qsizetype end; (end = received_.indexOf('\0')) >= 0;) {
            const QJsonObject message = QJsonDocument::fromJson(received_.left(end)).object();
            received_.remove(0, end + 1);
            // Events and late answers to commands that timed out are dropped; ids start at 1, so a
            // message without an id, where toInt gives 0, never matches.
            if (message["id"].toInt() == id) return message;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return {};
        pollfd p{fromBrowser_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::read(fromBrowser_, buf, sizeof buf);
        if (n <= 0) return {};
        // A trailing partial message stays in received_ for the next pass or the next call.
        received_.append(buf, n);
    }
}

QString HeadlessBrowser::browserLog() const {
    QFile f(profile_.filePath("browser.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll().right(2000));
}

void HeadlessBrowser::close() {
    if (process_.state() != QProcess::NotRunning) {
        call("Browser.close", {}, 5000);
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Resetting both to -1 means a second close, e.g. the destructor's after close already ran,
    // closes nothing again, and call returns empty at once.
    for (int* fd : {&toBrowser_, &fromBrowser_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace horalog::testing
