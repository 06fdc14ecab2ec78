// `horalog readers list|set COMn key=value ...`: the eight readers of this station, set with
// the reader editor's rules, for a station set up without a window.

#include <QTextStream>

#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/parsing.h"
#include "common/format.h"
#include "reader/reader_ports.h"
#include "reader/reader_setup.h"
#include "storage/database.h"
#include "storage/database_choice.h"
#include "storage/setting_keys.h"
#include "storage/stations.h"
#include "storage/store.h"

namespace horalog {

namespace {

// Help text handed to ReadWords. Its key list is the set SetReader accepts, so a new key belongs
// in both.
const char* const kReadersUsage =
    "Usage: horalog readers list [--data DIR]\n"
    "       horalog readers set COMn key=value ... [--data DIR]\n"
    "list shows the eight readers of this station: every column of the reader table and the\n"
    "serial device (or network address) of the port. set changes one reader as the reader\n"
    "editor does, with its rules, in one transaction written to the audit trail. Keys:\n"
    "  enabled=1|0        the reader is connected (also true/false, yes/no)\n"
    "  description=TEXT   blank: the port name\n"
    "  mode=CLOCK|IN|OUT  CLOCK turns anti-passback and both locks off\n"
    "  device=PATH        the serial device (blank: /dev/ttyS<n-1>), or the address of\n"
    "                     a serial device server: tcp://HOST:PORT (raw TCP) or\n"
    "                     rfc2217://HOST:PORT (RFC 2217); IPv6 as [ADDRESS]:PORT\n"
    "  lock=0..8          the port whose lock an authorised card releases (0: none)\n"
    "  bypass=0..8        the port whose lock the bypass switch releases (0: none)\n"
    "  release=1..9       lock release time in seconds\n"
    "  apb=1|0            anti-passback\n"
    "  motion=-1..60      capture on bypass: -1 off, 0 single shot, N every N seconds\n"
    "A running capture service takes the change on SIGHUP.\n";

// Column names in the order Line gives its twelve fields. Columns pads field i to the width of
// kHeader[i], so both lists must keep the same order and count.
const char* const kHeader[] = {"PORT",  "ENABLE", "MODE",    "OUTPORT", "BPPORT", "LOCKTIME",
                               "MODEL", "APB",    "CAPTURE", "MOTION",  "DEVICE", "DESC"};

// Fields under their column names; the description last, as it may hold spaces.
QString Columns(const QStringList& fields) {
    QString line;
    // Every field but the last is padded to its column name's width, at least 5, then two spaces.
    // "COM1" under PORT (4 wide) becomes "COM1 " plus "  ". leftJustified does not cut, so a
    // longer field pushes the later columns right.
    for (qsizetype i = 0; i < fields.size(); ++i)
        line += i + 1 == fields.size()
                    ? fields[i]
                    : fields[i].leftJustified(std::max<qsizetype>(qstrlen(kHeader[i]), 5)) + "  ";
    return line;
}

// Goes through Columns so the names line up with the rows Line prints.
QString Header() {
    QStringList names;
    for (const char* n : kHeader) names << n;
    return Columns(names);
}

// DEVICE comes from PortDevicePath for the port, not from the reader row.
QString Line(const ReaderRow& r) {
    return Columns({PortTitle(r.portno), QString::number(r.enable), ModeName(r.mode),
                    QString::number(r.outport), QString::number(r.bpport),
                    QString::number(r.locktime), QString::number(r.model), QString::number(r.apb),
                    QString::number(r.capture), QString::number(r.motion), PortDevicePath(r.portno),
                    r.desc});
}

// A refused key=value: the reason on err, status 2.
int Refuse(QTextStream& err, const QString& pair, const QString& reason) {
    err << "horalog readers: " << pair << ": " << reason << Qt::endl;
    return 2;
}

// Trims, then parses as int. Text that is not a whole number, or lies outside min..max inclusive,
// gives nullopt: Number(" 8 ", 0, 8) is 8 and Number("9", 0, 8) is empty.
std::optional<int> Number(const QString& text, int min, int max) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max) return std::nullopt;
    return v;
}

