#pragma once
// One mail through an SMTP server (libcurl), without authentication.

#include <QString>
#include <QStringList>
#include <atomic>

namespace horalog {

inline constexpr int kSmtpPort = 25;
inline constexpr int kSmtpConnectTimeoutMs = 3000;
// The whole exchange of one mail, connect included, is cut off after this long.
inline constexpr int kSmtpExchangeTimeoutMs = 15000;

// Host and port of a server text: "host", "host:port" or "[v6address]:port"; the port given
// applies when the text names none.
void SplitSmtpServer(const QString& server, int defaultPort, QString& host, int& port);

// The addresses of a recipients text, split at ";" and ",", blanks trimmed, empty pieces
// dropped, as given otherwise.
QStringList MailRecipients(const QString& recipients);

// What became of one mail.
struct MailResult {
    bool sent = false;  // the server accepted the message for every recipient
    // Nothing a retry can change: no server, sender or valid recipient in the settings.
    bool setupError = false;
    QString reason;  // why not sent: the setting at fault or the server's reply, for the log
    QString reply;   // the server's last reply line
};

// A header value: plain ASCII as it is, folded at blanks; anything else as RFC 2047 encoded
// words of at most 75 characters each, one per folded line.
QByteArray MailHeaderValue(const QString& text);

// Why the addresses of a recipients text cannot be mailed to, or empty when they can.
QString RecipientsProblem(const QStringList& addresses);

// Sends subject and body (lines joined with CR LF) from sender to the recipients through
// the server (which may carry ":port", else port). The file at attachment is attached when
// it exists. Not sent on any error while connecting or sending, a refused recipient included
// (named in the reason with the server's reply); never retries. cancel, when given and set
// from another thread, ends the exchange early.
MailResult SendMail(const QString& server, int port, const QString& attachment, const QString& body,
                    const QString& subject, const QString& recipients, const QString& sender,
                    const std::atomic<bool>* cancel = nullptr);

}  // namespace horalog
