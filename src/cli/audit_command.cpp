/*
 * Runs the audit command. It parses the date, text, operator and CSV options into an AuditFilter
 * and opens the system tables. It then either exports the filtered trail to a CSV file or prints
 * each matching row on standard output. The exit status is 0 when rows were written. It is 1 on a
 * database error, a failed export or no matching row, and the parser's own status when the words
 * end the run.
 */
#include "cli/audit_command.h"

#include <QDate>

#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/parsing.h"
#include "storage/audit.h"
#include "storage/audit_model.h"

namespace horalog {

namespace {

const char* const kAuditUsage =
    "Usage: horalog audit [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--text TEXT]\n"
    "                     [--operator NAME] [--csv FILE] [--data DIR]\n"
    "Prints the audit trail, oldest first, or writes it to a CSV file: time, station, operator\n"
    "(the one logged in to the window, or unix:USER for a command), action, subject.\n"
    "--operator keeps the rows of that operator only (the whole name, any letter case).\n";

}  // namespace

int RunAuditCommand(const QStringList& words, const QString& folder, QTextStream& out,
                    QTextStream& err) {
    CLI::App parser;
    PrepareParser(parser);
    AuditFilter filter;
    std::optional<QString> from, to;
    QString csv;
    AddText(parser, "--from", from);
    AddText(parser, "--to", to);
    AddText(parser, "--text", filter.text);
    AddText(parser, "--operator", filter.operatorName);
    AddText(parser, "--csv", csv);
    // A status from ReadWords ends the command at once with that exit code; an empty optional lets
    // the command go on.
    if (const auto status = ReadWords(parser, words, "audit", kAuditUsage, out, err))
        return *status;
    // Each date that was given must parse as yyyy-MM-dd. A value in another layout, or a day that
    // does not exist, leaves the date invalid and returns BadWord's status before any database is
    // opened.
    for (const auto& [value, date] : {std::pair{&from, &filter.from}, std::pair{&to, &filter.to}}) {
        if (!*value) continue;
        *date = QDate::fromString(**value, "yyyy-MM-dd");
        if (!(*date)->isValid()) return BadWord(err, "audit", **value);
    }
    // Read-write only to bring an older file up to the audit table; nothing else is written.
    auto src = OpenSystemDb(folder, OpenMode::ReadWrite, err, "audit");
    if (!src) return 1;
    qint64 n = 0;
    try {
        AuditLog log(*src);
        if (!csv.isEmpty()) {
            QString error;
            if (!ExportAuditCsv(*src, filter, csv, error, &n)) {
                err << "horalog audit: " << error << Qt::endl;
                return 1;
            }
            out << "Wrote " << n << " audit rows to " << csv << Qt::endl;
            return 0;
        }
        // The callback answers true so the walk goes on through every matching row. n counts the
        // printed rows, which lets an empty result end in "No record." with status 1.
        log.forEach(filter, [&](const AuditRecord& r) {
            out << AuditTimeText(r.stamp) << "  " << r.station << "  "
                << (r.operatorName.isEmpty() ? QString("-") : r.operatorName) << "  " << r.action
                << "  " << r.subject;
            if (!r.oldText.isEmpty()) out << "  before: " << r.oldText;
            if (!r.newText.isEmpty()) out << "  after: " << r.newText;
            out << "\n";
            ++n;
            return true;
        });
    } catch (const DbError& e) {
        err << "horalog audit: " << e.text() << Qt::endl;
        return 1;
    }
    if (n == 0) {
        err << "No record." << Qt::endl;
        return 1;
    }
    return 0;
}

int RunAuditProgram(Invocation& run) {
    return RunOnStandardStreams(run, RunAuditCommand);
}

}  // namespace horalog
