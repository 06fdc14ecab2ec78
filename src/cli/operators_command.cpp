/*
 * Runs `horalog operators` on the system database opened read-write. Verb, name and options are
 * all checked before the database opens. It then lists the operators or applies one change through
 * Operators, and an OperatorRefused or DbError becomes status 1 with its message. Passwords come
 * from a PasswordReader. StandardPasswordReader turns terminal echo off while reading, and
 * PasswordFromTerminal decides both that and whether the password is asked twice. Because the
 * reader and the retype flag are parameters, RunOperatorsCommand can be driven without a terminal.
 */
#include "cli/operators_command.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/parsing.h"
#include "common/format.h"
#include "people/login.h"
#include "people/operators.h"
#include "storage/audit.h"

namespace horalog {

namespace {

const char* const kUsage =
    "Usage: horalog operators [list] [--data DIR]\n"
    "       horalog operators add NAME --role ROLE [--full-name TEXT] [--data DIR]\n"
    "       horalog operators set NAME [--role ROLE] [--full-name TEXT] [--data DIR]\n"
    "       horalog operators passwd|disable|enable|remove NAME [--data DIR]\n"
    "Lists the operators who log in to the window (and to the web pages with\n"
    "WebLogin=operators), adds one, changes the role or full name, sets a new password that the\n"
    "operator replaces at the next login, disables, enables or removes one. ROLE is Guard,\n"
    "Clerk or Administrator. A password is typed twice on the terminal without echo, or read\n"
    "as one line of standard input; never from the command line. The last enabled\n"
    "Administrator is neither removed, disabled nor demoted. Each change is audited under the\n"
    "Unix user.\n";

// The first matching state wins. A disabled operator shows "disabled" even while locked, and a
// locked one shows its lock even when it has no password yet.
QString StateOf(const Operator& o, DateTime now) {
    if (!o.enabled) return "disabled";
    if (o.lockedUntil > now) return "locked until " + AuditTimeText(o.lockedUntil);
    if (!o.hasPassword) return "no password yet";
    if (o.mustChange) return "new password at next login";
    return "active";
}

// Answers nothing only at end of input or on a read failure. One trailing carriage return is
// dropped, so a CRLF line gives the same password as an LF line.
std::optional<QString> ReadLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromStdString(line);
}

}  // namespace

// isatty answers 1 only for a terminal.
bool PasswordFromTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

