/*
 * Reads the first sheet of an .xlsx package as CsvRecords. Package wraps minizip, and WalkPart
 * streams one part at a time through QXmlStreamReader into a parser that offers token, items,
 * characters, held and error. The order matters: the shared strings are read into SharedStrings
 * first, then the workbook and its relationships name the first sheet's part, and then SheetParser
 * walks that sheet, resolving shared-string indices and handing each non-blank row to the sink.
 * Each part is refused once its inflated bytes outgrow an allowance that rises with the items and
 * characters its parser has counted.
 */
#include "maintenance/xlsx_reader.h"

#include <unzip.h>

#include <QFile>
#include <cmath>

namespace horalog {

namespace {

// This is the most a single read inflates, so both the byte counts and the allowance checks
// advance in steps of at most this size.
constexpr unsigned kChunk = 64 * 1024;

// The parts of the package, read through minizip a chunk at a time.
class Package {
public:
    // A failed open leaves zip_ null, which isOpen reports. The destructor closes only a package
    // that opened.
    explicit Package(const QString& path) : zip_(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Package() {
        if (zip_) unzClose(zip_);
    }
    bool isOpen() const { return zip_ != nullptr; }
    // Opens a part and says its size as the package declares it: minizip inflates no more.
    bool open(const QString& name, qint64& size) {
        // The name is matched case-sensitively.
        if (unzLocateFile(zip_, name.toUtf8().constData(), 1) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        // This size is used only in the message of a refused part.
        size = qint64(info.uncompressed_size);
        return unzOpenCurrentFile(zip_) == UNZ_OK;
    }
    // The next bytes of the open part, empty at its end; false when it cannot be inflated.
    bool read(QByteArray& chunk) {
        chunk.resize(kChunk);
        const int n = unzReadCurrentFile(zip_, chunk.data(), kChunk);
        // A negative count is an error: the chunk is left empty and the call returns false.
        chunk.resize(std::max(n, 0));
        return n >= 0;
    }
    // False when the part read to its end does not match its check sum.
    bool close() { return unzCloseCurrentFile(zip_) == UNZ_OK; }

private:
    unzFile zip_;
};

// For example, Count(1, "row") gives "1 row" and Count(3, "string") gives "3 strings".
QString Count(qint64 n, const char* what) {
    return QString("%1 %2%3").arg(n).arg(what).arg(n == 1 ? "" : "s");
}

// Missing means the part is absent, Damaged means it failed to inflate or failed its check sum,
// Malformed means the XML is bad, and Refused means the parser or a size limit said no.
enum class Walk { Done, Missing, Damaged, Malformed, Refused };

// Feeds a part to an XML reader a chunk at a time and hands each token to the parser; a token
// it answers false to ends the walk with the parser's error. What follows the document's end is
// read for the check sum only. The part is refused as soon as it holds more text than its
// rows, cells or strings account for, or a token longer than kMaxRun: QXmlStreamReader
// buffers a token whole, blanks included.
template <typename Parser>
Walk WalkPart(Package& p, const QString& name, const QString& what, Parser& parser,
              QString& error) {
    qint64 declared = 0;
    if (!p.open(name, declared)) return Walk::Missing;
    QXmlStreamReader x;
    // fed counts the inflated bytes so far. fedAtToken is fed as it stood at the last complete
    // token, so their difference bounds the token still being buffered.
    qint64 fed = 0, fedAtToken = 0;
    bool ended = false;
    // The open part is closed before returning, so the package is ready to open the next part.
    auto stop = [&](Walk w, const QString& why) {
        p.close();
        error = why;
        return w;
    };
    for (;;) {
        QByteArray chunk;
        if (!p.read(chunk)) return stop(Walk::Damaged, {});
        fed += chunk.size();
        if (!ended) {
            if (!chunk.isEmpty()) x.addData(chunk);
            while (!ended) {
                const auto t = x.readNext();
                // Invalid means either that the reader needs more data or that it hit an error;
                // both are sorted out below.
                if (t == QXmlStreamReader::Invalid) break;
                fedAtToken = fed;
                if (!parser.token(x)) return stop(Walk::Refused, parser.error());
                ended = t == QXmlStreamReader::EndDocument;
            }
            // A premature end only means more data is needed, unless this chunk was empty: then
            // the part has ended and the document is truly cut short.
            const bool waiting = x.error() == QXmlStreamReader::PrematureEndOfDocumentError;
            if (x.hasError() && (!waiting || chunk.isEmpty()))
                return stop(Walk::Malformed, x.errorString());
        }
        // Say a parser has counted 10 items and 500 characters. The part may then hold kPartFloor
        // + 10 × kPerItem + 500 × kPerCharacter bytes, and this is rechecked after every chunk,
        // including chunks read after the document's end.
        const qint64 allowance = XlsxLimits::kPartFloor + XlsxLimits::kPerItem * parser.items() +
                                 XlsxLimits::kPerCharacter * parser.characters();
        if (fed > allowance)
            return stop(Walk::Refused,
                        QString("%1 holds %2 MB of text for %3, out of all proportion")
                            .arg(what)
                            .arg(std::llround(double(declared) / (1 << 20)))
                            .arg(parser.held()));
        if (!ended && fed - fedAtToken > XlsxLimits::kMaxRun)
            return stop(Walk::Refused, QString("%1 holds more than %2 MB of text in one piece")
                                           .arg(what)
                                           .arg(XlsxLimits::kMaxRun >> 20));
        // The loop leaves only on the empty chunk that marks the part's end, after that chunk has
        // also passed the checks above.
        if (chunk.isEmpty()) break;
    }
    // Closing a part read to its end compares the check sum, and a mismatch makes the part
    // Damaged.
    return p.close() ? Walk::Done : Walk::Damaged;
}

// The text of each <si>: its runs' <t> joined, phonetic readings left out.
class SharedStringsParser {
public:
    explicit SharedStringsParser(SharedStrings& out) : out_(out) {}
    bool token(QXmlStreamReader& x) {
        switch (x.tokenType()) {
            case QXmlStreamReader::StartElement:
                // Each si starts a new string, so the buffer and the too-long flag are reset for
                // it.
                if (x.name() == u"si") {
                    inItem_ = true;
                    current_.clear();
                    tooLong_ = false;
                    ++items_;
                } else if (x.name() == u"r") {
                    // Runs are counted as items, so rich text made of many runs earns a larger
                    // allowance.
                    ++items_;
                } else if (x.name() == u"rPh") {
                    inPhonetic_ = true;
                } else if (x.name() == u"t" && inItem_ && !inPhonetic_) {
                    inText_ = true;
                }
                return true;
            case QXmlStreamReader::EndElement:
                if (x.name() == u"si") {
                    inItem_ = false;
                    // append refuses once a string-count or character limit is reached, and fail()
                    // words the refusal by which of the two was hit.
                    if (!out_.append(current_, tooLong_)) return fail();
                } else if (x.name() == u"rPh") {
                    inPhonetic_ = false;
                } else if (x.name() == u"t") {
                    inText_ = false;
                }
                return true;
            case QXmlStreamReader::Characters:
                if (!inText_) return true;
                // All text is counted, including text dropped as too long, because this count
                // feeds the part's allowance.
                characters_ += x.text().size();
                // Past the longest cell the text is only counted: a cell that uses it fails.
                if (current_.size() + x.text().size() > SheetParser::kMaxCellLength)
                    tooLong_ = true;
                else
                    current_ += x.text();
                return true;
            default:
                return true;
        }
    }
    qint64 items() const { return items_; }
    qint64 characters() const { return characters_; }
    QString held() const { return Count(out_.size(), "string"); }
    const QString& error() const { return error_; }

private:
    bool fail() {
        // If the count of strings is at its limit, that is the reason given; otherwise the reason
        // is the character total.
        error_ = out_.size() >= XlsxLimits::kMaxSharedStrings
                     ? QString("the workbook holds more than %1 shared strings")
                           .arg(XlsxLimits::kMaxSharedStrings)
                     : QString("the workbook's shared strings hold more than %1 characters")
                           .arg(XlsxLimits::kMaxSharedCharacters);
        return false;
    }

    SharedStrings& out_;
    QString current_;
    bool inItem_ = false, inPhonetic_ = false, inText_ = false, tooLong_ = false;
    qint64 items_ = 0, characters_ = 0;
    QString error_;
};

// A small part of the package (the workbook, its relationships): each element to found().
class ElementsParser {
public:
    explicit ElementsParser(const std::function<void(QXmlStreamReader&)>& found) : found_(found) {}
    bool token(QXmlStreamReader& x) {
        if (x.tokenType() == QXmlStreamReader::StartElement) {
            ++items_;
            found_(x);
        }
        return true;
    }
    qint64 items() const { return items_; }
    // With no characters counted, these parts are allowed only the floor plus a share per element.
    qint64 characters() const { return 0; }
    QString held() const { return Count(items_, "element"); }
    QString error() const { return {}; }

private:
    std::function<void(QXmlStreamReader&)> found_;
    qint64 items_ = 0;
};

// The first sheet's part name, from the workbook and its relationships; false with error when
// one of them is out of all proportion.
bool FirstSheetPart(Package& p, QString& part, QString& error) {
    // This default stands when the workbook names no sheet id or its relationships do not resolve
    // it.
    part = "xl/worksheets/sheet1.xml";
    QString id, target;
    bool found = false;
    ElementsParser workbook([&](QXmlStreamReader& x) {
        // Only the first sheet is used. Its id is matched by local name, so r:id is found whatever
        // prefix it carries.
        if (x.name() != u"sheet" || !id.isEmpty()) return;
        for (const QXmlStreamAttribute& a : x.attributes())
            if (a.name() == u"id") id = a.value().toString();
    });
    // Only a refusal is fatal here. A missing, damaged or malformed workbook falls back to the
    // default part.
    if (WalkPart(p, "xl/workbook.xml", "xl/workbook.xml", workbook, error) == Walk::Refused)
        return false;
    if (id.isEmpty()) return true;
    ElementsParser rels([&](QXmlStreamReader& x) {
        // The first Relationship whose Id matches wins.
        if (found || x.name() != u"Relationship" || x.attributes().value("Id") != id) return;
        target = x.attributes().value("Target").toString();
        found = true;
    });
    const QString relsPart = "xl/_rels/workbook.xml.rels";
    if (WalkPart(p, relsPart, relsPart, rels, error) == Walk::Refused) return false;
    // An absolute target "/xl/worksheets/sheet2.xml" gives "xl/worksheets/sheet2.xml". A relative
    // target "worksheets/sheet2.xml" is taken from xl/ and gives the same part.
    if (found) part = target.startsWith('/') ? target.mid(1) : "xl/" + target;
    return true;
}

// "100" for 100 and 1E2; other numbers as written.
QString NumberText(const QString& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    // For example, "1.5E3" becomes "1500" and "007" becomes "7", while "2.5" and text that is not
    // a number are returned unchanged.
    if (ok && d == double(qint64(d)) && std::abs(d) < 1e15) return QString::number(qint64(d));
    return v;
}

}  // namespace

QString SharedStrings::at(qsizetype i) const {
    const Item& item = items_[std::size_t(i)];
    // Items point into shared blocks by block, start and length. A too-long item records length
    // -1, which max() turns into an empty string.
    return blocks_[item.block].mid(item.start, std::max(item.length, 0));
}

bool SharedStrings::append(const QString& text, bool tooLong) {
    // A too-long string stores no text and adds nothing to the character total.
    const qsizetype length = tooLong ? 0 : text.size();
    if (size() >= XlsxLimits::kMaxSharedStrings ||
        characters_ + length > XlsxLimits::kMaxSharedCharacters)
        return false;
    // A new block begins when the current one would pass kBlock. A string longer than kBlock gets
    // a block reserved to its own size.
    if (blocks_.empty() || blocks_.back().size() + length > kBlock) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlock, length));
    }
    // start is the block's size before appending, which is the offset where this string begins.
    items_.push_back({quint32(blocks_.size() - 1), quint32(blocks_.back().size()),
                      tooLong ? -1 : qint32(length)});
    if (!tooLong) blocks_.back() += text;
    characters_ += length;
    return true;
}

