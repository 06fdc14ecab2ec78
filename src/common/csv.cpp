/*
 * Writes CSV fields and lines, and reads CSV through CsvReader, a state machine fed one character
 * at a time, either from a whole QString or from a QIODevice in 64 KiB chunks. Both readers pick
 * the separator from the first line, drop a leading byte-order mark and skip blank records. They
 * stop at the first fault and report it as "line N: why". The device reader scans the first line,
 * seeks back to where it started, then decodes UTF-8 across chunk boundaries by holding back any
 * character a chunk cuts short. Once a CsvReader has failed it refuses all input until reset().
 */
#include "common/csv.h"

#include <QIODevice>
#include <QStringDecoder>

namespace horalog {

namespace {

// Each read takes at most this many bytes, so memory per step stays bounded however large the file
// is.
constexpr qint64 kChunkBytes = 64 * 1024;

// Where the bytes stop being whole UTF-8 characters: the start of the character the end cuts
// short (the next chunk completes it), else their size.
qsizetype WholeUtf8(const QByteArray& bytes) {
    const qsizetype n = bytes.size();
    // Looks back at most three bytes for a lead byte. For bytes ending E2 82 (a three-byte lead
    // and one continuation), back=2 finds E2, and 3 > 2 returns n-2 so E2 82 waits for the next
    // chunk. An ASCII last byte returns n at once.
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto c = uchar(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// CsvSeparatorOf over the device's first line, read in chunks (the device is left somewhere
// past it). The marks counted are ASCII, so bytes serve as well as characters.
QChar SeparatorOfFirstLine(QIODevice& in) {
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (QByteArray chunk = in.read(kChunkBytes); !chunk.isEmpty(); chunk = in.read(kChunkBytes))
        for (const char c : chunk) {
            if (c == '\n') return semicolons > commas ? u';' : u',';
            // A doubled quote toggles twice, so it leaves the quoted state as it was.
            if (c == '"') quoted = !quoted;
            if (quoted) continue;
            if (c == ',') ++commas;
            if (c == ';') ++semicolons;
        }
    return semicolons > commas ? u';' : u',';
}

// An empty line ends as a record of one empty field. A line holding only a separator has two
// fields and is kept.
bool IsBlank(const CsvRecord& r) {
    return r.fields.size() == 1 && r.fields.front().isEmpty();
}

}  // namespace

QString CsvField(const QString& field, QChar separator) {
    // Any quote forces quoting, and quotes inside are doubled: a"b becomes "a""b". A CR alone is
    // enough, so a reader never sees a bare line end.
    const bool quote = field.contains(separator) || field.contains(u'"') || field.contains(u'\n') ||
                       field.contains(u'\r');
    if (!quote) return field;
    QString out = field;
    out.replace("\"", "\"\"");
    return "\"" + out + "\"";
}

// Always uses comma, because CsvField is called with its default separator.
QString CsvLine(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields) quoted << CsvField(f);
    return quoted.join(u',');
}

void CsvReader::reset() {
    state_ = State::FieldStart;
    field_.clear();
    record_ = {};
    // Starts line counting from 1 again and clears the fault. separator_ keeps the value given at
    // construction.
    line_ = 1;
    pendingCr_ = false;
    failed_ = false;
    error_.clear();
}

bool CsvReader::fail(const QString& why) {
    failed_ = true;
    error_ = why;
    return false;
}

bool CsvReader::endField() {
    // Checked before adding, so a record holds at most kMaxFields fields and the 257th fails.
    if (record_.fields.size() >= kMaxFields)
        return fail(QString("more than %1 fields").arg(kMaxFields));
    // Sets the line when the record's first field was started without passing through FieldStart's
    // own line setting.
    if (record_.fields.isEmpty() && record_.line == 0) record_.line = line_;
    record_.fields << field_;
    field_.clear();
    state_ = State::FieldStart;
    return true;
}

void CsvReader::endRecord(const std::function<void(CsvRecord&&)>& sink) {
    sink(std::move(record_));
    record_ = {};
}

bool CsvReader::Feed(QChar c, const std::function<void(CsvRecord&&)>& sink) {
    if (failed_) return false;
    // A CR ends the record at once. The LF right after it is swallowed here so CR LF gives no
    // extra blank record; any other character goes on to normal handling.
    if (pendingCr_) {
        pendingCr_ = false;
        if (c == u'\n') return true;  // the LF of a CR LF
    }
    const bool lineEnd = c == u'\n' || c == u'\r';
    switch (state_) {
        case State::FieldStart:
            // Taken at the first character of the record, so a quoted field spanning lines reports
            // the line it starts on.
            if (record_.line == 0) record_.line = line_;
            if (c == u'"') {
                state_ = State::Quoted;
                return true;
            }
            [[fallthrough]];
        case State::Plain:
            // A separator right at FieldStart gives an empty field, e.g. "a,,b" has three fields.
            if (c == separator_) return endField();
            if (lineEnd) {
                if (!endField()) return false;
                endRecord(sink);
                ++line_;
                pendingCr_ = c == u'\r';
                return true;
            }
            // Quotes are only allowed at the start of a field; a quote in the middle of plain text
            // is refused rather than guessed at.
            if (c == u'"') return fail("a quote inside an unquoted field");
            if (field_.size() >= kMaxFieldLength) return fail("a field is too long");
            field_ += c;
            state_ = State::Plain;
            return true;
        case State::Quoted:
            if (c == u'"') {
                state_ = State::QuoteInQuoted;
                return true;
            }
            if (field_.size() >= kMaxFieldLength) return fail("a field is too long");
            // Newlines inside quotes still advance line_, so later errors name the file's line. A
            // lone CR inside quotes is not counted.
            if (c == u'\n') ++line_;
            field_ += c;
            return true;
        case State::QuoteInQuoted:
            if (c == u'"') {  // a doubled quote stands for one
                field_ += c;
                state_ = State::Quoted;
                return true;
            }
            // After a closing quote only a separator or a line end may follow. Those are fed again
            // in the Plain state so they end the field as usual; "a"b fails.
            state_ = State::Plain;
            if (c == separator_ || lineEnd) return Feed(c, sink);
            return fail("text after a closing quote");
    }
    return false;
}

bool CsvReader::Finish(const std::function<void(CsvRecord&&)>& sink) {
    if (failed_) return false;
    // A quoted field left open at the end is a fault, not a truncated record.
    if (state_ == State::Quoted) return fail("the file ends inside a quoted field");
    // A record is emitted only if something was started. After a final line end the state is
    // FieldStart with no fields, so nothing extra is emitted. A file ending "a," still has fields
    // pending and gets its empty last field here.
    if (state_ != State::FieldStart || !record_.fields.isEmpty()) {
        if (!endField()) return false;
        endRecord(sink);
    }
    return true;
}

// Ties go to comma: "a;b,c" has one of each and gives ','.
QChar CsvSeparatorOf(const QString& headerLine) {
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (QChar c : headerLine) {
        if (c == u'"') quoted = !quoted;
        if (quoted) continue;
        if (c == u',') ++commas;
        if (c == u';') ++semicolons;
        if (c == u'\n') break;
    }
    return semicolons > commas ? u';' : u',';
}

bool ReadCsv(const QString& text, std::vector<CsvRecord>& records, QString& error) {
    // indexOf gives -1 when there is no newline, and left(-1) returns the whole string, so a
    // one-line text is scanned whole.
    CsvReader reader(CsvSeparatorOf(text.left(text.indexOf(u'\n'))));
    auto sink = [&](CsvRecord&& r) {
        if (!IsBlank(r)) records.push_back(std::move(r));
    };
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);  // a byte-order mark some editors add
    for (QChar c : body) {
        if (!reader.Feed(c, sink)) {
            error = QString("line %1: %2").arg(reader.line()).arg(reader.error());
            return false;
        }
    }
    if (!reader.Finish(sink)) {
        error = QString("line %1: %2").arg(reader.line()).arg(reader.error());
        return false;
    }
    return true;
}

bool ReadCsv(QIODevice& in, const std::function<void(CsvRecord&&)>& sink, QString& error,
             bool& notUtf8) {
    notUtf8 = false;
    // The separator scan reads past this point, so the start is kept to seek back to. A device
    // that cannot seek fails below before any record is read.
    const qint64 start = in.pos();
    CsvReader reader(SeparatorOfFirstLine(in));
    if (!in.seek(start)) {
        error = "line 1: the file cannot be read again";
        return false;
    }
    auto keep = [&](CsvRecord&& r) {
        if (!IsBlank(r)) sink(std::move(r));
    };
    // As QString::fromUtf8 reads a whole file: a byte-order mark only at the very start.
    QStringDecoder first(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stateless decoding treats every chunk as a new start. With ConvertInitialBom, a mark at the
    // start of a later chunk is kept as U+FEFF, as it would be in the middle of a whole text.
    QStringDecoder rest(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QByteArray cut;  // a character the last chunk cut short
    bool atStart = true, bom = false, failed = false;
    for (;;) {
        const QByteArray chunk = in.read(kChunkBytes);
        const bool end = chunk.isEmpty();
        QByteArray bytes = cut.isEmpty() ? chunk : cut + chunk;
        // At the end, whatever is still held back is decoded as it is, so a truncated last
        // character shows up as not UTF-8.
        const qsizetype whole = end ? bytes.size() : WholeUtf8(bytes);
        cut = bytes.mid(whole);
        bytes.truncate(whole);
        if (atStart) bom = bytes.startsWith("\xEF\xBB\xBF");
        QString text = (atStart ? first : rest).decode(bytes);
        // Re-encoding differs from the bytes when some byte was not UTF-8 (it decodes to U+FFFD).
        // bom keeps its first-chunk value, so a file that opened with a mark skips this check for
        // every chunk.
        if (!bom && text.toUtf8() != bytes) notUtf8 = true;
        // A second mark, as the whole-text reader takes it away.
        if (atStart && text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        // Stays true while chunks decode to nothing, e.g. a first read of only one or two bytes of
        // a character.
        atStart = atStart && bytes.isEmpty();
        // After a fault the rest is still read: bytes that are not UTF-8 say more.
        for (qsizetype i = 0; i < text.size() && !failed; ++i) failed = !reader.Feed(text[i], keep);
        if (end) break;
    }
    if (!failed) failed = !reader.Finish(keep);
    if (failed) error = QString("line %1: %2").arg(reader.line()).arg(reader.error());
    // A file that parses but is not UTF-8 returns false without setting error; notUtf8 tells the
    // caller why.
    return !failed && !notUtf8;
}

}  // namespace horalog
