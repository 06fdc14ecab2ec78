#pragma once
// Reads the first sheet of an .xlsx workbook as rows of text, like a CSV file: a record per
// sheet row that has cells, its line being the row number, its fields the cells from column A
// (missing cells empty). Numbers come as written in the sheet, whole numbers without ".0".
//
// The parts are inflated and parsed a chunk at a time, and the rows go out one by one: what is
// held is the shared strings (bounded) and one row. A part whose text is out of all proportion
// to the rows or strings it holds is refused, so that a small file cannot make the program
// read (and the XML reader buffer) hundreds of megabytes of blanks.

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <functional>
#include <vector>

#include "common/csv.h"

namespace horalog {

struct XlsxLimits {
    // A part may hold this much text whatever it holds ...
    static constexpr qint64 kPartFloor = 4LL << 20;
    // ... and this much more per row, cell or string read, and per character of their text.
    static constexpr qint64 kPerItem = 512;
    static constexpr qint64 kPerCharacter = 8;
    // No token of the XML (a run of blanks included) may be longer than this.
    static constexpr qint64 kMaxRun = 8LL << 20;
    // The shared strings kept for the cells: how many and how many characters in all.
    static constexpr qint64 kMaxSharedStrings = 1000000;
    static constexpr qint64 kMaxSharedCharacters = 8000000;
};

// The workbook's shared strings, one block of text for all: a few bytes per string beyond its
// characters. A string longer than a cell may be is kept as "too long" without its text.
class SharedStrings {
public:
    bool tooLong(qsizetype i) const { return items_[std::size_t(i)].length < 0; }
    QString at(qsizetype i) const;
    qsizetype size() const { return qsizetype(items_.size()); }
    qint64 characters() const { return characters_; }
    // False when the string would pass kMaxSharedStrings or kMaxSharedCharacters.
    bool append(const QString& text, bool tooLong);

private:
    static constexpr qsizetype kBlock = 1 << 20;  // characters; a string never spans two
    struct Item {
        quint32 block;
        quint32 start;
        qint32 length;  // -1: too long
    };
    std::vector<QString> blocks_;
    std::vector<Item> items_;
    qint64 characters_ = 0;
};

// The sheet XML, token by token: a state machine that keeps one row and one cell at a time.
class SheetParser {
public:
    static constexpr int kMaxColumns = CsvReader::kMaxFields;
    static constexpr int kMaxCellLength = CsvReader::kMaxFieldLength;

    enum class State { Outside, InSheetData, InRow, InCell, InValue, InInlineText };

    SheetParser(const SharedStrings& shared, std::function<void(CsvRecord&&)> sink)
        : shared_(shared), sink_(std::move(sink)) {}
    // One token of the reader; false with error() on a cell out of bounds.
    bool token(QXmlStreamReader& x);
    const QString& error() const { return error_; }
    // Rows and cells read so far, and the characters of their values.
    qint64 rows() const { return rows_; }
    qint64 items() const { return rows_ + cells_; }
    qint64 characters() const { return characters_; }
    QString held() const;

private:
    bool startElement(QXmlStreamReader& x);
    bool endElement(QXmlStreamReader& x);
    bool fail(const QString& why);

    const SharedStrings& shared_;
    std::function<void(CsvRecord&&)> sink_;
    State state_ = State::Outside;
    CsvRecord row_;
    int nextRow_ = 1;
    int column_ = 0;
    QString type_;
    QString text_;
    QString error_;
    qint64 rows_ = 0, cells_ = 0, characters_ = 0;
};

// Column index (A = 0) of a cell reference such as "BC12"; -1 when it has no letters.
int XlsxColumnOf(const QString& reference);

// Hands each row of the first sheet to sink, in order. False with error when the file is not
// a workbook, the sheet cannot be read, is malformed or out of all proportion (rows handed out
// before then must be dropped by the caller).
bool ReadXlsxFirstSheet(const QString& path, const std::function<void(CsvRecord&&)>& sink,
                        QString& error);

}  // namespace horalog