PasswordReader StandardPasswordReader() {
    return [](const QString& prompt) -> std::optional<QString> {
        if (!PasswordFromTerminal()) return ReadLine();
        std::fprintf(stderr, "%s", qPrintable(prompt));
        std::fflush(stderr);
        // Echo is changed, and later restored, only when the current attributes could be read. If
        // tcgetattr fails, the line is still read, with echo.
        termios before{};
        const bool quiet = ::tcgetattr(STDIN_FILENO, &before) == 0;
        if (quiet) {
            termios silent = before;
            // Clearing ECHO hides the typed characters, and ECHONL still echoes the Enter so the
            // next prompt starts on a new line. TCSAFLUSH drops input already typed before the
            // prompt.
            silent.c_lflag &= ~tcflag_t(ECHO);
            silent.c_lflag |= ECHONL;
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
        auto line = ReadLine();
        // The saved attributes are restored even when ReadLine found end of input, so the shell
        // gets its echo back.
        if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        return line;
    };
}

// An empty verb means list. Every command-line rule answers through BadWord before the database
// opens. For example, `operators set bob --role Boss` fails at RoleOf and names "Boss", and
// `passwd bob --role X --full-name Y` names --role first.
int RunOperatorsCommand(const QStringList& words, const QString& folder, QTextStream& out,
                        QTextStream& err, const PasswordReader& readPassword, bool retype) {
    CLI::App parser;
    PrepareParser(parser);
    QString verb, name;
    std::optional<QString> roleWord, fullName;
    AddText(parser, "verb", verb);
    AddText(parser, "name", name);
    AddText(parser, "--role", roleWord);
    AddText(parser, "--full-name", fullName);
    if (const auto status = ReadWords(parser, words, "operators", kUsage, out, err)) return *status;
    if (verb.isEmpty()) verb = "list";
    static const QStringList verbs{"list", "add", "set", "passwd", "disable", "enable", "remove"};
    if (!verbs.contains(verb)) return BadWord(err, "operators", verb);
    if (verb == "list" && !name.isEmpty()) return BadWord(err, "operators", name);
    if (verb != "list" && name.isEmpty()) return BadWord(err, "operators", verb + " (no name)");
    if ((roleWord || fullName) && verb != "add" && verb != "set")
        return BadWord(err, "operators", roleWord ? "--role" : "--full-name");
    if (verb == "add" && !roleWord) return BadWord(err, "operators", "add (no --role)");
    std::optional<Role> role;
    if (roleWord) {
        role = RoleOf(*roleWord);
        if (!role) return BadWord(err, "operators", *roleWord);
    }

    // Opened only after the command line has passed every check.
    auto src = OpenSystemDb(folder, OpenMode::ReadWrite, err, "operators");
    if (!src) return 1;
    // Prints under the command's name and answers 1. askPassword calls it for its message, then
    // answers nothing so that the caller returns 1.
    auto fail = [&](const QString& text) {
        err << "horalog operators: " << text << Qt::endl;
        return 1;
    };
    // A password for name, typed twice on a terminal; nothing after the message.
    auto askPassword = [&]() -> std::optional<QString> {
        auto first = readPassword(QString("New password for %1: ").arg(name));
        if (!first) {
            fail("no password given");
            return std::nullopt;
        }
        // The second reading happens only when retype is set. End of input or a mismatch is
        // refused with kPasswordInconsistent.
        if (retype) {
            auto second = readPassword("Retype password: ");
            if (!second || *second != *first) {
                fail(kPasswordInconsistent);
                return std::nullopt;
            }
        }
        return first;
    };
    try {
        Operators ops(*src);
        if (verb == "list") {
            const DateTime now = SystemClock()();
            for (const Operator& o : ops.list()) {
                // The columns are padded to fixed widths and the whole line trimmed, so an empty
                // full name leaves no trailing spaces. A lastLogin value of 0 or less shows as
                // "never".
                out << QString("%1  %2  %3  %4  %5")
                           .arg(o.name.leftJustified(12), RoleName(o.role).leftJustified(13),
                                StateOf(o, now).leftJustified(26),
                                (o.lastLogin.value > 0 ? AuditTimeText(o.lastLogin)
                                                       : QString("never"))
                                    .leftJustified(19),
                                o.fullName)
                           .trimmed()
                    << "\n";
            }
            return 0;
        }
        if (verb == "add") {
            // Checked before askPassword so that nobody types a password twice for an add that is
            // then refused.
            if (ops.find(name)) return fail(kOperatorExists);  // before asking for a password
            const auto password = askPassword();
            if (!password) return 1;
            ops.add(name, fullName.value_or(QString()), *role, *password);
            out << "Operator " << name.trimmed() << " added as " << RoleName(*role)
                << "; the first login asks for a new password." << Qt::endl;
        } else if (verb == "set") {
            if (!ops.find(name)) return fail(kNoSuchOperator);
            if (role) ops.setRole(name, *role);
            if (fullName) ops.setFullName(name, *fullName);
            // The name printed is read back from the store after the change, not the typed word.
            out << "Operator " << ops.find(name)->name << " changed." << Qt::endl;
        } else if (verb == "passwd") {
            if (!ops.find(name)) return fail(kNoSuchOperator);
            const auto password = askPassword();
            if (!password) return 1;
            ops.resetPassword(name, *password);
            out << "Password of " << ops.find(name)->name
                << " set; the next login asks for a new one." << Qt::endl;
        } else if (verb == "disable" || verb == "enable") {
            ops.setEnabled(name, verb == "enable");
            // Appending "d" to the verb gives "disabled" or "enabled".
            out << "Operator " << ops.find(name)->name << " " << verb << "d." << Qt::endl;
        } else {
            // The stored name is captured before removal, because find would answer nothing
            // afterwards. If there is no match, the typed name is used.
            const QString shown = ops.find(name) ? ops.find(name)->name : name;
            ops.remove(name);
            out << "Operator " << shown << " removed." << Qt::endl;
        }
    } catch (const OperatorRefused& refused) {
        return fail(refused.message);
    } catch (const DbError& e) {
        return fail(e.text());
    }
    return 0;
}

int RunOperatorsProgram(Invocation& run) {
    const auto app = MakeCommandApplication(run.argc, run.argv, false);
    QTextStream out(stdout), err(stderr);
    const int status = RunOperatorsCommand(run.words, run.folder, out, err,
                                           StandardPasswordReader(), PasswordFromTerminal());
    out.flush();
    err.flush();
    return status;
}

}  // namespace horalog
