/*
 * Holds the fixed table of settings an operator may set, built once on first use, and converts
 * between typed, stored and shown text for each type. SettingTextToStore checks trimmed typed text
 * against the key's type and range and answers the text to store, or nothing with a reason.
 * SettingShownValue reads the current value through the program's own settings readers, falling
 * back to the key's default, and Shown renders booleans and secrets for display. FindSettingKey
 * looks keys up by exact name in that table.
 */
#include "storage/setting_keys.h"

#include <arpa/inet.h>

#include <QRegularExpression>

#include "storage/database_server.h"
#include "storage/settings.h"

namespace horalog {

namespace {

// Eight port keys come first, each defaulting to the device one below its port: PortDevice1 gets
// /dev/ttyS0, PortDevice8 gets /dev/ttyS7.
std::vector<SettingKey> MakeKeys() {
    using T = SettingType;
    std::vector<SettingKey> keys;
    for (int port = 1; port <= 8; ++port)
        keys.push_back(
            {QString("PortDevice%1").arg(port), T::Path, QString("/dev/ttyS%1").arg(port - 1)});
    // Keys given no range keep min 0, max 0 and step 1 from the struct; only Number keys read
    // them.
    const SettingKey rest[] = {
        {"Station", T::Text, ""},
        {"DatabaseUrl", T::Server, ""},
        {"DurableCommits", T::Boolean, "1"},
        {"RepeatReadSeconds", T::Number, "0", 0, 3600},
        {"NewHolderRights", T::Ports, ""},
        {"AutoInOut", T::Boolean, "0"},
        {"AutoOverride", T::Boolean, "0"},
        {"DoorOpenEnable", T::Boolean, "0"},
        {"DoorOpenPortNo", T::Number, "1", 1, 8},
        {"SpeechEnable", T::Boolean, "0"},
        // Minutes without a key or mouse before the window logs the operator out; 0: never.
        {"IdleLogoutMinutes", T::Number, "0", 0, 1440},
        {"WebEnabled", T::Boolean, "0"},
        {"WebPort", T::Number, "80", 1, 65535},
        {"WebTitle", T::Text, "Web Attendance Reporter"},
        {"WebBind", T::Address, ""},
        {"WebPassword", T::Secret, ""},
        // "password": WebPassword guards the pages; "operators": any enabled operator does.
        {"WebLogin", T::Text, "password"},
        {"WebCertificate", T::Path, ""},
        {"WebKey", T::Path, ""},
        {"EmailEnabled", T::Boolean, "0"},
        {"EmailStaffOnly", T::Boolean, "1"},
        {"EmailSendCapture", T::Boolean, "0"},
        {"EmailSmtpServer", T::Text, ""},
        {"EmailSender", T::Mail, ""},
        {"EmailRecipant", T::Mails, ""},
        // 0 sends each record at once; else every so many minutes, as the dialog offers.
        {"EmailIntervals", T::Number, "0", 0, 240, 5},
    };
    keys.insert(keys.end(), std::begin(rest), std::end(rest));
    return keys;
}

// Exactly one "@" with text on both sides and no space, comma or semicolon: "a@b" passes, while
// "a@b,c@d" fails.
bool IsMailAddress(const QString& a) {
    static const QRegularExpression shape("^[^@\\s,;]+@[^@\\s,;]+$");
    return shape.match(a).hasMatch();
}

// Stored text that is not an integer reads as 0 here, so a boolean shows "false"; a secret's value
// is never returned.
QString Shown(const SettingKey& key, const QString& stored) {
    switch (key.type) {
        case SettingType::Boolean:
            return stored.toInt() != 0 ? "true" : "false";
        case SettingType::Secret:
            return stored.isEmpty() ? "not set" : "set";
        default:
            return stored;
    }
}

}  // namespace

// Trimmed and lowercased first, so " YES " answers true.
std::optional<bool> SettingBooleanOf(const QString& typed) {
    const QString t = typed.trimmed().toLower();
    if (t == "true" || t == "1" || t == "yes") return true;
    if (t == "false" || t == "0" || t == "no") return false;
    return std::nullopt;
}

const std::vector<SettingKey>& SettingKeys() {
    // Built on the first call; a function-local static is initialised once even across threads.
    static const std::vector<SettingKey> keys = MakeKeys();
    return keys;
}

// The pointer refers into the static table and stays valid for the program's life; the name
// comparison is case-sensitive.
const SettingKey* FindSettingKey(const QString& name) {
    for (const SettingKey& k : SettingKeys())
        if (k.name == name) return &k;
    return nullptr;
}

std::optional<QString> SettingTextToStore(const SettingKey& key, const QString& typed,
                                          QString& reason) {
    const QString t = typed.trimmed();
    switch (key.type) {
        case SettingType::Boolean:
            if (const auto b = SettingBooleanOf(t)) return QString(*b ? "1" : "0");
            reason = kBooleanReason;
            return std::nullopt;
        case SettingType::Number: {
            bool ok = false;
            const int v = t.toInt(&ok);
            // EmailIntervals (0..240, step 5): "15" is stored, "7" fails as 7 % 5 is 2, and "245"
            // is out of range. With step 1 the remainder is always 0; "007" is stored as "7".
            if (!ok || v < key.min || v > key.max || v % key.step != 0) {
                reason = key.step > 1
                             ? QString("must be a multiple of %1 from %2 to %3")
                                   .arg(key.step)
                                   .arg(key.min)
                                   .arg(key.max)
                             : QString("must be a number from %1 to %2").arg(key.min).arg(key.max);
                return std::nullopt;
            }
            return QString::number(v);
        }
        case SettingType::Address: {
            in_addr a{};
            // inet_pton answers 1 only for a dotted IPv4 address; empty means every address.
            if (t.isEmpty() || inet_pton(AF_INET, t.toLatin1().constData(), &a) == 1) return t;
            reason = "must be an IPv4 address of this machine, or empty for all";
            return std::nullopt;
        }
        case SettingType::Mail:
            if (t.isEmpty() || IsMailAddress(t)) return t;
            reason = "must be one mail address";
            return std::nullopt;
        case SettingType::Mails: {
            static const QRegularExpression separators("[;,]");
            // "a@b; c@d" splits into two pieces, each checked trimmed. Empty text yields one empty
            // piece, let through below; an empty piece in non-empty text, as in "a@b;;c@d", is
            // refused. The text stored keeps its separators.
            for (const QString& piece : t.split(separators)) {
                if (IsMailAddress(piece.trimmed())) continue;
                if (piece.trimmed().isEmpty() && t.isEmpty()) continue;
                reason = QString("\"%1\" is not a mail address").arg(piece.trimmed());
                return std::nullopt;
            }
            return t;
        }
        case SettingType::Ports: {
            QStringList ports;
            // Empty pieces are skipped, so "1,,3" stores "1,3"; " 01 " becomes "1"; repeats are
            // kept.
            for (const QString& piece : t.split(',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const int p = piece.trimmed().toInt(&ok);
                if (!ok || p < 1 || p > 8) {
                    reason = "must be reader ports 1 to 8 separated by commas, e.g. 1,3";
                    return std::nullopt;
                }
                ports << QString::number(p);
            }
            return ports.join(',');
        }
        case SettingType::Server:
            // The same check as the "Database Server" dialog's, with its words.
            reason = DatabaseUrlProblem(t);
            // An empty answer from DatabaseUrlProblem accepts the text; otherwise that answer is
            // the reason.
            if (reason.isEmpty()) return t;
            return std::nullopt;
        case SettingType::Path:
            if (t.contains('\n')) break;
            // A blank device path goes back to the port's default, as in the reader editor.
            return t.isEmpty() ? key.def : t;
        case SettingType::Text:
        case SettingType::Secret:
            // Text and secrets are checked and stored untrimmed, surrounding spaces included.
            if (typed.contains('\n') || typed.contains('\r')) break;
            return typed;
    }
    // Reached only through the breaks of Path, Text and Secret.
    reason = "must be one line";
    return std::nullopt;
}

QString SettingShownValue(const SettingKey& key) {
    switch (key.type) {
        case SettingType::Boolean:
            // A stored value that does not parse as an integer shows the key's default, as the
            // reader falls back to it.
            return ReadSettingBool(key.name, key.def == "1") ? "true" : "false";
        case SettingType::Number:
            return QString::number(ReadSettingInt(key.name, key.def.toInt()));
        default:
            return Shown(key, ReadSettingText(key.name, key.def));
    }
}

QString SettingShownDefault(const SettingKey& key) {
    return Shown(key, key.def);
}

QString SettingTypeText(const SettingKey& key) {
    switch (key.type) {
        case SettingType::Boolean:
            return "boolean";
        case SettingType::Number:
            // EmailIntervals shows "number 0..240, step 5"; WebPort shows "number 1..65535".
            return key.step > 1
                       ? QString("number %1..%2, step %3").arg(key.min).arg(key.max).arg(key.step)
                       : QString("number %1..%2").arg(key.min).arg(key.max);
        case SettingType::Text:
            return "text";
        case SettingType::Address:
            return "IPv4 address";
        case SettingType::Mails:
            return "mail addresses";
        case SettingType::Mail:
            return "mail address";
        case SettingType::Path:
            return "path";
        case SettingType::Server:
            return "server address";
        case SettingType::Ports:
            return "reader ports";
        case SettingType::Secret:
            return "secret";
    }
    return {};
}

}  // namespace horalog
