/*
 * Runs `horalog mail test [ADDRESS]`. Only the verb "test" is accepted. One mail goes through
 * SendStoredTestMail, and the same report goes to stdout with status 0 when the mail was sent, or
 * to stderr with status 1 when it was not.
 */
#include "cli/mail_command.h"

#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/parsing.h"
#include "net/test_mail.h"

namespace horalog {

namespace {

const char* const kUsage =
    "Usage: horalog mail test [ADDRESS]\n"
    "Sends one test mail through the mail settings (EmailSmtpServer, EmailSender) to ADDRESS,\n"
    "else to the recipients of EmailRecipant, and prints the server's answer. Exit status 1\n"
    "with the reason when the mail is not sent.\n";

}  // namespace

// The folder is not used. An absent ADDRESS reaches SendStoredTestMail as an empty string.
int RunMailCommand(const QStringList& words, const QString&, QTextStream& out, QTextStream& err) {
    CLI::App parser;
    PrepareParser(parser);
    QString verb, address;
    AddText(parser, "verb", verb);
    AddText(parser, "address", address);
    if (const auto status = ReadWords(parser, words, "mail", kUsage, out, err)) return *status;
    // A missing verb is named as "mail (no verb)" rather than as an empty word.
    if (verb != "test") return BadWord(err, "mail", verb.isEmpty() ? "mail (no verb)" : verb);
    const MailResult result = SendStoredTestMail(address);
    if (!result.sent) {
        err << "horalog mail: " << TestMailReport(result) << Qt::endl;
        return 1;
    }
    out << TestMailReport(result) << Qt::endl;
    return 0;
}

int RunMailProgram(Invocation& run) {
    return RunOnStandardStreams(run, RunMailCommand);
}

}  // namespace horalog
