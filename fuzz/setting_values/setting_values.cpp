// Any text in the settings file, read as the numbers, switches and times the program takes
// from it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>

#include "storage/setting_keys.h"
#include "storage/settings.h"

namespace {
QTemporaryDir* g_config = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The settings path is fixed when the settings are first touched: the folder comes first.
    g_config = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", g_config->path().toUtf8());
    static QCoreApplication app(*argc, *argv);
    // The file is written directly, so its folder must be there.
    QDir().mkpath(QFileInfo(horalog::SettingsFilePath()).path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile f(horalog::SettingsFilePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write("[General]\nValue=");
    f.write(reinterpret_cast<const char*>(data), qint64(size));
    f.write("\n");
    f.close();
    int sink = horalog::ReadSettingInt("Value", 7) + horalog::ReadSettingBool("Value", true);
    sink += horalog::ReadSettingTime("Value", horalog::DateTime(0.5)).value < 0.5;
    // Whatever a key accepts as typed is read back as it was stored, commas and all.
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const horalog::SettingKey& key : horalog::SettingKeys()) {
        QString reason;
        const auto stored = horalog::SettingTextToStore(key, typed, reason);
        if (!stored) continue;
        horalog::WriteSettingText(key.name, *stored);
        if (horalog::ReadSettingText(key.name, "(none)") != *stored) __builtin_trap();
        sink += horalog::SettingShownValue(key).size();
    }
    volatile int kept = sink;  // the decoders' results must not be optimised away
    (void)kept;
    return 0;
}
