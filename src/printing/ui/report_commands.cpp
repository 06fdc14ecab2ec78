/*
 * Runs a printout from a menu command: it checks that the log has records, shows the report's
 * scope dialog, builds the report behind a progress dialog and sends it to preview or to the
 * printer, and repeats until the dialog is closed. MakeScope picks and prepares the dialog for a
 * ReportKind and wraps it in a ScopeOfRun, so the loop only sees a QDialog and the confirmed
 * ReportParameters. A database error becomes a message, and a cancelled or empty report goes back
 * to the dialog. The current time is read again for each run.
 */
#include "printing/ui/report_commands.h"

#include <QApplication>
#include <QProgressDialog>
#include <QScopeGuard>
#include <memory>

#include "attendance/store_report_source.h"
#include "attendance/ui/scope_dialogs.h"
#include "common/ports.h"
#include "common/texts.h"
#include "printing/report_renderer.h"
#include "printing/ui/report_preview.h"
#include "storage/store.h"

namespace horalog {

namespace {

// What every scope dialog of a printout offers the launch loop.
class ScopeOfRun {
public:
    virtual ~ScopeOfRun() = default;
    // The dialog is owned by the scope object and lives as long as it does.
    virtual QDialog& dialog() = 0;
    // The dialog's choices, with what the launching report sets after "Confirm".
    virtual ReportParameters confirmed() = 0;
};

// Dialog must be constructible from a connection, messages, a time and a parent, and must offer
// parameters() and setFirstInLastOutOnly(); kind_ decides at confirm time which flags the report
// forces.
template <typename Dialog>
class PeriodScope : public ScopeOfRun {
public:
    PeriodScope(ReportKind kind, Connection& src, Messages& messages, DateTime now, QWidget* parent)
        : kind_(kind), dialog_(src, messages, now, parent) {}
    Dialog& scope() { return dialog_; }
    QDialog& dialog() override { return dialog_; }
    ReportParameters confirmed() override {
        // Read first, because for TotalHoursDetail the first-in-last-out flag depends on the
        // records choice: InOut sets it and any other choice clears it.
        ReportParameters p = dialog_.parameters();
        // "First In and Last Out Only" is set before the report reads the dialog; the
        // dialog stores it with its next "Confirm".
        const bool filo =
            kind_ == ReportKind::TotalHours ||
            (kind_ == ReportKind::TotalHoursDetail && p.records == RecordsOfInterest::InOut) ||
            kind_ == ReportKind::FirstLast || kind_ == ReportKind::FirstLastOvernight ||
            kind_ == ReportKind::TwoSession;
        dialog_.setFirstInLastOutOnly(filo);
        p.firstInLastOutOnly = filo;
        // Both flags replace whatever the dialog returned; overnight is true only for
        // FirstLastOvernight.
        p.overnight = kind_ == ReportKind::FirstLastOvernight;
        return p;
    }

private:
    ReportKind kind_;
    Dialog dialog_;
};

// Passes the dialog's parameters on unchanged: it has no Messages and no flags forced by a report
// kind.
class WhoScope : public ScopeOfRun {
public:
    WhoScope(Connection& src, DateTime now, QWidget* parent) : dialog_(src, now, parent) {}
    Twhoscope& scope() { return dialog_; }
    QDialog& dialog() override { return dialog_; }
    ReportParameters confirmed() override { return dialog_.parameters(); }

private:
    Twhoscope dialog_;
};

// Hidden controls and the overnight switch are set here, before the dialog is first shown, and
// they stay set across the runs of the loop.
std::unique_ptr<ScopeOfRun> MakeScope(ReportKind kind, Connection& src, Messages& messages,
                                      DateTime now, QWidget* parent) {
    switch (kind) {
        case ReportKind::FirstLast:
            return std::make_unique<PeriodScope<TSetLateScope>>(kind, src, messages, now, parent);
        case ReportKind::FirstLastOvernight: {
            auto s = std::make_unique<PeriodScope<TSetLateScope>>(kind, src, messages, now, parent);
            // Presets the dialog; confirmed() also forces p.overnight for this kind.
            s->scope().setOvernight(true);
            return s;
        }
        case ReportKind::TwoSession:
            return std::make_unique<PeriodScope<TSetnLateScope>>(kind, src, messages, now, parent);
        case ReportKind::TotalHours:
        case ReportKind::TotalHoursDetail: {
            auto s = std::make_unique<PeriodScope<TSetScope>>(kind, src, messages, now, parent);
            s->scope().hideControl(ScopeControl::RecordsPerLine);
            return s;
        }
        case ReportKind::TimeLogs:
            return std::make_unique<PeriodScope<TSetScope>>(kind, src, messages, now, parent);
        case ReportKind::Timesheet: {
            // Every day is on the sheet, a page per holder, times as hours and minutes.
            auto s = std::make_unique<PeriodScope<TSetScope>>(kind, src, messages, now, parent);
            // These four controls are hidden for the timesheet, whose layout is fixed as described
            // above.
            for (ScopeControl c : {ScopeControl::RecordsPerLine, ScopeControl::RecordFormat,
                                   ScopeControl::BlankLines, ScopeControl::NewPage})
                s->scope().hideControl(c);
            return s;
        }
        case ReportKind::DailyIndividual:
            return std::make_unique<WhoScope>(src, now, parent);
        case ReportKind::WhosInOut: {
            auto s = std::make_unique<WhoScope>(src, now, parent);
            // Only WhosInOut hides records-per-line; DailyIndividual keeps the dialog whole.
            s->scope().hideRecordsPerLine();
            return s;
        }
    }
    return nullptr;
}

}  // namespace

// Returns nullopt after a cancel, with no message, or after a database error, with a message; any
// other result is the built document, which may be empty.
std::optional<ReportDocument> BuildReportWithProgress(ReportKind kind, const ReportParameters& p,
                                                      ReportSource& source, DateTime now,
                                                      ReportScreen screen) {
    // Shown only when the run takes a while; each step lets the window's events run and
    // reads the Cancel button.
    QProgressDialog progress(ReportTitle(kind, p), "Cancel", 0, 1, screen.parent);
    progress.setWindowTitle("Preparing report");
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only when the run lasts longer than 400 ms, so short reports never flash
    // a window.
    progress.setMinimumDuration(400);
    // Reaching the maximum neither hides nor resets the dialog, so a run whose step count was too
    // low keeps its Cancel state.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    int done = 0;
    ReportProgress hooks;
    // A maximum of at least 1 keeps a run with 0 steps from setting the range 0..0, which Qt shows
    // as a busy indicator.
    hooks.start = [&](int steps) { progress.setMaximum(std::max(1, steps)); };
    hooks.step = [&] {
        progress.setValue(++done);
        // Before the dialog has appeared, the step lets events run itself, so the window stays
        // responsive and a click on Cancel can be seen.
        if (!progress.isVisible()) QApplication::processEvents();
        return !progress.wasCanceled();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<ReportDocument> doc;
    try {
        // A ReportCancelled leaves doc empty, so the result is nullopt and no message is shown.
        doc = BuildReport(kind, p, source, now, &hooks);
    } catch (const ReportCancelled&) {
    } catch (const DbError&) {
        // The cursor is restored on both exits, before the message box, so the message is not
        // shown under a wait cursor.
        QApplication::restoreOverrideCursor();
        screen.messages.error(text::kDatabaseError);
        return std::nullopt;
    }
    QApplication::restoreOverrideCursor();
    return doc;
}

void RunReportAction(ReportKind kind, const QString& caption, Tdsrc& store, const Clock& clock,
                     ReportScreen screen) {
    StoreReportSource source(store);
    try {
        // With an empty log, the scope dialog is never shown.
        if (LogIsEmpty(source)) {
            screen.messages.error(text::kNoRecord);
            return;
        }
    } catch (const DbError&) {
        screen.messages.error(text::kDatabaseError);
        return;
    }
    // clock() gives the time the dialog starts from; each pass reads it again, so every report
    // uses the time its run began.
    auto scope = MakeScope(kind, store.src(), screen.messages, clock(), screen.parent);
    scope->dialog().setWindowTitle(caption);
    QDialog& dialog = scope->dialog();
    // Each accepted dialog produces one run, after which the dialog is shown again; Cancel or
    // closing it ends the command.
    while (dialog.exec() == QDialog::Accepted) {
        // The scope comes back where the user left it: shown again as it is, a dialog drifts by
        // the height of the window manager's frame.
        const QByteArray place = dialog.saveGeometry();
        // The guard runs at the end of every pass, also after continue, so the saved place is back
        // before exec() shows the dialog again.
        const auto restore = qScopeGuard([&] { dialog.restoreGeometry(place); });
        const ReportParameters p = scope->confirmed();
        auto doc = BuildReportWithProgress(kind, p, source, clock(), screen);
        // A cancelled, failed or empty build skips the output and returns to the dialog.
        if (!doc || doc->Empty()) continue;
        const ReportDocument& d = *doc;
        // One painter serves both preview and printing; RenderDocument sets A4 on whatever device
        // it is given.
        const PagePainter paint = [&d](QPagedPaintDevice& device) {
            return RenderDocument(d, device);
        };
        if (p.previewOnly)
            PreviewPages(paint, d.title, screen.files, screen.messages, screen.parent);
        else
            PrintPages(paint, d.title, screen.parent);
    }
}

}  // namespace horalog
