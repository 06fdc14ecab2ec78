// E-mail through a real SMTP server on loopback (aiosmtpd, started by the test).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "common/paths.h"
#include "net/mail_queue.h"
#include "net/mail_sender.h"
#include "net/mail_settings.h"
#include "net/test_mail.h"
#include "net/ui/email_settings_dialog.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "support/free_port.h"
#include "support/program_run.h"
#include "support/recording_ports.h"
#include "support/smtp_sink.h"
#include "support/temp_data.h"

using namespace horalog;
using horalog::testing::SmtpSink;
using horalog::testing::BinaryPath;
using horalog::testing::PrivateHome;
using horalog::testing::RecordingMessages;
using horalog::testing::RunToEnd;
using horalog::testing::SourcePath;
using horalog::testing::TempDataFolder;

namespace {

// Polls done while letting the event loop run, since the queue's runs, timers and signals need it;
// done is checked before the clock, so a condition already true passes even with ms of 0.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Splits on CRLF or a bare LF and drops trailing empty lines, e.g. kMsg ends in CRLF, so its split
// gives seven parts, the last one empty, and six remain.
QStringList bodyLines(const QJsonObject& m) {
    static const QRegularExpression br("\r?\n");
    QStringList lines = m["body"].toString().split(br);
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

class MailTest : public ::testing::Test {
protected:
    // Each test gets its own data folder and a free loopback port as the SMTP server;
    // EmailIntervals 0 gives a one-second timer, as the MailTimer test checks.
    void SetUp() override {
        EnsureDataFolder(data.path());
        store.OpenStore();
        port = horalog::testing::FreeLoopbackPort();
        WriteSettingText("EmailSmtpServer", QString("127.0.0.1:%1").arg(port));
        WriteSettingText("EmailRecipant", "boss@example.test; hr@example.test");
        WriteSettingText("EmailSender", "horalog@example.test");
        WriteSettingInt("EmailIntervals", 0);
        WriteSettingBool("EmailEnabled", true);
        // runs counts every finished run, and runOnce and the waits below compare against it.
        QObject::connect(&queue, &MailQueue::runFinished, [this] { ++runs; });
    }
    void TearDown() override { WriteSettingBool("EmailEnabled", false); }

    qint64 queueMail(const QString& title, const QString& msg, const QString& attach) {
        auto q = store.src().prepare("INSERT INTO emails (TITLE, MSG, ATTACH) VALUES (?, ?, ?)");
        q.bindAll(title, msg, attach);
        q.exec();
        return store.src().lastInsertId();
    }
    QList<qint64> queued() {
        QList<qint64> out;
        auto q = store.src().prepare("SELECT SEQ FROM emails ORDER BY SEQ");
        while (q.next()) out << q.int64("SEQ");
        return out;
    }
    // One tick starts one run; the answer is true only if runFinished comes within 20 s.
    bool runOnce() {
        int before = runs;
        queue.tick();
        return waitFor([&] { return runs > before; }, 20000);
    }

    TempDataFolder data;
    // queue is built from store, so store must be declared before queue to be constructed first.
    Tdsrc store{data.path()};
    int port = 0;
    int runs = 0;
    QStringList status;
    // Collects each status line the queue reports; the tests expect an empty line after a sent
    // mail and the error text after a failure.
    MailQueue queue{store, [this](const QString& s) { status << s; }};
};

const QString kTitle = "[2004/06/26 PM06:24:06] ANN, SALES";
const QString kMsg =
    "ANN [123]\r\nSALES\r\nJune 26, 2004 Saturday  PM06:24:06\r\nIN\r\nFront door\r\nDENIED\r\n";

TEST_F(MailTest, EachRecordSendsAtTheNextTickAndDeletesTheRow) {
    SmtpSink sink(port);
    ASSERT_TRUE(sink.ready());
    queue.arm();
    EXPECT_TRUE(queue.timer().isActive());
    EXPECT_EQ(queue.timer().interval(), 1000);

    queueMail(kTitle, kMsg, PhotosFolder() + "/040626-182406-123.jpg");  // never captured
    ASSERT_TRUE(waitFor([&] { return queued().isEmpty() && runs > 0; }, 5000));
    EXPECT_EQ(runs, 1);  // the first tick did it
    ASSERT_TRUE(waitFor([&] { return sink.messages().size() == 1; }, 5000));
    QJsonObject m = sink.messages()[0];
    EXPECT_EQ(m["subject"].toString(), kTitle);
    EXPECT_EQ(m["from"].toString(), "horalog@example.test");
    // Both addresses from the semicolon-separated setting become envelope recipients.
    EXPECT_EQ(m["rcpt"].toArray().toVariantList(),
              QVariantList({"boss@example.test", "hr@example.test"}));
    EXPECT_EQ(bodyLines(m), kMsg.split("\r\n").mid(0, 6));
    // The photo path named in the row has no file, so the mail goes without an attachment.
    EXPECT_TRUE(m["attachments"].toArray().isEmpty());
    EXPECT_EQ(status, QStringList({"Email sending: " + kTitle, ""}));
    // Still enabled: re-armed for the next second.
    EXPECT_TRUE(queue.timer().isActive());
}

TEST_F(MailTest, CapturedPictureIsAttached) {
    SmtpSink sink(port);
    ASSERT_TRUE(sink.ready());
    // The explicit length keeps the bytes after the embedded \x00, which would end a plain C
    // string.
    QByteArray jpeg("\xff\xd8\xff\xe0 not really a picture \x00\x01\x02\xff\xd9", 30);
    QString path = PhotosFolder() + "/040626-182406-123.jpg";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    f.close();
    queueMail(QString::fromUtf8("[2004/06/26 PM06:24:06] Jörg"), "Jörg [123]\r\n", path);
    ASSERT_TRUE(runOnce());
    ASSERT_EQ(sink.messages().size(), 1);
    QJsonObject m = sink.messages()[0];
    EXPECT_EQ(m["subject"].toString(), QString::fromUtf8("[2004/06/26 PM06:24:06] Jörg"));
    EXPECT_EQ(bodyLines(m), QStringList{QString::fromUtf8("Jörg [123]")});
    QJsonArray att = m["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0].toObject()["filename"].toString(), "040626-182406-123.jpg");
    EXPECT_EQ(att[0].toObject()["type"].toString(), "image/jpeg");
    // The attachment must match byte for byte after base64 decoding.
    EXPECT_EQ(QByteArray::fromBase64(att[0].toObject()["data"].toString().toLatin1()), jpeg);
    EXPECT_TRUE(queued().isEmpty());
}

// Server down: the error shows, nothing is deleted, and the next tick starts again from the
// same head row; once the server is back one tick sends the whole queue, oldest first.
TEST_F(MailTest, ServerDownKeepsTheQueueAndRetriesTheHead) {
    qint64 first = queueMail("first", "1\r\n", "");
    qint64 second = queueMail("second", "2\r\n", "");
    // No sink listens yet, so the connection fails; the status names only first, so second is not
    // tried in that run and both rows stay in SEQ order.
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(status, QStringList({"Email sending: first", "Email sent error."}));
    EXPECT_EQ(queued(), QList<qint64>({first, second}));
    EXPECT_TRUE(queue.timer().isActive());

    status.clear();
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(status, QStringList({"Email sending: first", "Email sent error."}));

    SmtpSink sink(port);
    ASSERT_TRUE(sink.ready());
    status.clear();
    // With the sink up, one run sends the head and then the rest, and each status pair ends in an
    // empty line.
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(status, QStringList({"Email sending: first", "", "Email sending: second", ""}));
    EXPECT_TRUE(queued().isEmpty());
    auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0]["subject"].toString(), "first");
    EXPECT_EQ(mails[1]["subject"].toString(), "second");
}

// A server that takes the connection and never answers: the event loop keeps running while
// the mail waits, and closing abandons the mail without losing it.
TEST_F(MailTest, SilentServerNeverBlocksTheEventLoop) {
    // A listening socket that nobody accepts from: the kernel completes the connection from the
    // backlog, but nothing ever sends the SMTP greeting.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    queueMail("stuck", "x\r\n", "");
    // The run connects and then waits for a greeting that never comes, so it stays active.
    queue.tick();
    EXPECT_TRUE(queue.runActive());
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    beat.start(50);
    // Never true: this only keeps the event loop turning for one second while the run hangs.
    waitFor([] { return false; }, 1000);
    EXPECT_GE(beats, 10);  // about 20 beats in that second unless the loop was held up
    EXPECT_TRUE(queue.runActive());
    QElapsedTimer t;
    t.start();
    // stop must end the hung run within 3 s, stop the timer and leave the row queued.
    queue.stop();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(queue.runActive());
    EXPECT_FALSE(queue.timer().isActive());
    EXPECT_EQ(queued().size(), 1);
    ::close(fd);
}

// At start the timer is armed from the previous run's setting, which is then forced off:
// what is still queued goes out once, and the run's end stops the timer.
TEST_F(MailTest, StartSendsWhatIsQueuedOnceThenStops) {
    SmtpSink sink(port);
    ASSERT_TRUE(sink.ready());
    queueMail("left over", "x\r\n", "");
    queue.armAtStart();
    EXPECT_TRUE(queue.timer().isActive());
    // With a default of true, a false here can only come from a stored value.
    EXPECT_FALSE(ReadSettingBool("EmailEnabled", true));
    ASSERT_TRUE(waitFor([&] { return runs == 1; }, 5000));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(sink.messages().size(), 1);
    // The run's end stopped the timer, since EmailEnabled is now off.
    EXPECT_FALSE(queue.timer().isActive());
}

// The recipients line as typed into the settings file by hand, in its [General] section.
void typeRecipientsLine(const QString& value) {
    // The program writes the key first, so the file surely has an EmailRecipant line for the regex
    // to replace.
    WriteSettingText("EmailRecipant", "placeholder@example.test");
    QFile f(SettingsFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    // MultilineOption lets ^ and $ match at each line, so only that line changes.
    static const QRegularExpression line("^EmailRecipant=.*$", QRegularExpression::MultilineOption);
    text.replace(line, "EmailRecipant=" + value);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile closes when it goes out of scope at the function's end, before the caller reads
    // the settings.
    f.write(text.toUtf8());
}

// Two recipients, separated by a comma or a semicolon, stored by the program or typed into
// the file by hand: both get the mail, and the dialog shows both.
TEST_F(MailTest, RecipientsSeparatedByCommaOrSemicolonHoweverStored) {
    SmtpSink sink(port);
    ASSERT_TRUE(sink.ready());
    struct Case {
        const char* value;
        bool typed;
    } cases[] = {{"boss@example.test, hr@example.test", true},
                 {"boss@example.test; hr@example.test", true},
                 {"boss@example.test,hr@example.test", true},
                 {"boss@example.test, hr@example.test", false},
                 {"boss@example.test; hr@example.test", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.typed ? " typed" : " stored"));
        if (c.typed)
            typeRecipientsLine(c.value);
        else
            WriteSettingText("EmailRecipant", c.value);
        // The form's recipients text, whatever separator it holds, must split into the same two
        // addresses.
        EXPECT_EQ(MailRecipients(LoadMailSettingsForm().recipients),
                  QStringList({"boss@example.test", "hr@example.test"}));
        queueMail("two", "x\r\n", "");
        ASSERT_TRUE(runOnce());
        EXPECT_TRUE(queued().isEmpty());
        // The sink keeps every mail it took, so the count grows by one per case.
        ASSERT_EQ(sink.messages().size(), ++n);
        EXPECT_EQ(sink.messages().last()["rcpt"].toArray().toVariantList(),
                  QVariantList({"boss@example.test", "hr@example.test"}));
    }
}

// The server refuses one of two recipients: the mail is not sent, stays queued, and the
// reason names the recipient with the server's reply.
TEST_F(MailTest, RefusedRecipientFailsTheMailAndIsNamed) {
    // The second argument names the recipient this sink refuses, as the reply checked below shows.
    SmtpSink sink(port, "hr@example.test");
    ASSERT_TRUE(sink.ready());
    QList<std::pair<bool, QString>> done;
    QObject::connect(&queue, &MailQueue::mailDone,
                     [&](const QString&, bool ok, const QString& why) {
                         done.append({ok, why});
                     });
    qint64 seq = queueMail("refused", "x\r\n", "");
    ASSERT_TRUE(runOnce());
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done[0].first);
    EXPECT_TRUE(done[0].second.contains("hr@example.test")) << done[0].second.toStdString();
    EXPECT_TRUE(done[0].second.contains("550 5.1.1")) << done[0].second.toStdString();
    EXPECT_EQ(queued(), QList<qint64>{seq});
    EXPECT_TRUE(sink.messages().isEmpty());
    EXPECT_EQ(status.last(), kEmailSentError);
}

