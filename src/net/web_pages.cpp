/*
 * Turns web requests into pages and JSON. ParsePageRequest maps a path and positional query
 * parameters to a PageRequest, and resolveSelection turns that into a day, a card, or all rows.
 * PageStream opens a read transaction on the log database, counts the selected rows, then serves
 * the head, pieces of up to kRowsPerPiece rendered rows, and the tail, each through next(); an
 * empty result means the stream is finished. dropDatabase() ends the transaction as soon as the
 * rows are done, fail or are aborted. BuildPage and BuildJson drain a stream into one buffer,
 * while the on-site page, its JSON and the not-found body are rendered whole, the on-site page
 * carrying a script that redraws its tables from an event stream.
 */
#include "net/web_pages.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <functional>
#include <utility>

#include "common/format.h"
#include "people/holder_store.h"
#include "storage/decision.h"
#include "storage/log_table.h"

namespace horalog {

namespace {

constexpr const char* kStampFormat = "mmm d, yyyy (ddd) - AM/PM hh:mm:ss";
constexpr const char* kFooter =
    "<small>Horalog web reporter by <a href=\"http://www.quorvane.com/\">Quorvane "
    "Limited</a></small>";
// The live log's colour for a refused read; the Door cell says so in words too.
constexpr const char* kRefusedRow = "\r\n<tr align=center bgcolor=#FCE4E4>";

// Used in titles and navigation; any page not listed, such as Home or Photo, is named "Not Found".
QString pageName(WebPage page) {
    switch (page) {
        case WebPage::Today:
            return "Today";
        case WebPage::Monitor:
            return "Monitor";
        case WebPage::Logs:
            return "Logs";
        case WebPage::Person:
            return "Person";
        case WebPage::OnSite:
            return "On Site";
        default:
            return "Not Found";
    }
}

// The pages every page links to; the page itself is named, not linked.
QString navigationLine(WebPage current) {
    // Person is reached only by its own URL, so it never appears in the bar.
    static const struct {
        WebPage page;
        const char* path;
    } kLinks[] = {{WebPage::Today, "/today"},
                  {WebPage::Monitor, "/monitor"},
                  {WebPage::Logs, "/logs"},
                  {WebPage::OnSite, "/onsite"}};
    QStringList links;
    for (const auto& l : kLinks)
        links << (l.page == current
                      ? "<b>" + pageName(l.page) + "</b>"
                      : QString("<a href=\"%1\">%2</a>").arg(l.path, pageName(l.page)));
    // On the Logs page this yields the Today, Monitor and On Site links with "<b>Logs</b>" in
    // third place, joined by " | ".
    return "<nav>" + links.join(" | ") + "</nav>";
}

// From the doctype to the links: every HTML page starts so. refresh < 0: no refresh.
QStringList pageHead(const QString& title, WebPage page, int refresh) {
    QStringList lines;
    lines << "<!DOCTYPE html>"
          << "<head>";
    // A refresh of 0 still emits the meta tag; only a negative value leaves it out.
    if (refresh >= 0) lines << "<meta http-equiv=refresh content=" + QString::number(refresh) + ">";
    lines << "<title>" << HtmlEscape(title) + " - " + pageName(page);
    if (refresh >= 0) lines << " - auto refresh in " + QString::number(refresh) + "s";
    lines << "</title>"
          << "</head>"
          << "<body bgcolor=#f5f5f5>"
          << "<center>" << navigationLine(page);
    return lines;
}

// Which rows a page lists.
struct Selection {
    // All is kept whenever no day or valid card is chosen.
    enum Kind { All, Day, Card } kind = All;
    DateRange day;
    int card = 0;
};

Selection resolveSelection(const PageRequest& r, const PageSources& s) {
    Selection sel;
    switch (r.page) {
        case WebPage::Today:
        case WebPage::Monitor:
            sel.kind = Selection::Day;
            // The range's lo and hi are used below as a half-open bound: SYSTIME >= lo AND SYSTIME
            // < hi.
            sel.day = DateRangeClause(s.now, s.now);
            break;
        case WebPage::Person:
            if (!r.person.isEmpty()) {
                int card = 0;
                // A whole number is taken as the card itself; any other text is resolved as a
                // holder's name. A result below 1 leaves the selection at All.
                if (!IsWholeNumber(r.person, &card)) card = CardOfName(*s.src, r.person);
                if (card >= 1) {
                    sel.kind = Selection::Card;
                    sel.card = card;
                }
            }
            break;
        default:
            break;
    }
    return sel;
}

// Uses the same WHERE clauses as selectRows, so the count in the header matches the rows that can
// be listed.
qint64 countRows(Connection& att, const Selection& sel) {
    switch (sel.kind) {
        case Selection::Day: {
            auto q =
                att.prepare("SELECT count(*) FROM recorder WHERE SYSTIME >= ? AND SYSTIME < ?");
            q.bindAll(sel.day.lo, sel.day.hi);
            q.next();
            return q.value(0).toLongLong();
        }
        case Selection::Card: {
            auto q = att.prepare("SELECT count(*) FROM recorder WHERE CARDNO = ?");
            q.bindAll(sel.card);
            q.next();
            return q.value(0).toLongLong();
        }
        case Selection::All:
            break;
    }
    return LogTable(att).count();
}

// Newest first; at most `fetch` rows.
Statement selectRows(Connection& att, const Selection& sel, int fetch) {
    // LogTable::kColumns fixes the column order that LogTable::fromRow reads back from each row.
    const QString columns = QString("SELECT %1 FROM recorder ").arg(LogTable::kColumns);
    switch (sel.kind) {
        case Selection::Day: {
            auto q = att.prepare(columns +
                                 "WHERE SYSTIME >= ? AND SYSTIME < ? "
                                 "ORDER BY SYSTIME DESC, CARDNO DESC, ID DESC LIMIT ?");
            q.bindAll(sel.day.lo, sel.day.hi, fetch);
            return q;
        }
        case Selection::Card: {
            auto q =
                att.prepare(columns + "WHERE CARDNO = ? ORDER BY SYSTIME DESC, ID DESC LIMIT ?");
            q.bindAll(sel.card, fetch);
            return q;
        }
        case Selection::All:
            break;
    }
    auto q = att.prepare(columns + "ORDER BY SYSTIME DESC, CARDNO DESC, ID DESC LIMIT ?");
    q.bindAll(fetch);
    return q;
}

// Rows are emitted newest first and the limit is checked after each one, so at least one
// row is listed whenever a row was selected.
int rowsToFetch(int limit) {
    // A limit of 0 or -5 fetches 1 row; a limit of 50 fetches 50.
    return limit < 1 ? 1 : limit;
}

void requireOpen(const PageSources& s) {
    // Thrown as a DbError so the start functions report it as a page error.
    if (!s.att || !s.src) throw DbError("the databases are closed");
}

}  // namespace

// Gives an ISO 8601 local time with its UTC offset. An offset of 19800 seconds is 330 minutes and
// prints as +05:30; -300 minutes prints as -05:00.
QString IsoTimeWithOffset(DateTime t) {
    int y, mo, d, h, mi, sec, ms;
    DecodeDate(t, y, mo, d);
    DecodeTime(t, h, mi, sec, ms);
    QDateTime local(QDate(y, mo, d), QTime(h, mi, sec), Qt::LocalTime);
    // A time skipped by a clock change has no offset of its own: take the day's.
    if (!local.isValid()) local = QDateTime(QDate(y, mo, d), QTime(12, 0), Qt::LocalTime);
    const int minutes = local.offsetFromUtc() / 60;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", y, mo, d, h, mi, sec,
                             minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                             std::abs(minutes) % 60);
}

