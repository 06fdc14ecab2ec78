#include "storage/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include "common/format.h"

namespace horalog {

namespace {

// Each access opens its own handle and closes it again: no state is kept between calls,
// so a value written by one window is seen by the next reader at once.
QSettings openStore() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quorvane", "Horalog");
}

bool readText(const QString& name, QString& out) {
    QSettings s = openStore();
    s.sync();  // pick up writes of other processes
    QVariant v = s.value(name);
    if (!v.isValid()) return false;
    // A value typed into the file by hand with commas and no quotes reads as a list.
    out = v.typeId() == QMetaType::QStringList ? v.toStringList().join(", ") : v.toString();
    return true;
}

// QSettings quotes a value holding "," or ";" itself, so it reads back as the one text.
void writeText(const QString& name, const QString& value) {
    QSettings s = openStore();
    s.setValue(name, value);
    s.sync();
}

}  // namespace

bool ReadSettingBool(const QString& name, bool def) {
    QString text;
    if (!readText(name, text)) return def;
    bool ok = false;
    int v = text.toInt(&ok);
    return ok ? v != 0 : def;
}

void WriteSettingBool(const QString& name, bool value) { writeText(name, value ? "1" : "0"); }

int ReadSettingInt(const QString& name, int def) {
    QString text;
    if (!readText(name, text)) return def;
    bool ok = false;
    int v = text.toInt(&ok);
    return ok ? v : def;
}

void WriteSettingInt(const QString& name, int value) { writeText(name, QString::number(value)); }

QString ReadSettingText(const QString& name, const QString& def) {
    QString text;
    return readText(name, text) ? text : def;
}

void WriteSettingText(const QString& name, const QString& value) { writeText(name, value); }

DateTime ReadSettingTime(const QString& name, DateTime def) {
    QString text = ReadSettingText(name, QString());
    if (text.isEmpty()) return def;
    DateTime t;
    return ParseTimeOfDay(text, t) ? t : def;
}

void WriteSettingTime(const QString& name, DateTime value) {
    writeText(name, FormatDateTime(LongTimeFormat(), value.timePart()));
}

bool SettingExists(const QString& name) {
    QString text;
    return readText(name, text);
}

QString ReadSettingTypedText(const QString& name, const QString& def) {
    QFile file(SettingsFilePath());
    QString typed;  // of the last line of that name, as the INI reader takes the last
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool general = true;  // keys before any section belong to [General]
        static const QRegularExpression keyLine(R"(^\s*([^=]+?)\s*=(.*)$)");
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith('[')) {
                general = line.compare("[General]", Qt::CaseInsensitive) == 0;
                continue;
            }
            const auto m = keyLine.match(line);
            if (!general || !m.hasMatch() || m.captured(1) != name) continue;
            // Only an unquoted ";" is lost to the INI reader; anything else it reads right.
            typed.clear();
            bool quoted = false;
            for (QChar c : m.captured(2)) {
                if (c == '"') quoted = !quoted;
                if (c == ';' && !quoted) typed = m.captured(2).remove('"').trimmed();
            }
        }
    }
    return typed.isEmpty() ? ReadSettingText(name, def) : typed;
}

QString SettingsFilePath() { return openStore().fileName(); }

}  // namespace horalog