// No valid recipient: said once, and the timer waits for new settings instead of failing
// every second; with good settings the queue goes out.
TEST_F(MailTest, NoValidRecipientIsASetupErrorSaidOnce) {
    SmtpSink sink(port);
    ASSERT_TRUE(sink.ready());
    struct Case {
        const char* value;
        const char* says;
    } cases[] = {{" ; , ", "no recipient"}, {"payroll", "\"payroll\""}};
    // " ; , " holds only separators, so there is no address, while "payroll" has no @ and must
    // appear quoted in the reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WriteSettingText("EmailRecipant", c.value);
        QStringList said;
        int done = 0;
        auto a = QObject::connect(&queue, &MailQueue::setupProblem,
                                  [&](const QString& why) { said << why; });
        auto b = QObject::connect(&queue, &MailQueue::mailDone, [&] { ++done; });
        queueMail("nobody", "x\r\n", "");
        queue.arm();
        // The wait ends once a run has finished and no other is active.
        ASSERT_TRUE(waitFor([&] { return runs > 0 && !queue.runActive(); }, 5000));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(c.says)) << said[0].toStdString();
        // The timer stops rather than failing every second, and mailDone never fires, since no
        // mail was tried.
        EXPECT_FALSE(queue.timer().isActive());
        EXPECT_EQ(done, 0);
        // Both handlers capture said and done, which end with this iteration, so they are
        // disconnected first.
        QObject::disconnect(a);
        QObject::disconnect(b);
        WriteSettingText("EmailRecipant", "boss@example.test");
        queue.arm();
        ASSERT_TRUE(waitFor([&] { return queued().isEmpty(); }, 5000));
        // runs goes back to 0 so that the next case's wait needs a new run.
        runs = 0;
    }
    EXPECT_EQ(sink.messages().size(), 2);
}