// Rebuilds the editor's state from the stored row and applies mode pairs first. It then checks the
// other pairs against the controls that mode leaves enabled and stores through
// ReaderSetup::confirmEdit. It returns 1 when the row is missing or not stored, and 2 at the first
// refused pair, with nothing written.
int SetReader(Connection& src, int port, const QStringList& pairs, QTextStream& out,
              QTextStream& err) {
    const auto row = LoadReaderRow(src, port);
    if (!row) {
        err << "No reader COM" << port << "." << Qt::endl;
        return 1;
    }
    // The editor as it opens on this reader.
    ReaderEditorState s = EditorFromRow(*row, PortDevicePath(port));
    // Applied before any key, so the starting state obeys the stored mode's rule as the opened
    // editor would.
    ApplyModeRule(s);
    // Mode pairs are handled in this pass and all others kept for the second, so apb=1 or lock=3
    // is judged against the final mode whatever the order of the words.
    QList<std::pair<QString, QString>> rest;
    for (const QString& pair : pairs) {
        // eq <= 0 refuses a word without '=' (-1) and one starting with '=' (empty key). The value
        // may be empty.
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0) return Refuse(err, pair, "not key=value");
        const QString key = pair.left(eq), value = pair.mid(eq + 1);
        if (key != "mode") {
            rest << std::pair{key, value};
            continue;
        }
        int mode = -1;
        // Matched against ModeName of 0 to 2, ignoring case and surrounding spaces. A later mode
        // pair overrides an earlier one.
        for (int m = 0; m <= 2; ++m)
            if (value.trimmed().compare(ModeName(m), Qt::CaseInsensitive) == 0) mode = m;
        if (mode < 0) return Refuse(err, pair, "the mode is CLOCK, IN or OUT");
        s.mode = mode;
        // A mode change in the editor applies its rule at once.
        ApplyModeRule(s);
    }
    // These are the controls enabled under the final mode. Setting a disabled control is refused,
    // but switching it off (apb=0, lock=0) is still taken.
    const ReaderEditorEnabled enabled = EnabledControls(s);
    // Chosen by mode alone: any refusal while the mode is IN or OUT names the PX series.
    const QString off =
        s.mode == 0 ? "not available for a CLOCK reader" : "not available for a PX series reader";
    // Dereferenced without a check, so the settings keys must include PortDevice1 to PortDevice8,
    // the only ports RunReadersCommand passes here.
    const SettingKey deviceKey = *FindSettingKey(QString("PortDevice%1").arg(port));
    for (const auto& [key, value] : rest) {
        const QString pair = key + "=" + value;
        if (key == "enabled" || key == "apb") {
            const std::optional<bool> on = SettingBooleanOf(value);
            if (!on) return Refuse(err, pair, kBooleanReason);
            if (key == "apb" && !enabled.apb && *on) return Refuse(err, pair, off);
            (key == "apb" ? s.apb : s.connected) = *on;
        } else if (key == "description") {
            s.description = value;
        } else if (key == "device") {
            QString reason;
            // Goes through the same conversion as settings set PortDeviceN, then
            // DeviceAddressProblem checks the converted form.
            const auto path = SettingTextToStore(deviceKey, value, reason);
            if (!path) return Refuse(err, pair, reason);
            const QString problem = DeviceAddressProblem(*path);
            if (!problem.isEmpty()) return Refuse(err, pair, problem);
            s.devicePath = *path;
        } else if (key == "lock" || key == "bypass") {
            const auto v = Number(value, 0, 8);
            if (!v) return Refuse(err, pair, "must be a port from 0 (none) to 8");
            // Only 0 (none) gets past when the lock lists are disabled.
            if (!enabled.lockLists && *v != 0) return Refuse(err, pair, off);
            (key == "lock" ? s.lockIndex : s.bypassIndex) = *v;
        } else if (key == "release") {
            const auto v = Number(value, kReleaseTimeMin, kReleaseTimeMax);
            if (!v)
                return Refuse(err, pair,
                              QString("Lock release time (in second) must be %1 to %2")
                                  .arg(kReleaseTimeMin)
                                  .arg(kReleaseTimeMax));
            // The range is checked first, so an out-of-range value reports the range even for a
            // reader where release time is disabled.
            if (!enabled.releaseTime) return Refuse(err, pair, off);
            s.releaseTime = *v;
        } else if (key == "motion") {
            const auto v = Number(value, -1, kMotionSecondsMax);
            if (!v)
                return Refuse(err, pair,
                              QString("must be -1 (off), 0 (single shot) or 1 to %1 seconds")
                                  .arg(kMotionSecondsMax));
            // -1 turns capture off, 0 gives a single shot, and 5 gives multiple shots every 5
            // seconds. For -1 and 0, s.seconds keeps its earlier value.
            s.captureOnBypass = *v >= 0;
            s.multipleShot = *v > 0;
            if (*v > 0) s.seconds = *v;
        } else {
            return Refuse(err, pair, "unknown key (readers --help lists them)");
        }
    }
    ReaderLinks links;  // never opened: the editor's Confirm only names them
    ReaderSetup setup(src, links);
    if (!setup.confirmEdit(s)) {
        err << "horalog readers: COM" << port << " was not stored" << Qt::endl;
        return 1;
    }
    // Reads the row back after storing, so the printed line shows what the store holds rather than
    // the editor's state.
    out << Header() << "\n" << Line(*LoadReaderRow(src, port)) << "\n";
    // Printed only when DoorNote has something to say for the new state.
    if (const QString note = DoorNote(s); !note.isEmpty()) out << note << "\n";
    out.flush();
    return 0;
}

