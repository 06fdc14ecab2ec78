/*
 * Implements the people menu commands by pairing each dialog with Qt adapters for messages, file
 * choosers, password prompts and progress. Each adapter and dialog is created on the stack with
 * the given parent and lives only for the call. Each command builds its dialog over the store's
 * src() database, and over att() where attendance records are involved, then runs it modally.
 * Where a command answers bool, it reads back the dialog's changed, added or updated flag, or a
 * save or import result. Dates come from SystemClock at the time of the call.
 */
#include "people/ui/people_commands.h"

#include <QDir>
#include <QFileInfo>

#include "common/ui/qt_ports.h"
#include "maintenance/holder_import.h"
#include "people/holder_store.h"
#include "people/manual_record_store.h"
#include "people/ui/absence_types_dialog.h"
#include "people/ui/absences_window.h"
#include "people/ui/attendance_record_dialogs.h"
#include "people/ui/door_access_dialog.h"
#include "people/ui/group_dialogs.h"
#include "people/ui/holder_dialogs.h"
#include "people/ui/operators_window.h"
#include "people/ui/password_dialogs.h"
#include "people/ui/period_dialogs.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "storage/ui/audit_dialog.h"

namespace horalog {

void RunGroupListCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    TDlgGrpList dialog(store.src(), messages, parent);
    dialog.exec();
}

void RunTimeTableCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    TFmTimeTbl dialog(store.src(), messages, parent);
    dialog.exec();
}

// Only an accepted editor is saved; the save's own answer becomes the result, so a failed save
// also reports no change.
bool EditHolder(Tdsrc& store, int card, QWidget* parent) {
    QtMessages messages(parent);
    QtFileDialogs files(parent);
    QtProgress progress;
    Tnadd dialog(store.src(), card, messages, files, progress, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    return SaveHolderEditor(store.src(), dialog.state(), messages);
}

bool RunCardInformationCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    // The callback captures self by reference, so the holder editors it opens are parented on the
    // list dialog once the assignment below has run.
    TCardInfo* self = nullptr;
    TCardInfo dialog(
        store.src(), messages, [&](int card) { return EditHolder(store, card, self); }, parent);
    self = &dialog;
    dialog.exec();
    return dialog.changed();
}

void RunAbsencesWindowCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    // The month grid opens on today's date, read when the command runs.
    TAbsences dialog(store.src(), store.att(), messages, SystemClock()().date(), parent);
    dialog.exec();
}

namespace {
// Close and Reopen share this helper and differ only in mode; both get password prompts parented
// on the caller's window.
void RunPeriodDialog(TPeriodDialog::Mode mode, Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    QtPasswordPrompts prompts(parent);
    TPeriodDialog dialog(mode, store.src(), messages, prompts, SystemClock()().date(), parent);
    dialog.exec();
}
}  // namespace

void RunClosePeriodCommand(Tdsrc& store, QWidget* parent) {
    RunPeriodDialog(TPeriodDialog::Mode::Close, store, parent);
}

void RunReopenPeriodCommand(Tdsrc& store, QWidget* parent) {
    RunPeriodDialog(TPeriodDialog::Mode::Reopen, store, parent);
}

void RunAbsenceTypesCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    TAbsenceTypes dialog(store.src(), messages, parent);
    dialog.exec();
}

bool RunDoorAccessCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    TDoorAccess dialog(store.src(), messages, parent);
    dialog.exec();
    return dialog.changed();
}

bool RunImportHoldersCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    QtFileDialogs files(parent);
    // The file chooser starts at the last imported path, or at the home directory the first time.
    const QString last = ReadSettingText("HoldersLastIn", QDir::homePath());
    const QString path = files.openFile("Import Holders from CSV/Excel", last,
                                        "Holders (*.csv *.xlsx);;All File (*)");
    // An empty path means the chooser was cancelled; nothing is stored or imported.
    if (path.isEmpty()) return false;
    // The path is stored before importing, so the next chooser opens there even when this import
    // fails.
    WriteSettingText("HoldersLastIn", path);
    const HolderImportResult r = ImportHolders(store.src(), path, {});
    // The summary is shown either way, as plain information on success and as an error otherwise.
    if (r.ok)
        messages.plain(HolderImportSummary(r));
    else
        messages.error(HolderImportSummary(r));
    // A successful import that neither added nor updated anyone, e.g. added 0 and updated 0,
    // answers false, so the window does not refresh.
    return r.ok && r.added + r.updated > 0;
}

void RunAuditTrailCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    QtFileDialogs files(parent);
    TAuditTrail dialog(store.src(), messages, files, SystemClock()().date(), parent);
    dialog.exec();
}

void RunOperatorsCommand(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    QtPasswordPrompts prompts(parent);
    TOperatorsWindow window(store.src(), messages, prompts, SystemClock(), parent);
    window.exec();
}

bool RunLiveLogDoubleClick(Tdsrc& store, bool loggedIn, std::optional<int> currentCard,
                           QWidget* parent) {
    QtMessages messages(parent);
    // The helper shows its own messages and answers nullopt when nothing is to be edited; the
    // editor then never opens.
    const auto card = CardToEditFromLiveLog(loggedIn, currentCard, messages);
    return card && EditHolder(store, *card, parent);
}

bool RunAddAttendanceRecord(Tdsrc& store, QWidget* parent) {
    QtMessages messages(parent);
    TDlgAddRecord dialog(store.att(), store.src(), SystemClock()(), messages, parent);
    dialog.exec();
    return dialog.added();
}

bool RunEditAttendanceRecord(Tdsrc& store, std::optional<qint64> currentRowId, QWidget* parent) {
    QtMessages messages(parent);
    // No current row, or an ID no longer found in the log, both end in the same message below.
    const auto row = currentRowId ? LogTable(store.att()).find(*currentRowId) : std::nullopt;
    if (!row) {
        messages.information(text::kNoRecordToDelete);
        return false;
    }
    TDlgEditRecord dialog(store.att(), store.src(), *row, messages, parent);
    dialog.exec();
    return dialog.updated();
}

bool RunDeleteAttendanceRecord(Tdsrc& store, std::optional<qint64> currentRowId, QWidget* parent) {
    QtMessages messages(parent);
    // The whole deletion, including its messages, is delegated; the system database path is passed
    // along with the log table.
    return DeleteAttendanceRecord(store.att(), currentRowId, messages, store.sysDbPath());
}

}  // namespace horalog
