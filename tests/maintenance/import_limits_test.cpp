// Holder and absence files read row by row: the shapes that made an import hold hundreds of
// megabytes (blanks inside a workbook's parts, swollen shared strings) are refused with their
// reason and change nothing; text cut at the reader's chunk seams reads as the whole text does.

#include <zip.h>

#include <QFile>

#include "maintenance/absence_file.h"
#include "maintenance/holder_import.h"
#include "maintenance/table_file.h"
#include "maintenance/xlsx_reader.h"
#include "people/absences.h"
#include "people/store_fixture.h"
#include "storage/audit.h"
#include "storage/staff_table.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Text repeated: a part is written piece by piece, so megabytes of blanks cost nothing here.
struct Piece {
    QByteArray text;
    // How many times text is written in a row. The pieces {kMegabyteOfBlanks, 9} make nine
    // megabytes of content in the part.
    qint64 times = 1;
};
struct Part {
    const char* name;
    std::vector<Piece> pieces;
};

// Builds the archive with minizip, each part deflated at level 9 and written one piece at a time,
// so a part of many megabytes never exists whole in memory. A failed ASSERT returns from this
// helper early, leaving a partial archive, so the calling test stops at its own size check or
// import.
void WriteWorkbook(const QString& path, const std::vector<Part>& parts) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const Part& part : parts) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, part.name, &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, 9, 1),
                  ZIP_OK);
        // Each repetition is a separate zipWriteInFileInZip call, so memory stays at one piece
        // whatever times is.
        for (const Piece& p : part.pieces)
            for (qint64 i = 0; i < p.times; ++i)
                ASSERT_EQ(zipWriteInFileInZip(zip, p.text.constData(), unsigned(p.text.size())),
                          ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

const QByteArray kXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const QByteArray kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// The parts every workbook here has besides its sheet and shared strings.
std::vector<Part> Frame() {
    // Declares one sheet whose relationship rId1 targets worksheets/sheet1.xml. Sheet() writes
    // exactly that path, so the two must be changed together.
    return {
        {"xl/workbook.xml",
         {{kXml + "<workbook " + kMain +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
           R"(<sheets><sheet name="Holders" sheetId="1" r:id="rId1"/></sheets></workbook>)"}}},
        {"xl/_rels/workbook.xml.rels",
         {{kXml +
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="http://schemas.)"
           R"(openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
           R"(</Relationships>)"}}}};
}

Part Sheet(std::vector<Piece> data) {
    // data is taken by value, so the header and footer wrap a copy and the caller's pieces stay as
    // they were.
    data.insert(data.begin(), {kXml + "<worksheet " + kMain + "><sheetData>"});
    data.push_back({"</sheetData></worksheet>"});
    return {"xl/worksheets/sheet1.xml", data};
}

// Same wrapping as Sheet(): an sst element around the given si items, each of which is one shared
// string.
Part SharedStringsPart(std::vector<Piece> items) {
    items.insert(items.begin(), {kXml + "<sst " + kMain + ">"});
    items.push_back({"</sst>"});
    return {"xl/sharedStrings.xml", items};
}

// A row of inline strings.
QByteArray Row(int r, const QStringList& cells) {
    // Cell references come from 'A' + c, so this covers at most 26 columns. Row(2, {"CARDNO",
    // "NAME"}) gives cells A2 and B2.
    QByteArray row = "<row r=\"" + QByteArray::number(r) + "\">";
    for (int c = 0; c < cells.size(); ++c)
        row += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r) +
               "\" t=\"inlineStr\"><is><t>" + cells[c].toUtf8() + "</t></is></c>";
    return row + "</row>";
}

// 1 << 20 is 1048576 spaces, one megabyte per repetition of a piece.
const QByteArray kMegabyteOfBlanks(1 << 20, ' ');