// Parses a verb, an optional COMn and the pairs. list (also the default with no verb) refuses a
// port word; set needs COM1 to COM8 and at least one pair. It then opens the system database
// read-write and lists or sets, turning DbError into status 1.
int RunReadersCommand(const QStringList& words, const QString& folder, QTextStream& out,
                      QTextStream& err) {
    CLI::App parser;
    PrepareParser(parser);
    QString verb, portWord;
    std::vector<std::string> pairWords;
    AddText(parser, "verb", verb);
    AddText(parser, "port", portWord);
    parser.add_option("pairs", pairWords);
    if (const auto status = ReadWords(parser, words, "readers", kReadersUsage, out, err))
        return *status;
    const bool list = verb == "list" || verb.isEmpty();
    if (!list && verb != "set") return BadWord(err, "readers", verb);
    if (list && !portWord.isEmpty()) return BadWord(err, "readers", portWord);
    int port = 0;
    QStringList pairs;
    for (const std::string& p : pairWords) pairs << QString::fromStdString(p);
    if (!list) {
        bool ok = false;
        // The prefix is compared ignoring case, so com3 gives 3. Without the prefix ok stays
        // false. COM9 parses but fails the range check.
        port = portWord.startsWith("COM", Qt::CaseInsensitive) ? portWord.mid(3).toInt(&ok) : 0;
        if (!ok || port < 1 || port > 8)
            return BadWord(err, "readers", portWord.isEmpty() ? "(no COMn)" : portWord);
        if (pairs.isEmpty()) return BadWord(err, "readers", "(no key=value)");
    }
    // A station set up by commands before its first start has no files yet.
    if (ChosenDatabaseUrl().isEmpty()) {
        try {
            EnsureDataFolder(folder);
        } catch (const std::exception& e) {
            err << "horalog readers: " << e.what() << Qt::endl;
            return 1;
        }
    }
    auto src = OpenSystemDb(folder, OpenMode::ReadWrite, err, "readers");
    if (!src) return 1;
    try {
        // A station new to a server gets its eight rows, as at the program's start.
        EnsureStationReaders(*src);
        // Returns from inside the try, so a DbError thrown while setting is caught below as well.
        if (!list) return SetReader(*src, port, pairs, out, err);
        out << Header() << "\n";
        for (const ReaderRow& r : LoadReaderRows(*src)) out << Line(r) << "\n";
        out.flush();
    } catch (const DbError& e) {
        err << "horalog readers: " << e.text() << Qt::endl;
        return 1;
    }
    return 0;
}

}  // namespace

int RunReadersProgram(Invocation& run) {
    return RunOnStandardStreams(run, RunReadersCommand);
}

}  // namespace horalog
