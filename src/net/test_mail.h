#pragma once
// "Send test mail": one message through the mail settings, answered with what the server
// said, for the Email Settings dialog and `horalog mail test`.

#include <QString>

#include "net/mail_sender.h"

namespace horalog {

inline constexpr const char* kTestMailSubject = "Horalog test mail";

// Sends the test message through server from sender to recipients (comma or semicolon
// separated). Waits for the server; no retry.
MailResult SendTestMail(const QString& server, const QString& recipients, const QString& sender);

// The same with the stored settings, to address when given, else to the stored recipients.
MailResult SendStoredTestMail(const QString& address = QString());

// One line for the user: the server's answer when sent, else why not.
QString TestMailReport(const MailResult& result);

}  // namespace horalog
