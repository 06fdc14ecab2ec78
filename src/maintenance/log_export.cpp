/*
 * Writes the whole attendance log to a UTF-8 text file or an .xlsx workbook, one line or row per
 * record, oldest first. Both exports read the holder names once into a HolderNames table and then
 * walk the log through one ordered query. A Stepper advances the progress window as records go
 * out. The menu commands first refuse an empty log, then ask for a file through AskExportFile, and
 * pass on whether the dialog's "with door decisions" entry was picked. Each export closes its
 * progress window before it shows its single result message.
 */
#include "maintenance/log_export.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/format.h"
#include "common/ports.h"
#include "common/texts.h"
#include "storage/decision.h"
#include "storage/lookups.h"
#include "storage/settings.h"
#include "storage/stations.h"
#include "storage/store.h"

namespace horalog {

namespace {

// The bar moves by this many records at a time: each move lets window events run, and a
// finer step is invisible on the bar anyway.
constexpr int kStep = 256;

// ID comes last so that records with the same time and card always come out in the same order.
QString LogQuery() {
    return QString("SELECT %1 FROM recorder ORDER BY SYSTIME, CARDNO, ID").arg(LogTable::kColumns);
}

// Advances a progress window by records, kStep at a time, the rest when it goes.
class Stepper {
public:
    explicit Stepper(ProgressWindow& w) : w_(w) {}
    // Sends the remainder on destruction: 600 records move the bar by 256 and 256 while running,
    // then by 88 here.
    ~Stepper() {
        if (pending_) w_.step(pending_);
    }
    // Called once per record written.
    void record() {
        if (++pending_ >= kStep) {
            w_.step(pending_);
            pending_ = 0;
        }
    }

private:
    ProgressWindow& w_;
    int pending_ = 0;
};

QString exportCaption(const char* kind, qint64 count) {
    return QString("Export to %1 file (%2 records)").arg(kind).arg(count);
}

}  // namespace

// The LEFT JOIN keeps holders whose group is missing; their group name comes back as a null value,
// which gives an empty string. For a card held twice, the row read last wins, because
// QHash::insert replaces.
HolderNames::HolderNames(Connection& src) {
    auto q = src.prepare(
        "SELECT staffs.CARDNO, staffs.NAME, gid.DESCX FROM staffs "
        "LEFT JOIN gid ON staffs.WORKGRP = gid.ID");
    while (q.next())
        byCard_.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toString()});
}

QPair<QString, QString> HolderNames::of(int card) const {
    auto it = byCard_.constFind(card);
    // A card with no holder row, for example one removed after its records were logged.
    if (it == byCard_.constEnd()) return {kNoName, kNoGroup};
    return *it;
}

QString LogTextLine(const LogRecord& r, const QString& name, const QString& group,
                    bool withDecision) {
    // %.9d pads the card to nine digits, so 123 prints as 000000123.
    QString line = FormatDateTime("yyyy/mmm/dd hh:mm:ss", r.systime) +
                   QString::asprintf(" %.9d", r.cardno) + " \"" + name + "\" \"" + group + "\" {" +
                   ModeName(r.mode) + "}";
    if (withDecision) line += " [" + DecisionText(r.decision, r.lock) + "]";
    return line;
}

QString AskExportFile(FileDialogs& dialogs, const QString& title, const QString& filter,
                      const QString& suffix, const QString& proposedName, QString* chosenFilter) {
    const QString folder = ReadSettingText("LastDataPath", QString());
    const QString proposed = folder.isEmpty() ? proposedName : QDir(folder).filePath(proposedName);
    QString answer = chosenFilter
                         ? dialogs.saveFileChoosingFilter(title, proposed, filter, *chosenFilter)
                         : dialogs.saveFile(title, proposed, filter);
    // A cancelled dialog stores an empty folder, so the next dialog proposes the bare name.
    WriteSettingText("LastDataPath",
                     answer.isEmpty() ? QString() : QFileInfo(answer).absolutePath());
    // Only a name with no suffix gets one: "log" becomes "log.txt", while "log.csv" stays as it
    // is.
    if (!answer.isEmpty() && QFileInfo(answer).suffix().isEmpty()) answer += "." + suffix;
    return answer;
}