// One lookup per card and page, for a piece of rows at a time.
class PageHolders {
public:
    explicit PageHolders(Connection& src) : src_(src) {}
    // Gathers the distinct cards of a piece that are not yet cached and looks them all up in one
    // HoldersOfCards call.
    void fetch(const std::vector<LogRecord>& rows) {
        QList<int> missing;
        for (const LogRecord& r : rows)
            if (!cache_.contains(r.cardno) && !missing.contains(r.cardno)) missing << r.cardno;
        cache_.insert(HoldersOfCards(src_, missing));
    }
    const CardHolderName& of(int card) {
        auto it = cache_.find(card);
        // A card the batch did not return gets a single lookup, and the result is cached whether
        // it was found or not.
        if (it == cache_.end()) it = cache_.insert(card, HolderOfCard(src_, card));
        return *it;
    }

private:
    Connection& src_;
    // The cache lives as long as the page, so each card is looked up at most once across all its
    // pieces.
    QHash<int, CardHolderName> cache_;
};

// Parameters are positional and unnamed: "/monitor?30&100" gives ["30", "100"].
QStringList QueryParameters(const std::string& target) {
    QStringList params;
    auto q = target.find('?');
    // A target with no '?', or with nothing after it, has no parameters.
    if (q == std::string::npos || q + 1 >= target.size()) return params;
    QByteArray query = QByteArray::fromStdString(target.substr(q + 1));
    // A fragment never reaches a server, but cut it off should a client send one.
    int hash = query.indexOf('#');
    if (hash >= 0) query.truncate(hash);
    for (QByteArray piece : query.split('&')) {
        // '+' becomes a space before percent-decoding, so an encoded "%2B" still decodes to a
        // literal plus.
        piece.replace('+', ' ');
        params << QString::fromUtf8(QByteArray::fromPercentEncoding(piece));
    }
    return params;
}

