#pragma once
// The pages of the web reporter: which log rows a request selects, and the HTML page or the
// JSON document built from them; the On Site page and document from a list read by the
// caller. Pure of any server: the caller hands in the connections, the reader names, the time
// and the title.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "common/datetime.h"
#include "people/on_site.h"
#include "storage/database.h"
#include "storage/lookups.h"
#include "storage/stations.h"

namespace horalog {

// Home is "/", sent on to /today. OnSiteEvents is /api/onsite/events, the stream the On Site
// page follows; Photo is /photo?CARD.
enum class WebPage { Home, Today, Monitor, Logs, Person, OnSite, OnSiteEvents, Photo, NotFound };

struct PageRequest {
    WebPage page = WebPage::NotFound;
    bool json = false;  // /api/... : the same selection as a JSON document
    int limit = 30;     // row limit
    int refresh = 60;   // seconds, /monitor only
    QString person;     // p1 of /person, empty when not given
    int card = 0;       // /photo: the holder's card; 0 when not a number
    qint64 shown = -1;  // /api/onsite/events: the newest read id the page shows; -1 unknown
};

// The positional parameters of a raw request target ("/path?a&b"): the query split at "&",
// each piece URL-decoded ("+" is a blank), in order. No query, no parameters.
QStringList QueryParameters(const std::string& target);

// Whether the text is, as a whole, a decimal integer that fits 32 bits.
bool IsWholeNumber(const QString& text, int* value = nullptr);

// The page, row limit and refresh interval of a request path (without the query) and its
// positional parameters. A path that names no page is NotFound, json when under /api/.
PageRequest ParsePageRequest(const QString& path, const QStringList& params);

// What a page is built from. att and src may be null (the databases are closed): the page
// then ends after its head as on any database error.
struct PageSources {
    Connection* att = nullptr;
    Connection* src = nullptr;
    ReaderNames readers;
    DateTime now;
    QString title;
};

class PageHolders;

// A page or JSON document produced piece by piece, so that a page of any number of rows needs
// the memory of a few rows only. The constructor does the work of the head (selection, count);
// next() answers the following piece, empty once the document is complete.
class PageStream {
public:
    PageStream(const PageRequest& request, const PageSources& sources);
    ~PageStream();
    PageStream(const PageStream&) = delete;
    PageStream& operator=(const PageStream&) = delete;

    QByteArray next();
    // Ends the document at once (the databases are going away): an HTML page gets its closing
    // lines; a JSON document is left incomplete (see broken()). Drops every database object.
    void abort(const QString& why);

    bool json() const { return request_.json; }
    // 500 for a JSON document whose selection failed: its body is the error document.
    int status() const { return status_; }
    // The database error that ended the document early, if any.
    const QString& error() const { return error_; }
    // A JSON document cut after its head: it must not pass for a whole one.
    bool broken() const { return broken_; }

private:
    enum class Phase { Head, Rows, Tail, Done };
    void startHtml(const PageSources& s);
    void startJson(const PageSources& s);
    QByteArray rowsPiece();
    QByteArray tail();
    void dropDatabase();

    PageRequest request_;
    ReaderNames readers_;
    StationReaderNames stations_;  // read once per page
    Phase phase_ = Phase::Head;
    QByteArray head_;
    int status_ = 200;
    QString error_;
    bool broken_ = false;
    Connection* att_ = nullptr;
    bool snapshot_ = false;
    std::optional<Statement> rows_;
    std::unique_ptr<PageHolders> holders_;
    int emitted_ = 0;
};

// The HTML page, lines joined with CR LF. Never fails: a database error ends the page early
// with its closing lines (and its text goes to *error when given). Inserted texts (title,
// names, groups, readers) are HTML-escaped.
QString BuildPage(const PageRequest& request, const PageSources& sources, QString* error = nullptr);

// {"count":n,"rows":[{"time":"2004-06-26T18:24:06+02:00","card":123,"holder":"ANN",
// "group":"SALES","mode":"IN","reader":"COM1","decision":"admitted (lock released at COM1)"}]};
// times carry the local UTC offset of their moment; holder and group are null for a card
// without a holder. Throws DbError.
QByteArray BuildJson(const PageRequest& request, const PageSources& sources);

// The On Site page of a list read just before (HTML, lines joined with CR LF). error, when not
// empty, replaces the list: the page then says why it has none. The page follows
// /api/onsite/events and redraws itself from each list sent there, without reloading.
QString BuildOnSitePage(const OnSiteList& list, const PageSources& sources,
                        const QString& error = {});

// {"count":n,"groups":[{"name":"SALES","count":2}],"people":[{"card":123,"name":"ANN",
// "group":"SALES","since":"2004-06-26T08:02:00+02:00","door":"COM1","station":""}]}
QByteArray OnSiteJson(const OnSiteList& list);

// The answer to a path that names no page: a short HTML page, or {"error":"not found"} under
// /api/.
QByteArray NotFoundBody(const PageRequest& request, const QString& title);

// ISO 8601 with the local UTC offset of that moment: "2004-06-26T18:24:06+02:00".
QString IsoTimeWithOffset(DateTime t);

QString HtmlEscape(const QString& text);

}  // namespace horalog
