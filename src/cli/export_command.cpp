/*
 * Runs `horalog export`. It parses the kind and scope options into Options, and any conflicting
 * combination gives status 2. It then opens the read-only store, refuses an empty log, removes any
 * file already at the target path, and writes either the payroll export or one of the result
 * exports through a writer chosen by the target type. RunExportCommand takes the store opener, the
 * streams and the clock as parameters, and RunExportProgram supplies a ReadOnlyStore with stdout
 * and stderr. Parsing finishes before the opener is called, so a bad command line never touches
 * the store.
 */
#include "cli/export_command.h"

#include <map>
#include <optional>

#include "attendance/attendance_reports.h"
#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/scope_options.h"
#include "common/ports.h"
#include "common/texts.h"
#include "exports/payroll_export.h"
#include "exports/result_export.h"

namespace horalog {

namespace {

// Matches each KIND word exactly, so "Payroll" is refused as an unknown export.
const std::map<QString, ExportKind> kKinds = {
    {"first-last", ExportKind::FirstLast}, {"pairs", ExportKind::Pairs},
    {"time-logs", ExportKind::TimeLogs},   {"late-early", ExportKind::LateEarly},
    {"payroll", ExportKind::Payroll},
};

// When help is set, the other fields keep their defaults. Otherwise exactly one of xlsx and csv is
// non-empty.
struct Options {
    ExportKind kind = ExportKind::FirstLast;
    ReportParameters params;
    QString xlsx, csv;
    bool noBom = false;
    bool help = false;
};

// Throws BadOption for the first rule a command breaks. Help returns before any check, so `export
// --help --csv a --xlsx b` still just prints usage.
Options Parse(const QStringList& args) {
    CLI::App parser;
    PrepareParser(parser);
    Options o;
    ScopeOptions scope;
    QString kindWord;
    // Optional, so a given but empty value such as `--xlsx ""` can be told apart from an absent
    // option and refused below.
    std::optional<QString> xlsx, csv;
    parser.add_flag("--help,-h", o.help);
    AddText(parser, "kind", kindWord);
    scope.Add(parser);
    AddText(parser, "--xlsx", xlsx);
    AddText(parser, "--csv", csv);
    parser.add_flag("--no-bom", o.noBom);
    ParseWords(parser, args, "export");
    if (o.help) return o;
    if (kindWord.isEmpty())
        throw BadOption{"which export? (first-last, pairs, time-logs, late-early, payroll)"};
    auto it = kKinds.find(kindWord);
    if (it == kKinds.end()) throw BadOption{"unknown export " + kindWord, kindWord};
    o.kind = it->second;
    // Only a given value can be empty here. Absent options stay nullopt and pass this loop.
    for (const auto& [name, file] : {std::pair{"--xlsx", &xlsx}, std::pair{"--csv", &csv}})
        if (*file && (*file)->isEmpty()) throw BadOption{QString(name) + " needs a file name"};
    o.xlsx = xlsx.value_or(QString());
    o.csv = csv.value_or(QString());
    // Equal emptiness means both targets were given or neither was. For example, `--xlsx a.xlsx
    // --csv b.csv` compares false == false and is refused.
    if (o.xlsx.isEmpty() == o.csv.isEmpty())
        throw BadOption{"give one of --xlsx FILE or --csv FILE"};
    const std::optional<RecordsOfInterest> records = scope.records();
    // A kind whose traits force in-out refuses any other explicit --records. Leaving --records out
    // is accepted.
    if (TraitsOf(o.kind).forcesInOut && records && *records != RecordsOfInterest::InOut)
        throw BadOption{"--records: pairs and late-early always use inout"};
    if (!o.csv.isEmpty() && scope.newPage.value_or(false))
        throw BadOption{"--new-page needs --xlsx (a CSV file holds one sheet)"};
    const bool payroll = o.kind == ExportKind::Payroll;
    if (payroll && scope.newPage.value_or(false))
        throw BadOption{"--new-page: payroll is one sheet of rows and one of totals"};
    // The byte-order mark only matters for a payroll CSV, so --no-bom with a workbook or another
    // kind is refused.
    if (o.noBom && (!payroll || o.csv.isEmpty()))
        throw BadOption{"--no-bom goes with payroll --csv", "--no-bom"};
    scope.Apply(o.params);
    // Without --per-line this is 4, as the usage says.
    o.params.recordsPerLine = scope.perLine().value_or(4);
    o.params.newPage = scope.newPage.value_or(false);
    return o;
}

}  // namespace

QString ExportCommandUsage() {
    return "usage: horalog export KIND (--xlsx FILE | --csv FILE) [options]\n"
           "KIND: first-last, pairs, time-logs, late-early, payroll (a row per holder and\n"
           "      day, every row complete, and in a workbook a sheet of totals; --month "
           "YYYY-MM)\n" +
           ScopeOptions::Usage() +
           "                                       (pairs and late-early use inout)\n"
           "  --per-line 2|4|6|8                   records per line: 2 x pairs per row, or\n"
           "                                       TIME columns of time-logs (default 4)\n"
           "  --blank-lines                        rows for the days without records\n"
           "  --new-page | --no-new-page           one sheet per holder (--xlsx only)\n"
           "  --xlsx FILE                          write an .xlsx workbook (replaced if present)\n"
           "  --csv FILE                           write one CSV file (UTF-8, one sheet's rows)\n"
           "  --no-bom                             payroll CSV without the byte-order mark\n"
           "  --data DIR                           the data folder (else HORALOG_DATA, else\n"
           "                                       ~/.local/share/Horalog)\n";
}

// Exit status 2 comes from parsing, and 0 from help. A null opener result, an empty log, a DbError
// while checking, a failed removal or a failed write each give 1. The empty-log check runs before
// the old file is removed, so an existing file survives when there is nothing to export.
int RunExportCommand(const QStringList& args, const std::function<ReportSource*()>& open,
                     QTextStream& out, QTextStream& err, const Clock& clock) {
    Options o;
    try {
        o = Parse(args);
    } catch (const BadOption& bad) {
        err << "horalog export: " << bad.message << Qt::endl;
        return 2;
    }
    if (o.help) {
        out << ExportCommandUsage();
        out.flush();
        return 0;
    }
    ReportSource* source = open();
    if (!source) return 1;
    try {
        if (LogIsEmpty(*source)) {
            err << text::kNoRecord << Qt::endl;
            return 1;
        }
    } catch (const DbError&) {
        err << text::kDatabaseError << Qt::endl;
        return 1;
    }
    CommandMessages messages(err, "horalog export");
    const QString path = o.xlsx.isEmpty() ? o.csv : o.xlsx;
    if (!RemoveExistingFile(path, messages)) return 1;
    NoProgress progress;
    // Payroll's CSV opens right in spreadsheet programs: with a byte-order mark by default.
    const bool bom = o.kind == ExportKind::Payroll && !o.noBom;
    // Called by the exporters with the sheet count they need. A CSV target ignores that count.
    const OpenWriter writer = [&](int sheets) {
        return o.xlsx.isEmpty() ? OpenCsvWriter(o.csv, bom) : OpenXlsxWriter(o.xlsx, sheets);
    };
    // Payroll is told whether it writes a workbook (csv empty), the case in which the usage
    // promises a sheet of totals.
    if (o.kind == ExportKind::Payroll)
        return WritePayrollExport(o.params, *source, writer, o.csv.isEmpty(), messages, progress,
                                  clock())
                   ? 0
                   : 1;
    return WriteResultExport(o.kind, o.params, *source, writer, messages, progress, clock()) ? 0
                                                                                             : 1;
}

// The store opens only when RunExportCommand calls the lambda, which happens after the command
// line has passed the checks.
int RunExportProgram(Invocation& run) {
    const auto app = MakeCommandApplication(run.argc, run.argv, false);
    ReadOnlyStore store(run.folder);
    QTextStream out(stdout), err(stderr);
    const int status = RunExportCommand(
        run.words, [&] { return store.Open(err, "horalog export"); }, out, err);
    out.flush();
    err.flush();
    return status;
}

}  // namespace horalog