// Accepts an optional sign followed only by digits: "+", " 7" and "7a" are rejected, and toInt
// rejects a value that overflows int, such as "99999999999".
bool IsWholeNumber(const QString& text, int* value) {
    if (text.isEmpty()) return false;
    int start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size()) return false;
    for (int i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    bool ok = false;
    int v = text.toInt(&ok, 10);
    // value is written only on success, so a caller's default survives bad input.
    if (ok && value) *value = v;
    return ok;
}

PageRequest ParsePageRequest(const QString& path, const QStringList& params) {
    PageRequest r;
    QString p = path;
    if (p.startsWith("/api/")) {
        r.json = true;
        // mid(4) keeps the slash: "/api/today" becomes "/today" with json set.
        p = p.mid(4);
    }
    // Monitor, Photo and Home exist only as HTML, and the events feed only as JSON; any other path
    // leaves r.page as PageRequest initialises it.
    if (p == "/today")
        r.page = WebPage::Today;
    else if (p == "/logs")
        r.page = WebPage::Logs;
    else if (p == "/person")
        r.page = WebPage::Person;
    else if (p == "/onsite")
        r.page = WebPage::OnSite;
    else if (r.json && p == "/onsite/events")
        r.page = WebPage::OnSiteEvents;
    else if (!r.json && p == "/monitor")
        r.page = WebPage::Monitor;
    else if (!r.json && p == "/photo")
        r.page = WebPage::Photo;
    else if (!r.json && p == "/")
        r.page = WebPage::Home;

    // A parameter that is not a whole number leaves the target at its default. Indices are used
    // only after n has been checked.
    auto number = [&](int i, int& target) {
        int v;
        if (IsWholeNumber(params[i], &v)) target = v;
    };
    const auto n = params.size();
    switch (r.page) {
        case WebPage::Today:
        case WebPage::Logs:
            // Today and Logs take a limit only when it is the sole parameter: "/logs?50" sets 50,
            // while "/logs?50&x" keeps the default.
            if (n == 1) number(0, r.limit);
            break;
        case WebPage::Monitor:
            // "/monitor?30" sets refresh 30; "/monitor?30&100" also sets limit 100.
            if (n == 1 || n == 2) number(0, r.refresh);
            if (n == 2) number(1, r.limit);
            break;
        case WebPage::Person:
            // Kept as raw text; resolveSelection decides whether it is a card or a name.
            if (n >= 1) r.person = params[0];
            if (n == 2) number(1, r.limit);
            break;
        case WebPage::Photo:
            if (n >= 1) number(0, r.card);
            break;
        case WebPage::OnSiteEvents:
            if (n >= 1) {
                bool ok = false;
                const qint64 id = params[0].toLongLong(&ok);
                // A negative or non-numeric id is ignored, leaving shown at its default.
                if (ok && id >= 0) r.shown = id;
            }
            break;
        default:
            break;
    }
    return r;
}

