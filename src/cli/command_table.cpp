/*
 * Dispatches the program's command line. RunCommandLine takes --data and --database wherever they
 * stand and picks the command from the first remaining word through the kCommands table. It
 * refuses --database for a command marked without a server and, for every named command, sets the
 * audit operator to the Unix user. It then hands an Invocation to the command's run function. Help
 * and Version print from the same table, while TakesOnlyHelp and BadWord give the shared statuses:
 * 0 after help, 2 for a bad word.
 */
#include <pwd.h>
#include <unistd.h>

#include <QString>
#include <cstdio>

#include "cli/commands.h"
#include "cli/parsing.h"
#include "common/paths.h"
#include "storage/audit.h"

namespace horalog {

namespace {

int Help(Invocation& run);
int Version(Invocation& run);

// Every command of the program, one row each; --help prints them in this order.
struct Command {
    const char* word;  // nullptr: the window
    const char* usage;
    const char* summary;
    int (*run)(Invocation&);
    // Whether the command reads and writes a database server; the others know only the data
    // folder's files, and refuse --database rather than read the files instead.
    bool server = true;
};

// RunCommandLine scans these rows in order and keeps the last match, so each word must appear
// once. The window row has no word and matches through IsWindowWord instead.
const Command kCommands[] = {
    {nullptr, "horalog [--data DIR] [--database URL] [--screenshot FILE]",
     "the window (needs a display)", RunWindowCommand},
    {"--capture-only", "horalog --capture-only [--data DIR] [--database URL]",
     "the readers without a window (capture service)", RunCaptureCommand},
    {"--check-db", "horalog --check-db [--data DIR] [--database URL]",
     "check both databases and the reader table", RunCheckDbCommand},
    {"report", "horalog report KIND [options] [--data DIR]",
     "a report as text or PDF (report --help)", RunReportProgram},
    {"export", "horalog export KIND --xlsx|--csv FILE [options]",
     "attendance results as a workbook or CSV (export --help)", RunExportProgram},
    {"cards", "horalog cards [options] [--pdf FILE]", "identity cards (cards --help)",
     RunCardProgram},
    {"member-list", "horalog member-list [options] [--pdf FILE]",
     "the member list (member-list --help)", RunCardProgram},
    {"repair", "horalog repair [--swap]", "copy the readable rows of a damaged log (repair --help)",
     RunRepairProgram, false},
    {"holders", "horalog holders import|export FILE [options]",
     "holders from or to a .csv or .xlsx file (holders --help)", RunHoldersProgram},
    {"pick-list", "horalog pick-list [add|remove CARD... | clear]",
     "the holders that --persons list chooses (pick-list --help)", RunPickListProgram},
    {"absences", "horalog absences list|add|remove|import|export|types|type-set|type-remove ...",
     "holders' absences and their types: vacation, sick days, ... (absences --help)",
     RunAbsencesProgram},
    {"period", "horalog period [close DATE | reopen [DATE]]",
     "the closed period: days whose records and absences stay as they are (period --help)",
     RunPeriodProgram},
    {"log", "horalog log export FILE [--with-decision]",
     "the whole log as a .xlsx workbook or .txt lines, as the window exports it (log --help)",
     RunLogProgram},
    {"onsite", "horalog onsite [--pdf FILE]",
     "who is on site now, by group: the evacuation list (onsite --help)", RunOnSiteProgram},
    {"audit", "horalog audit [--from DATE] [--to DATE] [--operator NAME] [--csv FILE]",
     "the audit trail of changes (audit --help)", RunAuditProgram},
    {"schedules", "horalog schedules [check CARD COMn [--at TIME] | holiday[-remove] DATE ...]",
     "time profiles and holidays; why a card is admitted or not (schedules --help)",
     RunSchedulesProgram},
    {"settings", "horalog settings [list | get KEY | set KEY VALUE]",
     "this user's settings: reader devices, web pages, mail, ... (settings --help)",
     RunSettingsProgram},
    {"readers", "horalog readers [list | set COMn key=value ...]",
     "the eight readers of this station and their serial devices (readers --help)",
     RunReadersProgram},
    {"operators", "horalog operators [list | add NAME --role ROLE | set | passwd | disable | ...]",
     "who logs in, with which role: Guard, Clerk or Administrator (operators --help)",
     RunOperatorsProgram},
    {"migrate", "horalog migrate --to URL [--station NAME]",
     "copy the data folder's files into an empty server database (migrate --help)",
     RunMigrateProgram, false},
    {"mail", "horalog mail test [ADDRESS]", "send a test mail (mail --help)", RunMailProgram},
    {"--help", "horalog --help", "this list", Help},
    {"--version", "horalog --version", "the program's version", Version},
};

// With a null usage, TakesOnlyHelp adds no --help flag. It then only checks the words and stops
// with status 2 on a bad one. After that the table is printed in row order.
int Help(Invocation& run) {
    if (const auto status = TakesOnlyHelp(run, nullptr)) return *status;
    std::printf("Horalog %s: attendance recorder with door access control.\n\n", HORALOG_VERSION);
    for (const Command& c : kCommands) std::printf("  %s\n      %s\n", c.usage, c.summary);
    std::puts(
        "\nThe data folder is --data DIR, else $HORALOG_DATA, else ~/.local/share/Horalog.\n"
        "The database is the data folder's files, or the PostgreSQL server of --database URL\n"
        "(else the setting DatabaseUrl), e.g. postgresql://user@host/db; its password comes\n"
        "from ~/.pgpass or a service file, never from the command line or the settings.\n"
        "Each command takes --help. Exit status: 0 done, 1 failure, 2 bad command line.");
    return 0;
}

// Takes the same word check as Help, then prints the compiled version string alone.
int Version(Invocation& run) {
    if (const auto status = TakesOnlyHelp(run, nullptr)) return *status;
    std::printf("horalog %s\n", HORALOG_VERSION);
    return 0;
}

// The window's words stand without a command word of their own.
bool IsWindowWord(const QString& word) {
    // A screenshot option counts both on its own and in the option=value form. An empty word,
    // meaning no command was given, also chooses the window.
    for (const char* option : {"--screenshot", "--screenshot-editor", "--dialog-pictures"})
        if (word == option || word.startsWith(QString(option) + "=")) return true;
    return word.isEmpty();
}

}  // namespace

// Names the effective user from the password database, else from $USER, else by the numeric uid.
// For example, uid 1000 with no entry and no USER gives "unix:1000".
QString CommandUser() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return "unix:" + QString::fromLocal8Bit(pw->pw_name);
    return "unix:" + qEnvironmentVariable("USER", QString::number(::geteuid()));
}