// Reads the leading capital letters as a base-26 number, so "A1" gives 0, "Z1" gives 25 and "AA1"
// gives 26. It returns -1 for a reference with no capitals or with more than three, and it stops
// at the first non-capital, such as the row digits.
int XlsxColumnOf(const QString& reference) {
    int column = 0, letters = 0;
    for (QChar c : reference) {
        if (c < u'A' || c > u'Z') break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        if (++letters > 3) return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

QString SheetParser::held() const {
    return Count(rows_, "row");
}

bool SheetParser::fail(const QString& why) {
    error_ = why;
    return false;
}

bool SheetParser::token(QXmlStreamReader& x) {
    switch (x.tokenType()) {
        case QXmlStreamReader::StartElement:
            return startElement(x);
        case QXmlStreamReader::EndElement:
            return endElement(x);
        case QXmlStreamReader::Characters:
            // Text is collected only inside a value or an inline string's t, and the length cap is
            // checked before the text is appended.
            if (state_ == State::InValue || state_ == State::InInlineText) {
                if (text_.size() + x.text().size() > kMaxCellLength)
                    return fail(QString("row %1: a cell is too long").arg(row_.line));
                text_ += x.text();
                characters_ += x.text().size();
            }
            return true;
        default:
            return true;
    }
}

bool SheetParser::startElement(QXmlStreamReader& x) {
    const auto name = x.name();
    switch (state_) {
        case State::Outside:
            if (name == u"sheetData") state_ = State::InSheetData;
            return true;
        case State::InSheetData:
            if (name != u"row") return true;
            ++rows_;
            row_ = {};
            // A row without r takes the number after the previous row. An r that does not parse as
            // a number reads as 0, which the next check rejects.
            if (const auto r = x.attributes().value("r"); !r.isEmpty()) nextRow_ = r.toInt();
            if (nextRow_ < 1) return fail("a row without a valid number");
            row_.line = nextRow_++;
            column_ = 0;
            state_ = State::InRow;
            return true;
        case State::InRow: {
            if (name != u"c") return true;
            ++cells_;
            const auto r = x.attributes().value("r").toString();
            // A cell without r takes the column after the previous cell, starting from 0 at the
            // beginning of each row.
            if (!r.isEmpty()) column_ = XlsxColumnOf(r);
            if (column_ < 0 || column_ >= kMaxColumns)
                return fail(
                    QString("row %1: a cell beyond column %2").arg(row_.line).arg(kMaxColumns));
            type_ = x.attributes().value("t").toString();
            text_.clear();
            state_ = State::InCell;
            return true;
        }
        case State::InCell:
            if (name == u"v") state_ = State::InValue;
            // A t counts only in an inlineStr cell, so text in other cell types is not collected.
            if (name == u"t" && type_ == u"inlineStr") state_ = State::InInlineText;
            return true;
        case State::InValue:
        case State::InInlineText:
            return true;
    }
    return true;
}

bool SheetParser::endElement(QXmlStreamReader& x) {
    const auto name = x.name();
    switch (state_) {
        case State::InValue:
        case State::InInlineText:
            // Both closing tags return to InCell and text_ is not cleared, so several t runs of
            // one inline string are joined.
            if (name == u"v" || name == u"t") state_ = State::InCell;
            return true;
        case State::InCell: {
            if (name != u"c") return true;
            QString value;
            // An "s" cell holds an index into the shared strings. "inlineStr" and "str" cells hold
            // their own text, "b" becomes "1" or "0", and every other type goes through
            // NumberText.
            if (type_ == u"s") {
                bool ok = false;
                const int i = text_.trimmed().toInt(&ok);
                if (!ok || i < 0 || i >= shared_.size())
                    return fail(
                        QString("row %1: a shared text that does not exist").arg(row_.line));
                if (shared_.tooLong(i))
                    return fail(QString("row %1: a cell is too long").arg(row_.line));
                value = shared_.at(i);
            } else if (type_ == u"inlineStr" || type_ == u"str") {
                value = text_;
            } else if (type_ == u"b") {
                value = text_.trimmed() == u"1" ? "1" : "0";
            } else {
                value = NumberText(text_.trimmed());
            }
            if (value.size() > kMaxCellLength)
                return fail(QString("row %1: a cell is too long").arg(row_.line));
            while (row_.fields.size() < column_) row_.fields << QString();
            if (row_.fields.size() == column_)
                row_.fields << value;
            else
                row_.fields[column_] = value;
            ++column_;
            state_ = State::InRow;
            return true;
        }
        case State::InRow:
            // A row whose fields are all blank is not handed on, but its number was still used, so
            // every record's line matches its sheet row.
            if (name == u"row") {
                bool blank = true;
                for (const QString& f : row_.fields)
                    if (!f.trimmed().isEmpty()) blank = false;
                if (!blank) sink_(std::move(row_));
                row_ = {};
                state_ = State::InSheetData;
            }
            return true;
        case State::InSheetData:
            if (name == u"sheetData") state_ = State::Outside;
            return true;
        case State::Outside:
            return true;
    }
    return true;
}

bool ReadXlsxFirstSheet(const QString& path, const std::function<void(CsvRecord&&)>& sink,
                        QString& error) {
    Package p(path);
    if (!p.isOpen()) {
        error = "Cannot open file (not an .xlsx workbook): " + path;
        return false;
    }
    SharedStrings strings;
    QString why;
    {
        SharedStringsParser parser(strings);
        const Walk w =
            WalkPart(p, "xl/sharedStrings.xml", "the table of shared strings", parser, why);
        if (w == Walk::Refused) {
            error = why;
            return false;
        }
        // A damaged part gives no strings, a malformed one those before the fault: the cells
        // that need the others say so.
        if (w == Walk::Damaged) strings = SharedStrings();
    }
    QString part;
    // Even when the workbook parts are absent or unreadable, the default sheet part is tried.
    if (!FirstSheetPart(p, part, error)) return false;
    SheetParser parser(strings, sink);
    switch (WalkPart(p, part, "the sheet", parser, why)) {
        case Walk::Done:
            return true;
        case Walk::Missing:
        case Walk::Damaged:
            error = "The workbook has no readable sheet: " + path;
            return false;
        case Walk::Malformed:
            error = "the sheet is not well-formed: " + why;
            return false;
        case Walk::Refused:
            error = why;
            return false;
    }
    return false;
}

}  // namespace horalog