QString HtmlEscape(const QString& text) {
    // toHtmlEscaped covers &, <, > and double quotes; the single quote is added so text is also
    // safe inside single-quoted attributes.
    return text.toHtmlEscaped().replace('\'', "&#39;");
}

namespace {
// Bounds how many rows one next() call reads and renders.
constexpr int kRowsPerPiece = 256;
}

PageStream::PageStream(const PageRequest& r, const PageSources& s)
    : request_(r), readers_(s.readers) {
    if (r.json)
        startJson(s);
    else
        startHtml(s);
}

// Commits the snapshot if the stream is dropped while rows are still pending.
PageStream::~PageStream() {
    dropDatabase();
}

void PageStream::startHtml(const PageSources& s) {
    const bool monitor = request_.page == WebPage::Monitor;
    QStringList lines = pageHead(s.title, request_.page, monitor ? request_.refresh : -1);
    lines << "<strong><u>Time Logs Report V1.0</u></strong><br>"
          << FormatDateTime(kStampFormat, s.now) + "<br>";
    // Tail is the starting assumption; only a start that has rows to list moves on to Rows.
    phase_ = Phase::Tail;
    try {
        requireOpen(s);
        const Selection sel = resolveSelection(request_, s);
        att_ = s.att;
        att_->execute("BEGIN");  // count and rows from one snapshot of the log
        // snapshot_ tells dropDatabase that a COMMIT is owed.
        snapshot_ = true;
        const qint64 count = countRows(*s.att, sel);
        // A limit of 50 against 120 rows prints "[50 / 120 record(s)]"; a limit of 200 prints
        // "[120 record(s)]".
        if (request_.limit < count)
            lines << QString("[%1 / %2 record(s)]<br>").arg(request_.limit).arg(count);
        else
            lines << QString("[%1 record(s)]<br>").arg(count);
        lines << "<br>";
        if (count == 0) {
            lines << "No record.<br>";
        } else {
            lines << "<table border=0 bgcolor=#DCDCDC bordercolor=#DCDCDC>"
                  << "<tr bgcolor=#ADD8E6 align=center>"
                  << "<th width=250>Time</th>"
                  << "<th width=200>Holder</th>"
                  << "<th width=150>Group</th>"
                  << "<th width=80>Mode</th>"
                  << "<th width=100>Reader</th>"
                  << "<th width=250>Door</th>"
                  << "</tr>";
            holders_ = std::make_unique<PageHolders>(*s.src);
            stations_ = StationReaderNames::Load(*s.src);
            // The statement stays open and is read piece by piece in rowsPiece.
            rows_.emplace(selectRows(*s.att, sel, rowsToFetch(request_.limit)));
            phase_ = Phase::Rows;
        }
    } catch (const std::exception& e) {
        // The page so far still goes out, closed properly.
        error_ = QString::fromUtf8(e.what());
        dropDatabase();
    }
    // In Tail the head goes out together with the tail in a single next().
    head_ = lines.join("\r\n").toUtf8();
    if (phase_ == Phase::Tail) dropDatabase();
}

void PageStream::startJson(const PageSources& s) {
    phase_ = Phase::Tail;
    try {
        requireOpen(s);
        const Selection sel = resolveSelection(request_, s);
        att_ = s.att;
        att_->execute("BEGIN");
        snapshot_ = true;
        const qint64 count = countRows(*s.att, sel);
        // Rows are appended comma-separated and tail() closes the array with "]}". With no rows
        // the result is {"count":0,"rows":[]}.
        head_ = "{\"count\":" + QByteArray::number(count) + ",\"rows\":[";
        if (count > 0) {
            holders_ = std::make_unique<PageHolders>(*s.src);
            stations_ = StationReaderNames::Load(*s.src);
            rows_.emplace(selectRows(*s.att, sel, rowsToFetch(request_.limit)));
            phase_ = Phase::Rows;
        }
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
        // A JSON start failure replaces the whole body with an error object and skips the tail.
        status_ = 500;
        QJsonObject o;
        o["error"] = error_;
        head_ = QJsonDocument(o).toJson(QJsonDocument::Compact);
        phase_ = Phase::Done;
    }
    if (phase_ != Phase::Rows) dropDatabase();
}

