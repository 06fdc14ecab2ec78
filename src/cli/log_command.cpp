/*
 * Runs `horalog log export FILE`. It checks the verb, the file and its suffix, opens the store
 * read-only, and refuses an empty log. It then hands the attendance and system databases to the
 * workbook or text exporter, chosen by suffix. A bad command line answers through BadWord before
 * any store is opened.
 */
#include <QFileInfo>
#include <QTextStream>

#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/parsing.h"
#include "common/ports.h"
#include "common/texts.h"
#include "maintenance/log_export.h"
#include "storage/log_table.h"

namespace horalog {

namespace {

const char* const kLogUsage =
    "Usage: horalog log export FILE [--with-decision] [--data DIR] [--database URL]\n"
    "Writes the whole log, oldest first, as the window's Database menu exports it. FILE ending\n"
    ".xlsx is a workbook (sheet RECORDS: DATE, TIME, CARDNO, NAME, GROUP, MODE, READER, LOCK),\n"
    "FILE ending .txt one line per record (2004/Jun/26 18:24:06 000000123 \"John\" \"OFFICE\"\n"
    "{IN}). An existing file is replaced.\n"
    "  --with-decision   add what the door decided: a ninth column DECISION, or\n"
    "                    \" [admitted (lock released at COM1)]\" at the end of each line\n";

// The words are checked in order: verb present, verb "export", FILE present, suffix. The first
// failure names the offending word, or a placeholder such as "export (no FILE)".
int RunLog(const QStringList& words, const QString& folder, QTextStream& out, QTextStream& err) {
    CLI::App parser;
    PrepareParser(parser);
    QString verb, file;
    bool withDecision = false;
    AddText(parser, "verb", verb);
    AddText(parser, "file", file);
    parser.add_flag("--with-decision", withDecision);
    if (const auto status = ReadWords(parser, words, "log", kLogUsage, out, err)) return *status;
    if (verb.isEmpty()) return BadWord(err, "log", "(nothing)");
    if (verb != "export") return BadWord(err, "log", verb);
    if (file.isEmpty()) return BadWord(err, "log", "export (no FILE)");
    // The suffix is lowercased, so "LOG.XLSX" writes a workbook. "log.csv", or a name with no
    // suffix, is refused with the whole FILE as the bad word.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != "xlsx" && suffix != "txt") return BadWord(err, "log", file);

    // Only read: the export may run beside the program and the capture service.
    ReadOnlyStore store(folder);
    if (!store.Open(err, "horalog log")) return 1;
    CommandMessages messages(err, "horalog log");
    NoProgress progress;
    const LiveLogControl noLiveLog;
    const LogExportOptions options{withDecision};
    try {
        // Counting first gives kNoRecord instead of an empty file. Being inside the try, a
        // database error during the count is also reported with its text and status 1.
        if (LogTable(store.att()).count() == 0) {
            err << text::kNoRecord << Qt::endl;
            return 1;
        }
        const bool done = suffix == "xlsx"
                              ? ExportLogToExcel(store.att(), store.src(), file, messages, progress,
                                                 noLiveLog, options)
                              : ExportLogToText(store.att(), store.src(), file, messages, progress,
                                                noLiveLog, options);
        return done ? 0 : 1;
    } catch (const DbError& e) {
        err << "horalog log: " << e.text() << Qt::endl;
        return 1;
    }
}

}  // namespace

int RunLogProgram(Invocation& run) {
    return RunOnStandardStreams(run, RunLog);
}

}  // namespace horalog
