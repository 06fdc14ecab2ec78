#pragma once
// A real SMTP server on loopback (tests/net/smtp_sink.py, aiosmtpd): every message it accepts
// becomes a JSON file in a folder of its own; the recipients it is given are refused.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace horalog::testing {

class SmtpSink {
public:
    explicit SmtpSink(int port, const QString& refuse = QString());
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool ready() const { return ready_; }
    // The messages received so far, in the order received.
    QList<QJsonObject> messages() const;

private:
    QTemporaryDir dir_;
    QProcess proc_;
    bool ready_ = false;
};

}  // namespace horalog::testing