// In Rows the head goes first, then the row pieces; in Tail the leftover head and the tail go out
// together. Head and Done return whatever head is left, which is empty after the first call, and
// that empty result ends the stream.
QByteArray PageStream::next() {
    switch (phase_) {
        case Phase::Head:
        case Phase::Done:
            break;
        case Phase::Rows:
            if (!head_.isEmpty()) return std::exchange(head_, {});
            if (QByteArray piece = rowsPiece(); !piece.isEmpty()) return piece;
            // rowsPiece returns empty only after it has left Rows, so this recursion goes at most
            // one level.
            return next();
        case Phase::Tail:
            phase_ = Phase::Done;
            return std::exchange(head_, {}) + tail();
    }
    // After a JSON start failure this returns the error object once, then empty.
    return std::exchange(head_, {});
}

QByteArray PageStream::rowsPiece() {
    QByteArray out;
    // The rows read before a failure still go out, then the page ends with it.
    auto fail = [this](const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
        if (request_.json) broken_ = true;
        phase_ = Phase::Tail;
    };
    std::vector<LogRecord> piece;
    try {
        // The end of the statement moves the stream to Tail.
        while (int(piece.size()) < kRowsPerPiece) {
            if (!rows_->next()) {
                phase_ = Phase::Tail;
                break;
            }
            piece.push_back(LogTable::fromRow(*rows_));
        }
    } catch (const std::exception& e) {
        fail(e);
    }
    // Rows read before a failure are still rendered.
    try {
        holders_->fetch(piece);
        for (const LogRecord& row : piece) {
            const CardHolderName& h = holders_->of(row.cardno);
            if (request_.json) {
                QJsonObject o;
                o["time"] = IsoTimeWithOffset(row.systime);
                o["card"] = row.cardno;
                o["holder"] = h.found ? QJsonValue(h.name) : QJsonValue();
                o["group"] = h.found ? QJsonValue(h.group) : QJsonValue();
                o["mode"] = ModeName(row.mode);
                o["reader"] = stations_.name(row.station, row.reader, readers_);
                o["decision"] = DecisionText(row.decision, row.lock);
                // emitted_ counts rows across every piece, so only the very first row of the
                // stream goes without a leading comma.
                if (emitted_ > 0) out += ',';
                out += QJsonDocument(o).toJson(QJsonDocument::Compact);
            } else {
                // Refused reads take their own colour; the others alternate by emitted_, so row 0
                // is white and row 1 is grey.
                QString line = Refused(row.decision) ? kRefusedRow
                               : emitted_ % 2 == 0   ? "\r\n<tr align=center bgcolor=#FFFFFF>"
                                                     : "\r\n<tr align=center bgcolor=#F5F5F5>";
                for (const QString& cell :
                     {FormatDateTime(kStampFormat, row.systime), HtmlEscape(h.name),
                      HtmlEscape(h.group), ModeName(row.mode),
                      HtmlEscape(stations_.name(row.station, row.reader, readers_)),
                      HtmlEscape(DecisionText(row.decision, row.lock))})
                    line += "<td>" + cell + "</td>";
                out += (line + "</tr>").toUtf8();
            }
            ++emitted_;
        }
    } catch (const std::exception& e) {
        fail(e);
    }
    // The transaction is committed as soon as the rows end, before the tail goes out.
    if (phase_ == Phase::Tail) dropDatabase();
    if (broken_) phase_ = Phase::Done;
    return out;
}

QByteArray PageStream::tail() {
    // A broken JSON stream gets no closing "]}".
    if (request_.json) return broken_ ? QByteArray() : QByteArray("]}");
    return QByteArray("\r\n</table>\r\n") + kFooter + "\r\n</center>\r\n</body>";
}

// Only a stream still listing rows changes phase: HTML closes with its tail, JSON stops broken.
// The database is released in every case.
void PageStream::abort(const QString& why) {
    if (phase_ == Phase::Rows) {
        error_ = why;
        if (request_.json) {
            broken_ = true;
            phase_ = Phase::Done;
        } else {
            phase_ = Phase::Tail;
        }
    }
    dropDatabase();
}

