// `horalog settings list|get KEY|set KEY VALUE`: the settings store of this user, for a station
// set up without a window.

#include <QTextStream>

#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/parsing.h"
#include "people/login.h"
#include "storage/setting_keys.h"
#include "storage/settings.h"

namespace horalog {

namespace {

const char* const kSettingsUsage =
    "Usage: horalog settings list\n"
    "       horalog settings get KEY\n"
    "       horalog settings set KEY VALUE\n"
    "Shows or sets this user's settings (the settings file of the program). list shows every\n"
    "key with its value, type and default; passwords show only whether they are set. Booleans\n"
    "take true/false, 1/0 or yes/no; a blank PortDeviceN goes back to its default. A running\n"
    "capture service takes changed settings on SIGHUP.\n";

// Verbs are checked before any key lookup: list takes no key, get no value, and set needs both.
// "set Foo" with nothing after it reports (no VALUE).
int RunSettingsCommand(const QStringList& words, const QString&, QTextStream& out,
                       QTextStream& err) {
    CLI::App parser;
    PrepareParser(parser);
    QString verb, name;
    std::optional<QString> value;
    AddText(parser, "verb", verb);
    AddText(parser, "key", name);
    AddText(parser, "value", value);
    if (const auto status = ReadWords(parser, words, "settings", kSettingsUsage, out, err))
        return *status;
    const bool list = verb == "list" || verb.isEmpty();
    if (!list && verb != "get" && verb != "set") return BadWord(err, "settings", verb);
    if (list && !name.isEmpty()) return BadWord(err, "settings", name);
    if (verb == "get" && value) return BadWord(err, "settings", *value);
    if (verb == "set" && !value)
        return BadWord(err, "settings", name.isEmpty() ? "(no KEY)" : "(no VALUE)");
    if (list) {
        // An empty value shows as "" so the columns stay readable.
        const auto shown = [](const QString& v) { return v.isEmpty() ? QString("\"\"") : v; };
        for (const SettingKey& k : SettingKeys())
            out << k.name.leftJustified(18) << " " << shown(SettingShownValue(k)) << "  ("
                << SettingTypeText(k) << ", default: " << shown(SettingShownDefault(k)) << ")\n";
        out.flush();
        return 0;
    }
    // An unknown key returns 2, as a bad value does; get and set both reach this check.
    const SettingKey* key = FindSettingKey(name);
    if (!key) {
        err << "horalog settings: unknown key \"" << (name.isEmpty() ? "(no KEY)" : name)
            << "\" (horalog settings list shows them)" << Qt::endl;
        return 2;
    }
    if (verb == "get") {
        out << SettingShownValue(*key) << Qt::endl;
        return 0;
    }
    QString reason;
    // The stored text may differ from what was typed; per the usage, a blank PortDeviceN goes back
    // to its default.
    std::optional<QString> stored = SettingTextToStore(*key, *value, reason);
    if (!stored) {
        err << "horalog settings: bad value for " << key->name << " \"" << *value
            << "\": " << reason << Qt::endl;
        return 2;
    }
    // Only the hash of a password is kept, as the web settings dialog does.
    if (key->type == SettingType::Secret && !stored->isEmpty()) *stored = HashPassword(*stored);
    WriteSettingText(key->name, *stored);
    // Echoes through SettingShownValue, so a password prints as set or not set rather than as its
    // hash.
    out << key->name << " = " << SettingShownValue(*key) << Qt::endl;
    return 0;
}

}  // namespace

int RunSettingsProgram(Invocation& run) {
    return RunOnStandardStreams(run, RunSettingsCommand);
}

}  // namespace horalog
