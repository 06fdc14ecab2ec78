#pragma once
// Chromium without a screen, driven through its DevTools protocol over a pipe: a browser we did
// not write runs the pages and their scripts as a person's browser would.

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace horalog::testing {

class HeadlessBrowser {
public:
    // The browser's program; empty when Chromium is not installed.
    static QString Program();

    HeadlessBrowser();
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Starts the browser on a private empty profile and opens url in a tab, waiting for the
    // page to load. Answers empty, or what went wrong (with the browser's last words).
    QString open(const QString& url);
    // The value of a JavaScript expression in the tab; error receives an exception's text.
    QJsonValue evaluate(const QString& expression, QString* error = nullptr);
    // Evaluates the expression until it is true; false when timeoutMs passed first.
    bool waitFor(const QString& expression, int timeoutMs);

private:
    // One command and its answer; events met meanwhile are passed over. An empty object when
    // the browser did not answer in time.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, int timeoutMs = 10000);
    QString browserLog() const;
    void close();

    QTemporaryDir profile_;
    QProcess process_;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    QByteArray received_;
    int nextId_ = 1;
    QString session_;
};

}  // namespace horalog::testing
