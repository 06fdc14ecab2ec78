#pragma once
// Files of rows that people keep beside the program: a .csv (UTF-8, comma or semicolon, a
// header row) or the first sheet of an .xlsx workbook, chosen by the file's extension.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "common/csv.h"

namespace horalog {

bool IsXlsx(const QString& path);

// A refused file lists this many bad rows and counts the others: a file of a million bad rows
// makes a short answer, not a message of a million lines.
inline constexpr int kListedBadRows = 1000;
// The refusal's last line when bad rows went unlisted: "... and 12 more bad rows"; else empty.
QString UnlistedBadRowsText(int unlisted);

// Hands the rows of the file to sink, header first, one at a time as they are read: memory
// stays that of a row (and of a workbook's shared strings) whatever the size of the file. False
// with error when the file cannot be opened or read; the rows handed out before are then void.
bool ReadTableFile(const QString& path, const std::function<void(CsvRecord&&)>& sink,
                   QString& error);
// Every row at once, for files known to be small.
bool ReadTableFile(const QString& path, std::vector<CsvRecord>& records, QString& error);

// A sum over the records of one reading: an import that reads its file twice (to check, then
// to write) ends both readings with the same sum unless the file changed in between.
class RecordsFingerprint {
public:
    void add(const CsvRecord& r) {
        mix(std::size_t(r.line));
        for (const QString& f : r.fields) mix(qHash(f));
        mix(std::size_t(r.fields.size()));
    }
    bool operator!=(const RecordsFingerprint& o) const { return value_ != o.value_; }

private:
    void mix(std::size_t v) { value_ = (value_ ^ v) * 0x100000001B3ull; }
    quint64 value_ = 0xCBF29CE484222325ull;
};

// Writes header and rows, replacing the file: a CSV file, or a workbook whose one sheet is
// named sheet (bold header; the cells of the numeric columns as numbers, empty cells left out).
bool WriteTableFile(const QString& path, const char* sheet, const QStringList& header,
                    const std::vector<QStringList>& rows, const std::function<bool(int)>& numeric,
                    QString& error);

}  // namespace horalog
