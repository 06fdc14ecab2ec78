#pragma once
// The settings an operator may set by command, each with its type, range and default: the
// one place `horalog settings` checks a typed value and shows a stored one.

#include <QString>
#include <optional>
#include <vector>

namespace horalog {

enum class SettingType {
    Boolean,  // stored as 1 or 0; typed as true/false, 1/0, yes/no
    Number,   // an integer within min..max (and a multiple of step above 0 when step > 1)
    Text,
    Address,  // an IPv4 address, or empty for every address
    Mails,    // mail addresses separated by "," or ";"
    Mail,     // one mail address
    Path,     // a file or device path
    Server,   // a database server address without a password, or empty for the files
    Ports,    // reader ports 1 to 8 as "1,3"
    Secret,   // never shown: "set" or "not set"
};

struct SettingKey {
    QString name;
    SettingType type;
    QString def;  // the default as the program reads it
    int min = 0;
    int max = 0;
    int step = 1;
};

// Every known key, in the order `settings list` shows them.
const std::vector<SettingKey>& SettingKeys();
// The key of that name (letter case as stored), or nullptr.
const SettingKey* FindSettingKey(const QString& name);

// The text to store for typed, or nothing with reason set ("must be 1 to 65535").
std::optional<QString> SettingTextToStore(const SettingKey& key, const QString& typed,
                                          QString& reason);
// true/false, 1/0, yes/no in any letter case; nothing for any other text.
std::optional<bool> SettingBooleanOf(const QString& typed);
// The reason a boolean is refused.
inline constexpr const char* kBooleanReason = "must be true or false (1/0, yes/no)";
// The value as the program reads it now, through its own reading functions; a secret shows
// "set" or "not set".
QString SettingShownValue(const SettingKey& key);
// The default the same way.
QString SettingShownDefault(const SettingKey& key);
// "boolean", "number 1..65535", "text", ...
QString SettingTypeText(const SettingKey& key);

}  // namespace horalog