// A long subject outside ASCII goes as encoded words of at most 75 characters, folded, and
// reads back whole.
TEST_F(MailTest, LongNonAsciiSubjectIsFoldedIntoShortEncodedWords) {
    SmtpSink sink(port);
    ASSERT_TRUE(sink.ready());
    const QString subject = QString::fromUtf8(
        "[2004/06/26 PM06:24:06] Jörg Müller-Lüdenscheidt, Zoë Ærøskøbing, 山田太郎 😀, "
        "Abteilung Qualitätssicherung und Prüfmittelüberwachung, Außendienst Süd");
    queueMail(subject, "x\r\n", "");
    ASSERT_TRUE(runOnce());
    ASSERT_EQ(sink.messages().size(), 1);
    const QJsonObject m = sink.messages()[0];
    EXPECT_EQ(m["subject"].toString(), subject);
    static const QRegularExpression blanks("\\s+");
    // Folding puts line breaks and blanks between the encoded words, so splitting on whitespace
    // yields them one by one, each held to 75 characters below.
    const QStringList words = m["raw_subject"].toString().split(blanks, Qt::SkipEmptyParts);
    EXPECT_GT(words.size(), 3);
    for (const QString& w : words) {
        EXPECT_TRUE(w.startsWith("=?UTF-8?B?") && w.endsWith("?=")) << w.toStdString();
        EXPECT_LE(w.size(), 75) << w.toStdString();
    }
}