// Writes the complaint to standard error and answers 2, the status for a bad command line.
int BadWord(const QString& word) {
    std::fprintf(stderr, "horalog: unknown command or option '%s' (horalog --help lists them)\n",
                 qPrintable(word));
    return 2;
}

// Answers nullopt when the command may go on. It answers 2 after a bad word, and 0 after printing
// usage for --help or -h.
std::optional<int> TakesOnlyHelp(Invocation& run, const char* usage) {
    CLI::App parser;
    PrepareParser(parser);
    bool help = false;
    if (usage) parser.add_flag("--help,-h", help);
    try {
        ParseWords(parser, run.words, run.words.value(0));
    } catch (const BadOption& bad) {
        return BadWord(bad.word);
    }
    if (!help) return std::nullopt;
    std::puts(usage);
    return 0;
}

int RunCommandLine(int argc, char** argv, const WindowStart& window) {
    // --data and --database belong to every command and may stand anywhere; the first other
    // word names the command, and the command reads the rest.
    CLI::App parser;
    PrepareParser(parser);
    std::optional<QString> data, database;
    AddText(parser, "--data", data);
    AddText(parser, "--database", database);
    QStringList words;
    try {
        // ParseKnown takes --data and --database and leaves the other words in order for the
        // command. A BadOption here means one of the two came without its value, so the message
        // names what is missing.
        words = ParseKnown(parser, Words(argc, argv));
    } catch (const BadOption& bad) {
        std::fprintf(stderr, "horalog: %s needs a %s\n", qPrintable(bad.word),
                     bad.word == "--database" ? "url" : "folder");
        return 2;
    }

    QString word = words.value(0);
    // "-h" and "help" are also rewritten in words, so the Help command's own parse sees "--help".
    if (word == "-h" || word == "help") word = words[0] = "--help";
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (c.word ? word == c.word : IsWindowWord(word)) command = &c;
    if (!command) return BadWord(word);
    // The url is recorded only once the chosen command is known to use a server, so a refused
    // command never changes the database choice.
    if (database) {
        if (!command->server) {
            std::fprintf(stderr,
                         "horalog: %s does not use a database server yet; run it without "
                         "--database\n",
                         command->word);
            return 2;
        }
        SetCommandLineDatabaseUrl(*database);
    }
    // A command's changes are audited under the Unix user that ran it; the window's under the
    // operator logged in.
    if (command->word) AuditLog::setOperatorName(CommandUser());
    // When --data is absent, an empty string is passed and ResolveDataFolder chooses the folder.
    Invocation run{argc, argv, words, ResolveDataFolder(data.value_or(QString())), window};
    return command->run(run);
}

}  // namespace horalog