// Adds to the people store fixture a helper that writes raw bytes into the fixture's data folder
// and returns the full path, and a count of stored absences.
class ImportLimits : public PeopleStoreTest {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(data.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    qint64 absences() { return qint64(AbsenceStore(src()).absences({}, {}, {}).size()); }
};

TEST_F(ImportLimits, SwollenWorkbooksAreRefusedWithTheirReasonAndChangeNothing) {
    // One holder exists before every case, so a refused import must leave the staff count at
    // exactly 1.
    HolderRecord ann;
    ann.cardno = 5;
    ann.name = "ANN";
    StaffTable(src()).append(ann);
    // Shifting right by 20 turns the byte floor into whole megabytes, and adding one puts the
    // blanks past it. A floor of 3145728 bytes would give 4 MB.
    const qint64 blankMb = (XlsxLimits::kPartFloor >> 20) + 1;
    QByteArray manyRows;  // enough cells that the part may be large, though not in one piece
    // Rows 2 to 6000 make 5999 rows, each with one numeric cell.
    for (int r = 2; r <= 6000; ++r)
        manyRows += "<row><c><v>" + QByteArray::number(r) + "</v></c></row>";
    const QByteArray longText(SheetParser::kMaxCellLength, 'x');
    // The integer division plus one puts the total just past the bound. With a bound of 1000 and a
    // length of 300, this gives 3 + 1 = 4 texts, or 1200 characters.
    const qint64 textsPastTheBound = XlsxLimits::kMaxSharedCharacters / longText.size() + 1;
    struct Case {
        const char* name;
        std::vector<Part> parts;
        QString why;
    };
    // Each case trips a different limit and expects its reason word for word: blanks out of
    // proportion in the sheet or the shared strings, one run of 9 MB after thousands of cells, too
    // many strings, too much shared text.
    const Case cases[] = {
        {"blanks inside sheetData",
         {Sheet({{Row(1, {"CARDNO", "NAME"})}, {kMegabyteOfBlanks, blankMb}})},
         QString("the sheet holds %1 MB of text for 1 row, out of all proportion").arg(blankMb)},
        {"blanks inside the shared strings",
         {SharedStringsPart(
              {{"<si><t>CARDNO</t></si><si><t>NAME</t></si>"}, {kMegabyteOfBlanks, blankMb}}),
          Sheet(
              {{R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"}})},
         QString("the table of shared strings holds %1 MB of text for 2 strings, out of all "
                 "proportion")
             .arg(blankMb)},
        {"one run of blanks longer than any token, after many cells",
         {Sheet({{Row(1, {"CARDNO"})}, {manyRows}, {kMegabyteOfBlanks, 9}})},
         "the sheet holds more than 8 MB of text in one piece"},
        {"more shared strings than are kept",
         {SharedStringsPart({{QByteArray("<si/>").repeated(XlsxLimits::kMaxSharedStrings + 1)}}),
          Sheet({{Row(1, {"CARDNO", "NAME"})}})},
         QString("the workbook holds more than %1 shared strings")
             .arg(XlsxLimits::kMaxSharedStrings)},
        {"more shared text than is kept",
         {SharedStringsPart({{"<si><t>" + longText + "</t></si>", textsPastTheBound}}),
          Sheet({{Row(1, {"CARDNO", "NAME"})}})},
         QString("the workbook's shared strings hold more than %1 characters")
             .arg(XlsxLimits::kMaxSharedCharacters)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets the same workbook and relationship parts, so only its own sheet and
        // shared strings differ.
        std::vector<Part> parts = Frame();
        parts.insert(parts.end(), c.parts.begin(), c.parts.end());
        const QString path = data.file("swollen.xlsx");
        // The same file name serves every case, so the previous case's archive is removed first.
        QFile::remove(path);
        WriteWorkbook(path, parts);
        // Deflate shrinks the megabytes of blanks, so each refusal is caused by what the file
        // holds once read, not by its size on disk.
        ASSERT_LT(QFile(path).size(), 1 << 20);  // small files, as they come by mail
        const qint64 trail = AuditLog(src()).count();

        // The holder and absence importers must refuse the same file with the same sentence, the
        // shared prefix followed by the case's reason.
        const HolderImportResult holderRun = ImportHolders(src(), path, {});
        EXPECT_FALSE(holderRun.ok);
        EXPECT_EQ(HolderImportSummary(holderRun).toStdString(),
                  ("The file was not imported: " + c.why).toStdString());
        const AbsenceImportResult absenceRun = ImportAbsences(src(), path);
        EXPECT_FALSE(absenceRun.ok);
        EXPECT_EQ(AbsenceImportSummary(absenceRun).toStdString(),
                  ("The file was not imported: " + c.why).toStdString());

        EXPECT_EQ(StaffTable(src()).count(), 1);
        EXPECT_EQ(absences(), 0);
        EXPECT_EQ(AuditLog(src()).count(), trail);
    }
}

// Pretty-printed, over several of the reader's chunks, shared and inline strings mixed.
TEST_F(ImportLimits, AWorkbookOfThousandsOfRowsStillImports) {
    // Row 1 is the header, written as inline strings. Data rows follow from row 2 on.
    QByteArray strings, rows = Row(1, {"CARDNO", "NAME", "GROUP"});
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        // Newlines and indentation between elements, and non-ASCII text, spread the parts over
        // several reader chunks with multi-byte characters near their seams.
        strings += "\n  <si><t>Zoë €" + QByteArray::number(i) + "</t></si>";
        const QByteArray r = QByteArray::number(i + 2);
        // Column A is the card 1000 + i, column B points at shared string i, and column C is an
        // inline group TEAM 0, 1 or 2. That gives three distinct groups, hence groupsAdded of 3.
        rows += "\n  <row r=\"" + r + "\">\n    <c r=\"A" + r + "\"><v>" +
                QByteArray::number(1000 + i) + "</v></c>\n    <c r=\"B" + r + "\" t=\"s\"><v>" +
                QByteArray::number(i) + "</v></c>\n    <c r=\"C" + r +
                "\" t=\"inlineStr\"><is><t>TEAM " + QByteArray::number(i % 3) +
                "</t></is></c>\n  </row>";
    }
    std::vector<Part> parts = Frame();
    parts.push_back(SharedStringsPart({{strings}}));
    parts.push_back(Sheet({{rows}}));
    const QString path = data.file("many.xlsx");
    WriteWorkbook(path, parts);

    const HolderImportResult r = ImportHolders(src(), path, {});
    ASSERT_TRUE(r.ok) << HolderImportSummary(r).toStdString();
    EXPECT_EQ(r.added, n);
    EXPECT_EQ(r.groupsAdded, 3);
    // The last row has i = 2999, so card 3999 must carry the name Zoë €2999 from the last shared
    // string.
    EXPECT_EQ(StaffTable(src()).byCard(1000 + n - 1)->name, QString("Zoë €%1").arg(n - 1));
}

// The whole-text reader is the judge: chunk seams fall inside a four-byte character, between
// the CR and LF of a line end and inside a three-byte character within a quoted field.
TEST_F(ImportLimits, CsvCutIntoChunksReadsAsTheWholeText) {
    // fillTo pads with 'x' up to an absolute byte offset that counts any byte-order mark. The
    // offsets place seams at 65536, 131072 and 196608.
    auto build = [](const QByteArray& start, char separator, const QByteArray& eol) {
        QByteArray text = start + "CARDNO" + separator + "NAME" + eol;
        auto fillTo = [&](qint64 offset) { text += QByteArray(offset - text.size(), 'x'); };
        text += QByteArray("1") + separator;
        // Padding to 65534 puts the four-byte emoji at bytes 65534 to 65537, two bytes on each
        // side of 65536.
        fillTo(65536 - 2);
        text += "😀" + eol + "2" + separator;
        // With CR LF, padding to 131071 puts CR at 131071 and LF at 131072. With a bare LF,
        // padding to 131072 starts the line end right on the seam.
        fillTo(131072 - (eol.size() == 2 ? 1 : 0));
        // The quoted field opens here and holds a line end, so the record spans two physical
        // lines.
        text += eol + "3" + separator + "\"quoted" + eol;
        // Padding to 196607 puts the first of the euro sign's three bytes before 196608 and the
        // other two after it.
        fillTo(196608 - 1);
        text += "€\"" + eol + "4" + separator + "end" + eol;
        return text;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString error;  // empty: reads as the whole text
    };
    QByteArray badLater = build("", ',', "\n");
    // Offset 100000 lies in the padding of the second chunk. 0xFF never occurs in UTF-8, so
    // decoding must fail there, after the first chunk has already been read.
    badLater[100000] = char(0xFF);
    QByteArray faultThenBad = "CARDNO,NAME\n1,a\"b\n" + badLater;
    const Case cases[] = {
        {"semicolons, CR LF", build("", ';', "\r\n"), {}},
        {"byte-order mark, commas, LF", build("\xEF\xBB\xBF", ',', "\n"), {}},
        {"a byte that is not UTF-8 past the first chunk", badLater, "The file is not UTF-8 text"},
        {"the same after a byte-order mark reads as it decodes", "\xEF\xBB\xBF" + badLater, {}},
        {"bytes that are not UTF-8 say more than an earlier fault", faultThenBad,
         "The file is not UTF-8 text"},
        {"a character cut short at the end", "CARDNO,NAME\n1,\xE2\x82",
         "The file is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("cut.csv", c.bytes);
        std::vector<CsvRecord> read;
        QString error;
        const bool ok = ReadTableFile(path, read, error);
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(ok);
            // Errors carry the file's path after a colon and a space.
            EXPECT_EQ(error, c.error + ": " + path);
            continue;
        }
        ASSERT_TRUE(ok) << error.toStdString();
        std::vector<CsvRecord> whole;
        // The reference reading decodes the whole file at once with QString::fromUtf8, which
        // replaces invalid bytes. The byte-order-mark case must match that reading rather than
        // fail.
        ASSERT_TRUE(ReadCsv(QString::fromUtf8(c.bytes), whole, error)) << error.toStdString();
        ASSERT_EQ(read.size(), whole.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].line, whole[i].line) << i;
            EXPECT_EQ(read[i].fields, whole[i].fields) << i;
        }
    }
    // The seams were where they were meant to be.
    std::vector<CsvRecord> read;
    QString error;
    ASSERT_TRUE(ReadTableFile(write("cut.csv", build("", ';', "\r\n")), read, error));
    // Five records: the header and rows 1 to 4.
    ASSERT_EQ(read.size(), 5u);
    EXPECT_TRUE(read[1].fields[1].endsWith("x😀"));
    // The line end inside the quotes is kept in the field as CR LF, followed by the padding.
    EXPECT_TRUE(read[3].fields[1].startsWith("quoted\r\nx"));
    EXPECT_TRUE(read[3].fields[1].endsWith("x€"));
    EXPECT_EQ(read[4].line, 6);
}

// A file of many bad rows answers with the first ones and a count, not a line for each.
TEST_F(ImportLimits, ARefusalListsTheFirstBadRowsAndCountsTheRest) {
    QByteArray text = "CARDNO,NAME\n";
    // Each card number is "x", so every data row is bad, and there are 500 more of them than are
    // listed.
    for (int i = 0; i < kListedBadRows + 500; ++i) text += "x,NAME" + QByteArray::number(i) + "\n";
    const HolderImportResult r = ImportHolders(src(), write("bad.csv", text), {});
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(int(r.problems.size()), kListedBadRows);
    EXPECT_EQ(r.problems.back().line, kListedBadRows + 1);
    EXPECT_EQ(r.unlisted, 500);
    const QStringList lines = HolderImportSummary(r).split('\n');
    // One line per listed problem plus two more, the last of which counts the rows left unlisted.
    EXPECT_EQ(lines.size(), kListedBadRows + 2);
    EXPECT_EQ(lines.back(), "... and 500 more bad rows");
}

// The store checks each absence against those the file added before it; one refusal at the
// end takes back all the rows added in the same transaction.
TEST_F(ImportLimits, AnAbsenceRefusedOnTheLastRowLeavesNothing) {
    QByteArray text = "CARDNO,FROM,TYPE\n";
    for (int i = 1; i <= 300; ++i) {
        HolderRecord h;
        h.cardno = i;
        h.name = QString("H%1").arg(i);
        StaffTable(src()).append(h);
        text += QByteArray::number(i) + ",2026-03-02,V\n";
    }
    text += "300,2026-03-02,B\n";  // line 302: the same day again
    const qint64 trail = AuditLog(src()).count();
    const AbsenceImportResult r = ImportAbsences(src(), write("a.csv", text));
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_TRUE(r.problems[0].startsWith("Line 302: 300 H300 already has an absence then:"))
        << r.problems[0].toStdString();
    // Although the first 300 rows passed, the refusal at the end leaves no absence and no audit
    // row.
    EXPECT_EQ(absences(), 0);
    EXPECT_EQ(AuditLog(src()).count(), trail);

    // Without the duplicate the same 300 rows import, so the refusal above came only from that
    // last line.
    text.chop(QByteArray("300,2026-03-02,B\n").size());
    const AbsenceImportResult good = ImportAbsences(src(), write("a.csv", text));
    EXPECT_EQ(AbsenceImportSummary(good), "Added 300 absence(s)");
    EXPECT_EQ(absences(), 300);
}

}  // namespace