// "Send test mail" from the dialog and `horalog mail test` from the command line: one mail
// and the server's answer, or the reason and exit status 1.
TEST_F(MailTest, TestMailFromTheDialogAndTheCommand) {
    SmtpSink sink(port, "nobody@example.test");
    ASSERT_TRUE(sink.ready());
    RecordingMessages messages;
    {
        // The dialog lives only in this block, so it is gone before its results are checked.
        TEmailSettings dialog(messages);
        dialog.eRecipients->setText("boss@example.test");
        dialog.bTestMail->click();
    }
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].kind, "information");
    EXPECT_TRUE(messages.shown[0].text.contains("250")) << messages.shown[0].text.toStdString();
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(sink.messages()[0]["subject"].toString(), kTestMailSubject);

    PrivateHome home;
    QProcessEnvironment env = home.environment();
    // The child gets the test's own XDG_CONFIG_HOME, so the settings the fixture wrote reach the
    // command; the first case's two recipients come from them.
    env.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
    struct Case {
        QStringList args;
        int status;
        QString out, err;   // texts each must hold
        QVariantList rcpt;  // of the mail the server took
    } cases[] = {
        {{"mail", "test"}, 0, "250", "", {"boss@example.test", "hr@example.test"}},
        {{"mail", "test", "other@example.test"}, 0, "250", "", {"other@example.test"}},
        {{"mail", "test", "nobody@example.test"}, 1, "", "nobody@example.test: 550", {}},
    };
    // n starts at 1 for the mail the dialog sent.
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto run = RunToEnd(BinaryPath("horalog"), c.args, env, 30000);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.out)) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
        // A failing command sends nothing, so the count is checked only when it succeeds.
        if (c.status == 0) {
            ASSERT_EQ(sink.messages().size(), ++n);
            EXPECT_EQ(sink.messages().last()["rcpt"].toArray().toVariantList(), c.rcpt);
        }
    }
    EXPECT_EQ(sink.messages().size(), 3);
}