// The statement and holder lookups are released before COMMIT. A failing COMMIT is ignored, and
// the state is cleared either way, so calling this again does nothing.
void PageStream::dropDatabase() {
    rows_.reset();
    holders_.reset();
    if (snapshot_ && att_) {
        try {
            att_->execute("COMMIT");
        } catch (...) {
        }
    }
    snapshot_ = false;
    att_ = nullptr;
}

// The body is returned even on error; the message goes to *error only when one was recorded.
QString BuildPage(const PageRequest& r, const PageSources& s, QString* error) {
    PageStream page(r, s);
    QByteArray all;
    for (QByteArray piece = page.next(); !piece.isEmpty(); piece = page.next()) all += piece;
    if (error && !page.error().isEmpty()) *error = page.error();
    return QString::fromUtf8(all);
}

QByteArray BuildJson(const PageRequest& r, const PageSources& s) {
    PageStream doc(r, s);
    QByteArray all;
    for (QByteArray piece = doc.next(); !piece.isEmpty(); piece = doc.next()) all += piece;
    // A partial or failed JSON document is never returned; the stream's message is thrown as a
    // DbError instead.
    if (doc.status() != 200 || doc.broken()) throw DbError(doc.error());
    return all;
}

namespace {

// What the page shows of a time: the site's wall clock, as the JSON carries it.
QString sinceText(DateTime t) {
    // Has the same shape the script builds from the ISO time: slice(0,10) + ' ' + slice(11,19)
    // drops the T and the offset.
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", t);
}

// data-card lets the script reuse this image on redraw, and a missing photo hides the image
// instead of showing a broken icon.
QString photoCell(int card) {
    return QString(
               "<td><img data-card=%1 src=\"/photo?%1\" height=48 alt=\"\" loading=lazy "
               "onerror=\"this.style.visibility='hidden'\"></td>")
        .arg(card);
}

// Redraws the tables from each list the stream sends; the same cells as the page's own, made
// with textContent so that no name is taken as markup. Photos already shown are kept.
constexpr const char* kOnSiteScript = R"(<script>
(function () {
  var live = document.getElementById('live');
  function countText(n) {
    return n === 0 ? 'No person on site' : n === 1 ? '1 person on site' : n + ' persons on site';
  }
  function row(table, cells, head, colour) {
    var r = table.insertRow(-1);
    r.align = 'center';
    r.bgColor = colour;
    cells.forEach(function (c) {
      var cell = document.createElement(head ? 'th' : 'td');
      if (typeof c === 'string') cell.textContent = c; else cell.appendChild(c);
      r.appendChild(cell);
    });
  }
  function clear(table) {
    while (table.rows.length > 1) table.deleteRow(1);
  }
  function photo(card, kept) {
    if (kept[card]) return kept[card];
    var img = document.createElement('img');
    img.dataset.card = card;
    img.src = '/photo?' + card;
    img.height = 48;
    img.alt = '';
    img.loading = 'lazy';
    img.onerror = function () { this.style.visibility = 'hidden'; };
    return img;
  }
  function draw(d) {
    document.getElementById('count').textContent = '[' + countText(d.count) + ']';
    var groups = document.getElementById('groups');
    clear(groups);
    d.groups.forEach(function (g, i) {
      row(groups, [g.name, String(g.count)], false, i % 2 ? '#F5F5F5' : '#FFFFFF');
    });
    row(groups, ['Total', String(d.count)], true, '#ADD8E6');
    var people = document.getElementById('people');
    var kept = {};
    people.querySelectorAll('img[data-card]').forEach(function (img) {
      kept[img.dataset.card] = img;
    });
    clear(people);
    d.people.forEach(function (p, i) {
      row(people, [photo(String(p.card), kept), p.name, String(p.card), p.group,
                   p.since.slice(0, 10) + ' ' + p.since.slice(11, 19), p.door],
          false, i % 2 ? '#F5F5F5' : '#FFFFFF');
    });
  }
  var events = new EventSource('/api/onsite/events?' + live.dataset.shown);
  events.onopen = function () { live.textContent = 'live'; };
  events.onerror = function () { live.textContent = 'connection lost, trying again'; };
  events.addEventListener('onsite', function (e) {
    draw(JSON.parse(e.data));
    live.textContent = 'live, updated ' + new Date().toLocaleTimeString();
  });
})();
</script>)";

}  // namespace