void ExportToTextFile(Tdsrc& store, Messages& messages, Progress& progress, FileDialogs& dialogs,
                      const LiveLogControl& live) {
    // Checked before the dialog, so an empty log never asks for a file name.
    if (LogTable(store.att()).count() == 0) {
        messages.error(text::kNoRecord);
        return;
    }
    QString chosen;
    const QString path = AskExportFile(dialogs, "Export to Text File",
                                       QString(kTextExportFilter) + ";;" + kTextDecisionFilter,
                                       "txt", "log", &chosen);
    if (path.isEmpty()) return;
    // When the dialog cannot tell which entry was used, chosen stays empty and the decision is
    // left out.
    ExportLogToText(store, path, messages, progress, live, {chosen == kTextDecisionFilter});
}

void ExportToExcelFile(Tdsrc& store, Messages& messages, Progress& progress, FileDialogs& dialogs,
                       const LiveLogControl& live) {
    if (LogTable(store.att()).count() == 0) {
        messages.error(text::kNoRecord);
        return;
    }
    QString chosen;
    const QString path = AskExportFile(dialogs, "Export to Excel File",
                                       QString(kExcelExportFilter) + ";;" + kExcelDecisionFilter,
                                       "xlsx", "log", &chosen);
    if (path.isEmpty()) return;
    ExportLogToExcel(store, path, messages, progress, live, {chosen == kExcelDecisionFilter});
}

bool ExportLogToText(Tdsrc& store, const QString& path, Messages& messages, Progress& progress,
                     const LiveLogControl& live, LogExportOptions options) {
    return ExportLogToText(store.att(), store.src(), path, messages, progress, live, options);
}

bool ExportLogToText(Connection& att, Connection& src, const QString& path, Messages& messages,
                     Progress& progress, const LiveLogControl& live, LogExportOptions options) {
    LiveLogHidden hidden(live);
    const qint64 total = LogTable(att).count();
    // The window counts records, so its range is the row count of the log.
    auto window = progress.open(exportCaption("text", total), int(total));
    QFile file(path);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok) {
        try {
            HolderNames holders(src);
            Stepper stepper(*window);
            QByteArray buffer;
            // Lines are gathered into about 1 MiB and written in chunks that size, not one write
            // per line.
            buffer.reserve(1 << 20);
            auto q = att.prepare(LogQuery());
            // A failed write sets ok to false and stops the loop at the next record.
            while (ok && q.next()) {
                LogRecord r = LogTable::fromRow(q);
                auto [name, group] = holders.of(r.cardno);
                buffer += LogTextLine(r, name, group, options.withDecision).toUtf8();
                buffer += "\r\n";
                if (buffer.size() >= (1 << 20)) {
                    // A short write counts as a failure, just like an error.
                    ok = file.write(buffer) == buffer.size();
                    buffer.clear();
                }
                stepper.record();
            }
            if (ok && !buffer.isEmpty()) ok = file.write(buffer) == buffer.size();
            ok = ok && file.flush();
        } catch (const DbError&) {
            messages.error(text::kDatabaseError);
            return false;
        }
        file.close();
        // Closing can still fail, so the device error is checked after close.
        ok = ok && file.error() == QFileDevice::NoError;
    }
    window.reset();
    if (!ok) {
        // Any failure to open, write, flush or close the file is reported with this one message.
        messages.error(kFileLocked);
        return false;
    }
    messages.information(text::CompletedFile(path));
    return true;
}

bool ExportLogToExcel(Tdsrc& store, const QString& path, Messages& messages, Progress& progress,
                      const LiveLogControl& live, LogExportOptions options) {
    return ExportLogToExcel(store.att(), store.src(), path, messages, progress, live, options);
}

