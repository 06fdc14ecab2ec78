// `horalog settings`: a value set by the built program reads back as typed, by the command and
// by the program's own reading functions; a bad key or value is refused with its reason.

#include <gtest/gtest.h>

#include <QSettings>
#include <map>

#include "net/mail_settings.h"
#include "net/web_settings.h"
#include "net/web_switch.h"
#include "people/door_rights.h"
#include "reader/reader_setup.h"
#include "storage/database_server.h"
#include "storage/setting_keys.h"
#include "storage/settings.h"
#include "support/program_run.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// The program shares this test's settings file, so the test can read what it wrote.
class SettingsCommand : public ::testing::Test {
protected:
    // Each test starts and ends with an empty settings file. The refusal test depends on this,
    // since it demands that the file hold no keys at all.
    void SetUp() override { wipe(); }
    void TearDown() override { wipe(); }
    // Clearing the INI file at SettingsFilePath clears the same file the child program reads.
    static void wipe() { QSettings(SettingsFilePath(), QSettings::IniFormat).clear(); }
    // "settings" is put in front of args, so callers pass only the subcommand and its words.
    // XDG_CONFIG_HOME is copied from this process into the child's environment, replacing any
    // value from home_, so both processes reach one settings file.
    ProgramRun run(const QStringList& args) {
        QProcessEnvironment env = home_.environment();
        env.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
        return RunToEnd(BinaryPath("horalog"), QStringList{"settings"} + args, env, 20000);
    }
    PrivateHome home_;
};

// The fallbacks are "(none)", false and -1, so a key that was never stored cannot pass for a text
// or number value. For booleans, though, a missing key reads the same as a stored false.
QString AsText(const QString& name) {
    return ReadSettingText(name, "(none)");
}
QString AsBool(const QString& name) {
    return ReadSettingBool(name, false) ? "true" : "false";
}
QString AsInt(const QString& name) {
    return QString::number(ReadSettingInt(name, -1));
}