QString BuildOnSitePage(const OnSiteList& list, const PageSources& s, const QString& error) {
    QStringList lines = pageHead(s.title, WebPage::OnSite, -1);
    lines << "<strong><u>On Site</u></strong><br>" << FormatDateTime(kStampFormat, s.now) + "<br>"
          << QString("<span id=live data-shown=%1>connecting</span><br>")
                 .arg(error.isEmpty() ? list.newestRead : -1);
    // On error the message replaces the count, but the tables are still built from the list as
    // given.
    if (!error.isEmpty())
        lines << "<span id=count>The list cannot be read: " + HtmlEscape(error) + "</span><br>";
    else
        lines << "<span id=count>[" + OnSiteCountText(int(list.people.size())) + "]</span><br>";
    lines << "<br>"
          << "<table id=groups border=0 bgcolor=#DCDCDC bordercolor=#DCDCDC>"
          << "<tr bgcolor=#ADD8E6 align=center><th width=200>Group</th>"
             "<th width=100>On site</th></tr>";
    int i = 0;
    for (const OnSiteGroup& g : list.groups)
        lines << QString("<tr align=center bgcolor=%1><td>%2</td><td>%3</td></tr>")
                     .arg(i++ % 2 ? "#F5F5F5" : "#FFFFFF", HtmlEscape(g.name))
                     .arg(g.count);
    // The total is the number of people, not the sum of the group counts.
    lines << QString("<tr align=center bgcolor=#ADD8E6><th>Total</th><th>%1</th></tr>")
                 .arg(list.people.size())
          << "</table>"
          << "<br>"
          << "<table id=people border=0 bgcolor=#DCDCDC bordercolor=#DCDCDC>"
          << "<tr bgcolor=#ADD8E6 align=center><th width=70>Photo</th><th width=200>Name</th>"
             "<th width=100>Card</th><th width=150>Group</th><th width=180>Since</th>"
             "<th width=200>Door</th></tr>";
    i = 0;
    for (const OnSitePerson& p : list.people) {
        QString line = QString("<tr align=center bgcolor=%1>").arg(i++ % 2 ? "#F5F5F5" : "#FFFFFF");
        line += photoCell(p.card);
        for (const QString& cell : {HtmlEscape(p.name), QString::number(p.card),
                                    HtmlEscape(p.group), sinceText(p.since), HtmlEscape(p.door)})
            line += "<td>" + cell + "</td>";
        lines << line + "</tr>";
    }
    // The script comes after the tables because it looks up their ids as soon as it runs.
    lines << "</table>" << kFooter << "</center>" << kOnSiteScript << "</body>";
    return lines.join("\r\n");
}

// Carries the fields the page script's draw() reads, plus station; since is sent as ISO time with
// offset.
QByteArray OnSiteJson(const OnSiteList& list) {
    QJsonArray groups, people;
    for (const OnSiteGroup& g : list.groups) {
        QJsonObject o;
        o["name"] = g.name;
        o["count"] = g.count;
        groups.append(o);
    }
    for (const OnSitePerson& p : list.people) {
        QJsonObject o;
        o["card"] = p.card;
        o["name"] = p.name;
        o["group"] = p.group;
        o["since"] = IsoTimeWithOffset(p.since);
        o["door"] = p.door;
        o["station"] = p.station;
        people.append(o);
    }
    QJsonObject doc;
    doc["count"] = qint64(list.people.size());
    doc["groups"] = groups;
    doc["people"] = people;
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

QByteArray NotFoundBody(const PageRequest& request, const QString& title) {
    // JSON requests get a fixed error object; HTML requests get a page titled "Not Found" with the
    // usual head and navigation.
    if (request.json) return "{\"error\":\"not found\"}";
    QStringList lines = pageHead(title, WebPage::NotFound, -1);
    lines << "<strong><u>Not Found</u></strong><br>"
          << "There is no page at this address.<br>" << kFooter << "</center>"
          << "</body>";
    return lines.join("\r\n").toUtf8();
}

}  // namespace horalog
