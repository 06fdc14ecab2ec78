/*
 * Builds a test message naming the machine and the current time, and sends it through SendMail
 * with no attachment and no cancel flag. The caller therefore blocks until the exchange ends or
 * times out.
 */
#include "net/test_mail.h"

#include <QDateTime>
#include <QSysInfo>

#include "net/mail_settings.h"
#include "storage/settings.h"

namespace horalog {

MailResult SendTestMail(const QString& server, const QString& recipients, const QString& sender) {
    const QString body =
        QString("This test mail was sent by Horalog on %1 at %2.\nMail settings work.\n")
            .arg(QSysInfo::machineHostName(), QDateTime::currentDateTime().toString(Qt::ISODate));
    // kSmtpPort applies only when the server text names no port.
    return SendMail(server, kSmtpPort, QString(), body, kTestMailSubject, recipients, sender);
}

MailResult SendStoredTestMail(const QString& address) {
    // An empty address falls back to the stored recipients.
    return SendTestMail(ReadSettingText("EmailSmtpServer", ""),
                        address.isEmpty() ? StoredMailRecipients() : address,
                        ReadSettingText("EmailSender", ""));
}

QString TestMailReport(const MailResult& result) {
    return result.sent ? "Test mail sent. The server answered: " + result.reply
                       : "Test mail not sent: " + result.reason;
}

}  // namespace horalog
