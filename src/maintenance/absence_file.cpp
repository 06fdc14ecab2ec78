/*
 * Imports and exports absences as .csv or .xlsx table files. An import reads the file twice
 * through ReadTableFile. The first reading maps the header to Columns and checks each row with
 * AbsenceOf, collecting problems without touching the store. Only if nothing was found does the
 * second reading run inside one transaction, adding each row through an AbsenceStore and
 * committing only when the store refused none. A fingerprint of each reading's records is
 * compared, so a file that changed between the two readings is refused as a whole. An export
 * queries the store and writes rows in the order given by AbsenceFileColumns.
 */
#include "maintenance/absence_file.h"

#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "common/datetime.h"
#include "maintenance/joined_transaction.h"
#include "maintenance/table_file.h"
#include "people/absences.h"

namespace horalog {

namespace {

// A date as people write it, or a workbook's date cell (a day count since 1899-12-30).
QDate DateOfCell(const QString& text) {
    // A numeric text is taken as a day count; std::floor drops any time-of-day fraction, so
    // 45000.75 reads as day 45000. A count outside the accepted range gives an invalid date rather
    // than a wrapped one.
    const QString t = text.trimmed();
    bool number = false;
    const double day = t.toDouble(&number);
    if (number) return day >= 1 && day < 2958466 ? DateTime(std::floor(day)).date() : QDate();
    // Only text of exactly 10 characters is passed to the ISO parser; anything longer or shorter
    // is an invalid date.
    return t.size() == 10 ? QDate::fromString(t, Qt::ISODate) : QDate();
}

QString Field(const CsvRecord& r, int column) {
    // Both an absent column (-1) and a row shorter than the header read as an empty field, so
    // optional columns need no special case.
    return column >= 0 && column < r.fields.size() ? r.fields[column].trimmed() : QString();
}

// Where each column is in the file; -1 when absent.
struct Columns {
    int card = -1, from = -1, to = -1, type = -1, half = -1, note = -1;
};

// The absence a row gives, and why it cannot be one.
Absence AbsenceOf(const CsvRecord& r, const Columns& c, QStringList& why) {
    Absence a;
    bool ok = false;
    // If the conversion fails, ok stays false, and the same message covers text that is not a
    // number and numbers out of range.
    a.cardno = Field(r, c.card).toInt(&ok);
    if (!ok || a.cardno < 1 || a.cardno > 16777215)
        why << QString("card number \"%1\" is not a whole number from 1 to 16777215")
                   .arg(Field(r, c.card));
    a.from = DateOfCell(Field(r, c.from));
    if (!a.from.isValid())
        why << QString("FROM \"%1\" is not a date YYYY-MM-DD").arg(Field(r, c.from));
    const QString to = Field(r, c.to);
    // An empty TO means a one-day absence. If FROM is invalid, TO is invalid too, but only FROM is
    // reported.
    a.to = to.isEmpty() ? a.from : DateOfCell(to);
    if (!to.isEmpty() && !a.to.isValid())
        why << QString("TO \"%1\" is not a date YYYY-MM-DD").arg(to);
    // TYPE is only trimmed and upper-cased here; its value is not checked at this stage.
    a.type = Field(r, c.type).toUpper();
    // HALF is matched case-insensitively. An empty HALF leaves a.half at its default.
    const QString half = Field(r, c.half).toLower();
    if (half == "first")
        a.half = HalfDay::First;
    else if (half == "second")
        a.half = HalfDay::Second;
    else if (!half.isEmpty())
        why << QString("HALF \"%1\" is not first or second").arg(Field(r, c.half));
    a.note = Field(r, c.note);
    // The absence is returned even when why is not empty; callers must look at why before using
    // it.
    return a;
}

}  // namespace

QStringList AbsenceFileColumns() {
    return {"CARDNO", "FROM", "TO", "TYPE", "HALF", "NOTE"};
}

// Read twice, row by row: once to check every row, once to add them through the store (its
// checks against the absences already there and those added before) within one transaction.
AbsenceImportResult ImportAbsences(Connection& src, const QString& path) {
    AbsenceImportResult result;
    // Only the first kListedBadRows problems are kept as text; the rest are only counted, so a
    // huge bad file does not build a huge list.
    auto problem = [&](int line, const QString& why) {
        if (result.problems.size() < kListedBadRows)
            result.problems << QString("Line %1: %2").arg(line).arg(why);
        else
            ++result.unlisted;
    };
    // Stays empty until the first record arrives; that record is taken as the header, not as data.
    std::optional<Columns> cols;
    bool headerBad = false;
    RecordsFingerprint checked;
    const bool read = ReadTableFile(
        path,
        [&](CsvRecord&& r) {
            // Every record, header included, goes into the fingerprint, so the second reading must
            // see exactly the same records.
            checked.add(r);
            if (!cols) {
                const QStringList known = AbsenceFileColumns();
                std::map<QString, int> column;
                for (int i = 0; i < r.fields.size(); ++i) {
                    // Header names are trimmed and compared in upper case. Blank header cells are
                    // skipped, so trailing empty columns are allowed.
                    const QString h = r.fields[i].trimmed().toUpper();
                    if (h.isEmpty()) continue;
                    if (!known.contains(h))
                        problem(1, "unknown column " + r.fields[i].trimmed());
                    else if (column.count(h))
                        problem(1, "column " + h + " appears twice");
                    else
                        column[h] = i;
                }
                // Only CARDNO, FROM and TYPE are required; a missing TO, HALF or NOTE maps to -1
                // through at().
                for (const char* required : {"CARDNO", "FROM", "TYPE"})
                    if (!column.count(required)) problem(1, QString("no %1 column").arg(required));
                const auto at = [&](const char* name) {
                    return column.count(name) ? column[name] : -1;
                };
                cols =
                    Columns{at("CARDNO"), at("FROM"), at("TO"), at("TYPE"), at("HALF"), at("NOTE")};
                // The problem list is empty before the header is read, so any entry now comes from
                // the header.
                headerBad = !result.problems.isEmpty();
                return;
            }
            // With a bad header, rows are not checked, but reading continues so that a read error
            // later in the file still replaces the header problems.
            if (headerBad) return;  // read on all the same: a fault of the file comes first
            QStringList why;
            AbsenceOf(r, *cols, why);
            if (!why.isEmpty()) problem(r.line, why.join("; "));
        },
        result.error);
    // When the file cannot be read, ReadTableFile has filled result.error, and any row problems
    // found before the failure are dropped.
    if (!read) {
        result.problems.clear();
        result.unlisted = 0;
        return result;
    }
    // An empty file never set cols, so it is reported as missing its header.
    if (!cols) problem(1, "the file has no header row");
    if (!result.problems.isEmpty()) return result;

    int added = 0;
    try {
        // Nothing reaches the database unless t.commit() runs; every early return or exception
        // below leaves the transaction uncommitted.
        Transaction t(src);
        JoinedTransaction joined(src);
        AbsenceStore store(joined);
        RecordsFingerprint written;
        bool header = true, changed = false;
        QString error;
        const bool again = ReadTableFile(
            path,
            [&](CsvRecord&& r) {
                written.add(r);
                // std::exchange returns true only for the first record, which skips the header.
                // Once a change is detected, the remaining rows are skipped as well.
                if (std::exchange(header, false) || changed) return;
                QStringList why;
                const Absence a = AbsenceOf(r, *cols, why);
                // This row passed the first reading, so failing now means the file changed between
                // the two readings.
                if (!why.isEmpty()) {
                    changed = true;
                    return;
                }
                try {
                    // The store checks each absence against those already stored and those added
                    // earlier in this reading. A refusal becomes a row problem, and reading
                    // continues so that all refusals are listed.
                    store.add(a);
                    ++added;
                } catch (const AbsenceRefused& refused) {
                    problem(r.line, refused.message);
                }
            },
            error);
        // A second read failure reports its own error; a changed file reports that it changed. In
        // both cases the store's problems are dropped.
        if (!again || changed || written != checked) {
            result.problems.clear();
            result.unlisted = 0;
            result.error = again ? "the file changed while it was read" : error;
            return result;
        }
        // A single refused row keeps every row out, because the transaction is then never
        // committed.
        if (result.problems.isEmpty()) t.commit();
    } catch (const DbError& e) {
        result.problems.clear();
        result.unlisted = 0;
        result.error = e.text();
        return result;
    }
    // The added count is reported only on success; on refusal it stays 0.
    result.ok = result.problems.isEmpty();
    if (result.ok) result.added = added;
    return result;
}

QString AbsenceImportSummary(const AbsenceImportResult& r) {
    // A read or database error takes precedence over row problems.
    if (!r.error.isEmpty()) return "The file was not imported: " + r.error;
    if (!r.ok) {
        QStringList lines = QStringList{"The file was not imported."} + r.problems;
        if (r.unlisted > 0) lines << UnlistedBadRowsText(r.unlisted);
        return lines.join("\n");
    }
    return QString("Added %1 absence(s)").arg(r.added);
}

int ExportAbsences(Connection& src, const QString& path, std::optional<int> cardno,
                   std::optional<QDate> from, std::optional<QDate> to, QString& error) {
    std::vector<QStringList> rows;
    try {
        // The fields are listed in the order of AbsenceFileColumns. A HalfDay that is neither
        // First nor Second is written as an empty cell, which the import reads back the same way.
        for (const Absence& a : AbsenceStore(src).absences(cardno, from, to))
            rows.push_back({QString::number(a.cardno), a.from.toString(Qt::ISODate),
                            a.to.toString(Qt::ISODate), a.type,
                            a.half == HalfDay::First    ? "first"
                            : a.half == HalfDay::Second ? "second"
                                                        : "",
                            a.note});
    } catch (const DbError& e) {
        error = e.text();
        return -1;
    }
    // Only column 0, the card number, is marked as numeric.
    if (!WriteTableFile(
            path, "ABSENCES", AbsenceFileColumns(), rows, [](int c) { return c == 0; }, error))
        return -1;
    return int(rows.size());
}

}  // namespace horalog
