/*
 * Runs `horalog onsite`. It reads the on-site list from a read-only store's attendance and system
 * databases, with reader descriptions, and builds a report document stamped with the clock's time.
 * It then either writes that document as a PDF or prints its text lines on out. The clock is a
 * parameter, and RunOnSiteProgram passes the system clock.
 */
#include <QTextStream>

#include "attendance/on_site_report.h"
#include "cli/command_program.h"
#include "cli/commands.h"
#include "cli/parsing.h"
#include "common/texts.h"
#include "printing/report_renderer.h"

namespace horalog {

namespace {

const char* const kOnSiteUsage =
    "Usage: horalog onsite [--pdf FILE] [--data DIR]\n"
    "Lists who is on site now: every holder whose last read a door let through was IN, by\n"
    "group and name (the evacuation list). Covers every station of a database server.\n"
    "  --pdf FILE   write the list as a PDF instead of text lines\n";

// A DbError from reading the list or building the document gives status 1 with its text. A written
// PDF prints nothing and answers 0, while a failed write gives 1 with the file and the reason.
int RunOnSite(const QStringList& words, const QString& folder, QTextStream& out, QTextStream& err,
              const Clock& clock) {
    CLI::App parser;
    PrepareParser(parser);
    QString pdf;
    AddText(parser, "--pdf", pdf);
    if (const auto status = ReadWords(parser, words, "onsite", kOnSiteUsage, out, err))
        return *status;
    ReadOnlyStore store(folder);
    if (!store.Open(err, "horalog onsite")) return 1;
    try {
        const OnSiteList list =
            ReadOnSite(store.att(), store.src(), ReaderDescriptions(store.src()));
        const ReportDocument doc = OnSiteDocument(list, clock());
        if (!pdf.isEmpty()) {
            QString why;
            if (!WriteReportPdf(doc, pdf, &why)) {
                err << "horalog onsite: cannot write " << pdf << ": " << why << Qt::endl;
                return 1;
            }
            return 0;  // silent for cron
        }
        for (const QString& line : DocumentTextLines(doc)) out << line << '\n';
        out.flush();
        return 0;
    } catch (const DbError& e) {
        err << "horalog onsite: " << e.text() << Qt::endl;
        return 1;
    }
}

}  // namespace

int RunOnSiteProgram(Invocation& run) {
    // Whether --pdf appears among the words decides MakeCommandApplication's third argument. That
    // check happens before the words are parsed.
    const auto app = MakeCommandApplication(run.argc, run.argv, HasOption(run.words, "--pdf"));
    QTextStream out(stdout), err(stderr);
    const int status = RunOnSite(run.words, run.folder, out, err, SystemClock());
    out.flush();
    err.flush();
    return status;
}

}  // namespace horalog
