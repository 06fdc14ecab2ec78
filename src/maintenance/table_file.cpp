/*
 * Reads and writes the program's row files, choosing the format by the path's extension: .xlsx
 * paths go to the first-sheet workbook reader or to libxlsxwriter, and all other paths go through
 * ReadCsv and CsvLine. Reading streams records to a sink. The vector overload collects them and
 * leaves the vector empty on failure. Writing replaces the whole file, and CSV output goes through
 * QSaveFile so the old file stays in place until the commit succeeds.
 */
#include "maintenance/table_file.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "maintenance/xlsx_reader.h"

namespace horalog {

namespace {

// Puts the header in row 0 in bold and each row from row 1 on. After the first failed write it
// writes nothing more, but it still closes the book, because libxlsxwriter only writes the file
// and frees the book at workbook_close.
bool WriteXlsx(const QString& path, const char* sheetName, const QStringList& header,
               const std::vector<QStringList>& rows, const std::function<bool(int)>& numeric,
               QString& error) {
    const QByteArray fileName = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(fileName.constData());
    // A sheet is only added to a book that exists. If adding it fails, the book is still closed so
    // its memory is released.
    lxw_worksheet* sheet = book ? workbook_add_worksheet(book, sheetName) : nullptr;
    if (!sheet) {
        if (book) workbook_close(book);
        error = "Cannot open file: " + path;
        return false;
    }
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_error e = LXW_NO_ERROR;
    // Testing e in every loop condition makes the first error end all later writes.
    for (int c = 0; c < header.size() && e == LXW_NO_ERROR; ++c)
        e = worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(), bold);
    lxw_row_t row = 1;
    for (const QStringList& r : rows) {
        for (int c = 0; c < r.size() && e == LXW_NO_ERROR; ++c) {
            // Empty cells are left out in both branches, so an empty numeric cell stays blank
            // instead of becoming 0.
            if (numeric(c) && !r[c].isEmpty())
                e = worksheet_write_number(sheet, row, lxw_col_t(c), r[c].toDouble(), nullptr);
            else if (!r[c].isEmpty())
                e = worksheet_write_string(sheet, row, lxw_col_t(c), r[c].toUtf8().constData(),
                                           nullptr);
        }
        // The row index advances even for a row of empty fields, so each input row keeps its own
        // sheet row.
        ++row;
    }
    const bool closed = workbook_close(book) == LXW_NO_ERROR;
    if (e != LXW_NO_ERROR || !closed) {
        error = "Cannot write file: " + path;
        return false;
    }
    return true;
}

}  // namespace

bool IsXlsx(const QString& path) {
    // Only the last suffix is compared, case-insensitively: "Report.XLSX" and "a.tar.xlsx" both
    // count as workbooks.
    return QFileInfo(path).suffix().toLower() == "xlsx";
}

QString UnlistedBadRowsText(int unlisted) {
    if (unlisted <= 0) return {};
    // For example, 1 gives "... and 1 more bad row" and 12 gives "... and 12 more bad rows".
    return QString("... and %1 more bad row%2").arg(unlisted).arg(unlisted == 1 ? "" : "s");
}

bool ReadTableFile(const QString& path, const std::function<void(CsvRecord&&)>& sink,
                   QString& error) {
    if (IsXlsx(path)) return ReadXlsxFirstSheet(path, sink, error);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = "Cannot open file: " + path;
        return false;
    }
    bool notUtf8 = false;
    // ReadCsv's own error is kept unless it flagged the bytes as not UTF-8.
    if (ReadCsv(f, sink, error, notUtf8)) return true;
    if (notUtf8) error = "The file is not UTF-8 text: " + path;
    return false;
}

bool ReadTableFile(const QString& path, std::vector<CsvRecord>& records, QString& error) {
    records.clear();
    const bool ok = ReadTableFile(
        path, [&](CsvRecord&& r) { records.push_back(std::move(r)); }, error);
    // Rows read before a failure are dropped, so a caller never sees a partial table.
    if (!ok) records.clear();
    return ok;
}

bool WriteTableFile(const QString& path, const char* sheet, const QStringList& header,
                    const std::vector<QStringList>& rows, const std::function<bool(int)>& numeric,
                    QString& error) {
    if (IsXlsx(path)) return WriteXlsx(path, sheet, header, rows, numeric, error);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = "Cannot open file: " + path;
        return false;
    }
    QByteArray out = CsvLine(header).toUtf8() + "\n";
    for (const QStringList& r : rows) out += CsvLine(r).toUtf8() + "\n";
    // A failed write makes QSaveFile's commit fail, so the single check on commit covers both
    // steps.
    f.write(out);
    if (!f.commit()) {
        error = "Cannot write file: " + path;
        return false;
    }
    return true;
}

}  // namespace horalog