TEST(MailTimer, IntervalsAndArming) {
    struct Case {
        int minutes;
        int ms;
    } cases[] = {{0, 1000}, {5, 300000}, {15, 900000}, {240, 14400000}, {-5, 1000}};
    // Each minute is 60000 ms, e.g. 240 gives 14400000, while 0 and negative values fall back to
    // 1000.
    for (const Case& c : cases) EXPECT_EQ(MailTimerInterval(c.minutes), c.ms) << c.minutes;

    TempDataFolder data;
    EnsureDataFolder(data.path());
    Tdsrc store(data.path());
    store.OpenStore();
    MailQueue queue(store, nullptr);
    WriteSettingInt("EmailIntervals", 15);
    WriteSettingBool("EmailEnabled", false);
    queue.arm();
    // When disabled, arm leaves the timer off whatever the interval.
    EXPECT_FALSE(queue.timer().isActive());
    WriteSettingBool("EmailEnabled", true);
    queue.arm();
    EXPECT_TRUE(queue.timer().isActive());
    EXPECT_EQ(queue.timer().interval(), 900000);
    // EmailEnabled is switched off again, as the mail fixture's TearDown also does.
    WriteSettingBool("EmailEnabled", false);
}

TEST(MailAddresses, ServerPortAndRecipients) {
    struct Case {
        const char* server;
        const char* host;
        int port;
    } cases[] = {{"mail.example.test", "mail.example.test", 25},
                 {" mail.example.test:2525 ", "mail.example.test", 2525},
                 {"10.0.0.5:587", "10.0.0.5", 587},
                 {"[::1]:2525", "[::1]", 2525},
                 {"host:99999", "host:99999", 25}};
    for (const Case& c : cases) {
        QString host;
        int port = 0;
        // The host is trimmed and an optional :port is split off; brackets stay on an IPv6 host,
        // and an out-of-range port leaves the whole text as host with the default 25.
        SplitSmtpServer(c.server, 25, host, port);
        EXPECT_EQ(host, c.host) << c.server;
        EXPECT_EQ(port, c.port) << c.server;
    }
    // Separators can be mixed, and the empty part after the last comma is dropped.
    EXPECT_EQ(MailRecipients("a@x.test; b@x.test,c@x.test,"),
              QStringList({"a@x.test", "b@x.test", "c@x.test"}));
    EXPECT_TRUE(MailRecipients(" ; ,").isEmpty());
}