// Each case sets a key, reads it back with get, then reads it in this process through the
// program's own reading functions. The last value left for each key is then checked in list.
TEST_F(SettingsCommand, SetThenGetReadsBackAsTyped) {
    struct Case {
        const char* key;
        const char* typed;              // UTF-8
        const char* shown;              // by settings get
        std::function<QString()> read;  // through the program's reading functions
        const char* read_as;
    };
    // The order matters: the second PortDevice3 and WebPassword cases clear what the first ones
    // stored, and list sees those cleared values.
    const Case cases[] = {
        {"WebTitle", "Zo\xc3\xab's \"gate\", east; wing", "Zo\xc3\xab's \"gate\", east; wing",
         [] { return AsText("WebTitle"); }, "Zo\xc3\xab's \"gate\", east; wing"},
        {"Station", "Hall 2, \xe6\x9d\xb1\xe4\xba\xac", "Hall 2, \xe6\x9d\xb1\xe4\xba\xac",
         [] { return AsText("Station"); }, "Hall 2, \xe6\x9d\xb1\xe4\xba\xac"},
        {"EmailRecipant", "a@x.org, b@y.org; z\xc3\xab@d.de", "a@x.org, b@y.org; z\xc3\xab@d.de",
         [] { return AsText("EmailRecipant"); }, "a@x.org, b@y.org; z\xc3\xab@d.de"},
        {"EmailSender", " door@x.org ", "door@x.org", [] { return AsText("EmailSender"); },
         "door@x.org"},
        {"DatabaseUrl", "postgresql://door@db.site/horalog?application_name=gate,1",
         "postgresql://door@db.site/horalog?application_name=gate,1",
         [] { return AsText("DatabaseUrl"); },
         "postgresql://door@db.site/horalog?application_name=gate,1"},
        {"EmailSmtpServer", "mail.x.org:587", "mail.x.org:587",
         [] { return AsText("EmailSmtpServer"); }, "mail.x.org:587"},
        {"WebCertificate", "/etc/ssl/h\xc3\xa9, 1;2.pem", "/etc/ssl/h\xc3\xa9, 1;2.pem",
         [] { return AsText("WebCertificate"); }, "/etc/ssl/h\xc3\xa9, 1;2.pem"},
        {"PortDevice3", "/dev/pts/7", "/dev/pts/7", [] { return PortDevicePath(3); }, "/dev/pts/7"},
        {"PortDevice3", "", "/dev/ttyS2", [] { return PortDevicePath(3); }, "/dev/ttyS2"},
        {"NewHolderRights", "3, 1", "3,1", [] { return RightsText(NewHolderRights()); },
         "COM1 COM3"},
        {"SpeechEnable", "yes", "true", [] { return AsBool("SpeechEnable"); }, "true"},
        {"SpeechEnable", "No", "false", [] { return AsBool("SpeechEnable"); }, "false"},
        {"DurableCommits", "FALSE", "false", [] { return AsBool("DurableCommits"); }, "false"},
        {"AutoInOut", "1", "true", [] { return AsBool("AutoInOut"); }, "true"},
        {"WebPort", "8080", "8080", [] { return AsInt("WebPort"); }, "8080"},
        {"EmailIntervals", "0", "0", [] { return AsInt("EmailIntervals"); }, "0"},
        {"WebBind", "127.0.0.1", "127.0.0.1", [] { return AsText("WebBind"); }, "127.0.0.1"},
        {"WebBind", "", "", [] { return AsText("WebBind"); }, ""},
        {"WebPassword", "s3cret, \xc3\xa9t\xc3\xa9", "set",
         [] { return AsText("WebPassword").section('$', 0, 0); }, "pbkdf2-sha256"},
        {"WebPassword", "", "not set", [] { return AsText("WebPassword"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        // typed is decoded from UTF-8, so non-ASCII text reaches the child as one argument with
        // its characters intact.
        const ProgramRun set = run({"set", c.key, QString::fromUtf8(c.typed)});
        EXPECT_EQ(set.status, 0) << set.err.toStdString();
        EXPECT_EQ(set.err, "");
        // set echoes "KEY = shown", that is the normalized value, not the typed one.
        EXPECT_EQ(set.out, QString("%1 = %2\n").arg(c.key, QString::fromUtf8(c.shown)));
        const ProgramRun get = run({"get", c.key});
        EXPECT_EQ(get.status, 0);
        EXPECT_EQ(get.out, QString::fromUtf8(c.shown) + "\n");
        // read runs after the child has exited and reads the shared file. This proves the stored
        // form is the one the program's readers accept.
        EXPECT_EQ(c.read(), QString::fromUtf8(c.read_as));
    }
    const ProgramRun list = run({"list"});
    EXPECT_EQ(list.status, 0);
    // Each line is the padded key, the shown value, then its type and default in parentheses.
    // WebPort keeps 8080 from its case. PortDevice3 and WebPassword were cleared by later cases.
    // EmailStaffOnly was never set, so it shows its default.
    for (const char* line : {"WebPort            8080  (number 1..65535, default: 80)\n",
                             "PortDevice3        /dev/ttyS2  (path, default: /dev/ttyS2)\n",
                             "WebPassword        not set  (secret, default: not set)\n",
                             "EmailStaffOnly     true  (boolean, default: true)\n"})
        EXPECT_TRUE(list.out.contains(line)) << line << "\n" << list.out.toStdString();
}

// The table's defaults are those the program's own loaders give on an empty store.
TEST_F(SettingsCommand, DefaultsAreWhatTheProgramReads) {
    // SetUp emptied the store, so these loaders return the program's defaults.
    const MailSettingsForm mail = LoadMailSettingsForm();
    const WebSettingsForm web = LoadWebSettingsForm();
    const auto yes = [](bool b) { return QString(b ? "true" : "false"); };
    // Each entry maps a key to the text the settings table should show for it. NewHolderRights
    // maps to "" only when the loaded rights read "none", so any non-empty default fails the match
    // against "some".
    std::map<QString, QString> program = {
        {"WebPort", QString::number(WebReporterPort())},
        {"WebBind", web.bind},
        {"WebCertificate", web.certificate},
        {"WebKey", web.key},
        {"WebPassword", web.hasPassword ? "set" : "not set"},
        {"EmailEnabled", yes(mail.enabled)},
        {"EmailStaffOnly", yes(mail.staffOnly)},
        {"EmailSendCapture", yes(mail.sendCapture)},
        {"EmailSmtpServer", mail.server},
        {"EmailSender", mail.sender},
        {"EmailRecipant", mail.recipients},
        {"DatabaseUrl", LoadDatabaseUrl()},
        {"NewHolderRights", RightsText(NewHolderRights()) == "none" ? "" : "some"},
    };
    for (int port = 1; port <= 8; ++port)
        program[QString("PortDevice%1").arg(port)] = PortDevicePath(port);
    // On an empty store the current value shown must equal the default shown, and both must equal
    // what the loader gave.
    for (const auto& [name, value] : program) {
        const SettingKey* key = FindSettingKey(name);
        ASSERT_TRUE(key) << name.toStdString();
        EXPECT_EQ(SettingShownDefault(*key), value) << name.toStdString();
        EXPECT_EQ(SettingShownValue(*key), value) << name.toStdString();
    }
}

// Every refusal must exit with status 2, write nothing to stdout, print exactly the reason, and
// store nothing.
TEST_F(SettingsCommand, RefusesUnknownKeysAndBadValues) {
    struct Case {
        QStringList args;
        const char* err;
    };
    // Keys match case-sensitively, so "webport" is unknown. "80x" is refused like "0", so a number
    // with trailing text is not partly accepted. set without a value is reported as the bad word
    // "(no VALUE)".
    const Case cases[] = {
        {{"set", "WebPorts", "80"},
         "horalog settings: unknown key \"WebPorts\" (horalog settings list shows them)\n"},
        {{"get", "webport"},
         "horalog settings: unknown key \"webport\" (horalog settings list shows them)\n"},
        {{"set", "WebPort", "0"},
         "horalog settings: bad value for WebPort \"0\": must be a number from 1 to 65535\n"},
        {{"set", "WebPort", "80x"},
         "horalog settings: bad value for WebPort \"80x\": must be a number from 1 to 65535\n"},
        {{"set", "EmailIntervals", "7"},
         "horalog settings: bad value for EmailIntervals \"7\": must be a multiple of 5 from 0 "
         "to 240\n"},
        {{"set", "WebEnabled", "maybe"},
         "horalog settings: bad value for WebEnabled \"maybe\": must be true or false (1/0, "
         "yes/no)\n"},
        {{"set", "EmailRecipant", "a@x.org, nobody"},
         "horalog settings: bad value for EmailRecipant \"a@x.org, nobody\": \"nobody\" is not a "
         "mail address\n"},
        {{"set", "EmailSender", "a@x.org, b@y.org"},
         "horalog settings: bad value for EmailSender \"a@x.org, b@y.org\": must be one mail "
         "address\n"},
        {{"set", "WebBind", "999.1.1.1"},
         "horalog settings: bad value for WebBind \"999.1.1.1\": must be an IPv4 address of this "
         "machine, or empty for all\n"},
        {{"set", "NewHolderRights", "1,9"},
         "horalog settings: bad value for NewHolderRights \"1,9\": must be reader ports 1 to 8 "
         "separated by commas, e.g. 1,3\n"},
        {{"set", "WebTitle", "two\nlines"},
         "horalog settings: bad value for WebTitle \"two\nlines\": must be one line\n"},
        {{"set", "DatabaseUrl", "postgresql://door:pw@db.site/horalog"},
         "horalog settings: bad value for DatabaseUrl \"postgresql://door:pw@db.site/horalog\": "
         "The address holds a password. Passwords are never stored in the settings: put it into "
         "~/.pgpass (host:port:database:user:password, mode 0600) or a service file, and leave "
         "it out of the address.\n"},
        {{"set", "WebPort"}, "horalog settings: bad word \"(no VALUE)\" (see --help)\n"},
        {{"frob"}, "horalog settings: bad word \"frob\" (see --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // The file is checked after every case, so a value stored before a refusal fails at the
        // case that stored it.
        EXPECT_TRUE(QSettings(SettingsFilePath(), QSettings::IniFormat).allKeys().isEmpty())
            << "a refused value was stored";
    }
}

}  // namespace
