// `horalog --check-db`: whether the databases open, pass their check and hold their tables.

#include <QCoreApplication>
#include <cstdio>

#include "cli/commands.h"
#include "storage/database_choice.h"
#include "storage/database_server.h"
#include "storage/store.h"

namespace horalog {

namespace {

const char* const kUsage =
    "usage: horalog --check-db [--data DIR] [--database URL]\n"
    "Tells, one line per file, whether both databases open with their passwords and the\n"
    "reader table has its eight rows; on a database server, whether it answers and holds\n"
    "this program's tables, then for each host the url names whether it answers, primary\n"
    "or standby, and a standby's replay lag and whether it is synchronous. Exit status 0\n"
    "when all is well (every host answers), else 1.";

}  // namespace

// Accepts no word but --help, then builds a core application before any check. A chosen database
// URL selects the server check, else the data folder's files are checked.
int RunCheckDbCommand(Invocation& run) {
    if (const auto status = TakesOnlyHelp(run, kUsage)) return *status;
    QCoreApplication app(run.argc, run.argv);
    QString report;
    const QString url = ChosenDatabaseUrl();
    const bool ok =
        url.isEmpty() ? CheckDatabases(run.folder, report) : CheckServerDatabase(url, report);
    std::fputs(report.toLocal8Bit().constData(), stdout);
    // The report is printed as it is, and the exit status comes from the check alone: 0 when it
    // passed, else 1.
    return ok ? 0 : 1;
}

}  // namespace horalog
