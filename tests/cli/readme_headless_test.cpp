// The README's "A PC without a display", run as written: each command of the section in order
// in a private home, with the reader on a pseudo-terminal, mail to a real SMTP server on
// loopback and the web port a free one; the last command serves a card that opens the door.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <QProcess>

#include "reader/frames.h"
#include "support/free_port.h"
#include "support/program_run.h"
#include "support/pty.h"
#include "support/smtp_sink.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// The indented lines of the README's section: commands, and the lines of holders.csv.
QStringList SectionLines(const QString& title) {
    QFile readme(SourcePath("README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const int start = text.indexOf("\n## " + title + "\n");
    if (start < 0) return {};
    const int end = text.indexOf("\n## ", start + 1);
    QStringList lines;
    for (const QString& line : text.mid(start, end < 0 ? -1 : end - start).split('\n'))
        if (line.startsWith("    ")) lines << line.mid(4);
    return lines;
}

bool WaitFor(QProcess& p, QByteArray& seen, const QByteArray& text) {
    return WaitUntil(
        [&] {
            p.waitForReadyRead(20);
            seen += p.readAllStandardError() + p.readAllStandardOutput();
            return seen.contains(text);
        },
        15000);
}

TEST(ReadmeHeadless, SetsUpAStationWithCommandsOnly) {
    const QStringList lines = SectionLines("A PC without a display");
    ASSERT_GE(lines.size(), 10);
    PrivateHome home;
    PseudoTerminal reader;
    ASSERT_TRUE(reader.isValid());
    const int smtpPort = FreeLoopbackPort();
    SmtpSink smtp(smtpPort);
    ASSERT_TRUE(smtp.ready());
    const int webPort = FreeLoopbackPort();

    QStringList csv;
    QStringList commands;
    for (const QString& line : lines) (line.startsWith("horalog ") ? commands : csv) << line;
    const QString holders = home.path() + "/holders.csv";
    {
        QFile f(holders);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((csv.join('\n') + '\n').toUtf8());
    }
    ASSERT_EQ(commands.last(), "horalog --capture-only");
    for (const QString& command : commands) {
        QStringList args = QProcess::splitCommand(command).mid(1);
        for (QString& a : args) {
            a.replace("/dev/ttyUSB0", reader.slavePath());
            a.replace("mail.example.org", QString("127.0.0.1:%1").arg(smtpPort));
            if (a == "8080") a = QString::number(webPort);
            if (a == "holders.csv") a = holders;
        }
        if (command == commands.last()) break;
        const ProgramRun run = RunToEnd(BinaryPath("horalog"), args, home.environment(), 30000);
        ASSERT_EQ(run.status, 0) << command.toStdString() << "\n" << run.err.toStdString();
    }
    EXPECT_EQ(smtp.messages().size(), 1);  // the test mail

    QProcess service;
    service.setProcessEnvironment(home.environment());
    service.start(BinaryPath("horalog"), {"--capture-only"});
    ASSERT_TRUE(service.waitForStarted());
    QByteArray seen;
    ASSERT_TRUE(WaitFor(service, seen, "COM1: " + reader.slavePath().toUtf8() + " open"))
        << seen.constData();
    ASSERT_TRUE(WaitFor(service, seen, QString("web reporter at http://0.0.0.0:%1/").arg(webPort).toUtf8()))
        << seen.constData();
    reader.write(CardFrame(1234567));
    const QByteArray answer = reader.readAvailable(3000);
    EXPECT_TRUE(answer.contains("~Y")) << answer.toHex().constData();
    httplib::Client web("127.0.0.1", webPort);
    const auto page = web.Get("/today");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Ann Smith"), std::string::npos);
    service.terminate();
    EXPECT_TRUE(service.waitForFinished(5000));
}

}  // namespace