bool ExportLogToExcel(Connection& att, Connection& src, const QString& path, Messages& messages,
                      Progress& progress, const LiveLogControl& live, LogExportOptions options) {
    {
        // The file must be ours to write before anything else is done.
        QFile probe(path);
        // Opening with Truncate empties an existing file, and a file that cannot be opened stops
        // the export before any workbook is made.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            messages.error("Cannot replace file: " + path);
            return false;
        }
    }
    lxw_workbook_options bookOptions{};
    // In this mode rows must be written in ascending order, which the single ordered pass below
    // does.
    bookOptions.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook* book = workbook_new_opt(fileName.constData(), &bookOptions);
    // sheet stays null when the workbook could not be made, so the one check below covers both
    // failures.
    lxw_worksheet* sheet = book ? workbook_add_worksheet(book, "RECORDS") : nullptr;
    if (!sheet) {
        if (book) workbook_close(book);
        messages.error("Cannot open file: " + path);
        return false;
    }
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "hh:mm:ss");
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    // Without the decision the layout stays the eight columns other programs read.
    const int columns = options.withDecision ? 9 : 8;
    // One width per possible column; only the first columns entries are used.
    const double widths[] = {12, 10, 11, 18, 22, 8, 18, 18, 40};
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    const char* const titles[] = {"DATE", "TIME",   "CARDNO", "NAME",    "GROUP",
                                  "MODE", "READER", "LOCK",   "DECISION"};
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], header);

    LiveLogHidden hidden(live);
    const qint64 total = LogTable(att).count();
    auto window = progress.open(exportCaption("EXCEL", total), int(total));
    bool rowsOk = true;
    bool dbOk = true;
    try {
        HolderNames holders(src);
        const ReaderNames readers = ReaderDescriptions(src);
        const StationReaderNames stations = StationReaderNames::Load(src);
        Stepper stepper(*window);
        auto q = att.prepare(LogQuery());
        lxw_row_t row = 1;
        while (rowsOk && q.next()) {
            LogRecord r = LogTable::fromRow(q);
            auto [name, group] = holders.of(r.cardno);
            // cells[c] goes to sheet column 3 + c. With 8 columns, c runs 0 to 4 (NAME to LOCK)
            // and DECISION, cells[5], is never written.
            const QByteArray cells[] = {
                name.toUtf8(),
                group.toUtf8(),
                ModeName(r.mode).toUtf8(),
                stations.name(r.station, r.reader, readers).toUtf8(),
                stations.name(r.station, r.lock, readers).toUtf8(),
                options.withDecision ? DecisionText(r.decision, r.lock).toUtf8() : QByteArray()};
            // Date and time go in as numbers with a number format, so the sheet shows them as date
            // and time cells.
            lxw_error e =
                worksheet_write_number(sheet, row, 0, r.systime.datePart().value, dateFormat);
            if (e == LXW_NO_ERROR)
                e = worksheet_write_number(sheet, row, 1, r.systime.timePart().value, timeFormat);
            // Each later write runs only while every earlier write in the row succeeded.
            if (e == LXW_NO_ERROR) e = worksheet_write_number(sheet, row, 2, r.cardno, nullptr);
            for (int c = 0; c < columns - 3 && e == LXW_NO_ERROR; ++c)
                if (!cells[c].isEmpty())
                    e = worksheet_write_string(sheet, row, lxw_col_t(3 + c), cells[c].constData(),
                                               nullptr);
            // A cell the sheet refuses, for example past its last row, ends the loop; the rows
            // already written stay.
            rowsOk = e == LXW_NO_ERROR;
            ++row;
            stepper.record();
        }
    } catch (const DbError&) {
        // The workbook is still closed below, so the file holds the rows written before the error.
        dbOk = false;
    }
    // Closing finishes the file on disk and frees the workbook, whatever happened to the rows.
    const bool written = workbook_close(book) == LXW_NO_ERROR;
    window.reset();
    // Only one message is shown: a database error first, then a failed close, then a refused row.
    if (!dbOk) {
        messages.error(text::kDatabaseError);
        return false;
    }
    if (!written) {
        messages.error("Cannot replace file: " + path);
        return false;
    }
    if (!rowsOk) {
        messages.error(text::kUpdateFailed);
        return false;
    }
    messages.information(text::CompletedFile(path));
    return true;
}

}  // namespace horalog