class EmailDialogTest : public ::testing::Test {
protected:
    // A valid baseline is stored first, so a refused dialog can be seen to leave it untouched.
    void SetUp() override {
        WriteSettingText("EmailSmtpServer", "smtp.example.test");
        WriteSettingText("EmailRecipant", "boss@example.test");
        WriteSettingText("EmailSender", "me@example.test");
        WriteSettingInt("EmailIntervals", 0);
        WriteSettingBool("EmailEnabled", false);
    }
    RecordingMessages messages;
};

TEST_F(EmailDialogTest, BlankEntriesAreRefusedInOrder) {
    struct Case {
        const char* server;
        const char* recipients;
        const char* sender;
        const char* message;
        int focus;  // 0 server, 1 recipients, 2 sender
    } cases[] = {
        {"  ", "a@x.test", "b@x.test", kInvalidSmtpServer, 0},
        {" smtp ", "", "", kInvalidRecipients, 1},
        {"smtp", " a@x.test ", "   ", kInvalidSender, 2},
    };
    // Fields are checked in the order server, recipients, sender, and only the first blank one is
    // reported, e.g. the second case leaves sender blank too but recipients is named.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        TEmailSettings dialog(messages);
        dialog.show();
        dialog.eServer->setText(c.server);
        dialog.eRecipients->setText(c.recipients);
        dialog.eSender->setText(c.sender);
        dialog.confirm();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].kind, "error");
        EXPECT_EQ(messages.shown[0].text, c.message);
        QLineEdit* boxes[] = {dialog.eServer, dialog.eRecipients, dialog.eSender};
        EXPECT_EQ(dialog.focusWidget(), boxes[c.focus]);
        EXPECT_EQ(boxes[c.focus]->text(), "");  // blanks are trimmed away
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(ReadSettingText("EmailSmtpServer", ""), "smtp.example.test");  // nothing stored
    }
}

TEST_F(EmailDialogTest, LoadsAndStoresTheSettings) {
    {
        TEmailSettings dialog(messages);
        // The stored interval 0 selects each record; the spin box still shows 30 and stays
        // disabled until rbRegular is chosen.
        EXPECT_TRUE(dialog.rbEachRecord->isChecked());
        EXPECT_EQ(dialog.seMinutes->value(), 30);
        EXPECT_FALSE(dialog.seMinutes->isEnabled());
        EXPECT_TRUE(dialog.cbStaffOnly->isChecked());  // default true
        EXPECT_FALSE(dialog.ePassword->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.cbUsePassword->isVisibleTo(&dialog));
        dialog.rbRegular->setChecked(true);
        EXPECT_TRUE(dialog.seMinutes->isEnabled());
        dialog.seMinutes->setValue(45);
        // The blanks around the sender are trimmed when stored, as the check below shows.
        dialog.eSender->setText("  me2@example.test ");
        dialog.cbEnable->setChecked(true);
        dialog.cbStaffOnly->setChecked(false);
        dialog.cbSendCapture->setChecked(true);
        dialog.confirm();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(messages.shown.isEmpty());
    }
    EXPECT_EQ(ReadSettingInt("EmailIntervals", -1), 45);
    EXPECT_EQ(ReadSettingText("EmailSender", ""), "me2@example.test");
    EXPECT_TRUE(ReadSettingBool("EmailEnabled", false));
    EXPECT_FALSE(ReadSettingBool("EmailStaffOnly", true));
    EXPECT_TRUE(ReadSettingBool("EmailSendCapture", false));
    // A second dialog reads back what the first one stored.
    TEmailSettings again(messages);
    EXPECT_TRUE(again.rbRegular->isChecked());
    EXPECT_EQ(again.seMinutes->value(), 45);
    EXPECT_TRUE(again.seMinutes->isEnabled());
    WriteSettingBool("EmailEnabled", false);
}

}  // namespace
