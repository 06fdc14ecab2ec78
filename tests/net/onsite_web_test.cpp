// The On Site page, its JSON document, the holders' photos and the event stream the page
// follows, through the real server; and the page in a real headless browser.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "headless_browser.h"
#include "net/web_reporter.h"
#include "people/on_site.h"
#include "storage/decision.h"
#include "storage/engines.h"
#include "storage/log_table.h"
#include "storage/staff_table.h"
#include "storage/station_stores.h"
#include "storage/store.h"
#include "support/sanitized.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

const DateTime kDay = EncodeDate(2004, 6, 26);

// A time on kDay, e.g. at(8, 2) is 8*3600 + 2*60 = 28920 seconds after its start, shown as
// 08:02:00.
DateTime at(int hour, int minute) {
    return kDay.addSecs(hour * 3600 + minute * 60);
}

// A read as the door wrote it.
void pass(Connection& att, DateTime t, int card, int mode, Decision decision) {
    // The last field is 1 only for an admitted read, and the decision itself is stored as its
    // number too.
    LogRecord r{0, t, card, mode, 1, decision == Decision::Admitted ? 1 : 0};
    r.decision = int(decision);
    LogTable(att).append(r);
}

int addGroup(Connection& src, const QString& name) {
    auto q = src.prepare("INSERT INTO gid (DESCX) VALUES (?)");
    q.bindAll(name);
    q.exec();
    return int(src.lastInsertId());
}

void addHolder(Connection& src, int card, const QString& name, int group,
               const QByteArray& photo = {}) {
    HolderRecord h;
    h.cardno = card;
    h.name = name;
    h.workgrp = group;
    h.photo = photo;
    StaffTable(src).append(h);
}

// A failed request, or a body that is not a JSON object, gives an empty object.
QJsonObject jsonOf(const httplib::Result& res) {
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object()
               : QJsonObject();
}

// An event stream read over a raw connection, everything received kept as it came.
class EventClient {
public:
    // Connects with a plain socket and writes the HTTP request by hand, so the test can send
    // Last-Event-ID and see the raw chunked bytes; when connect fails no reader starts and every
    // wait times out.
    EventClient(int port, const std::string& target, const std::string& lastEventId = {}) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\n";
        if (!lastEventId.empty()) request += "Last-Event-ID: " + lastEventId + "\r\n";
        request += "\r\n";
        (void)!::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        // The send result is ignored, since a failed request only shows as waits that time out,
        // and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The reader appends each chunk
        // under m_ and wakes the waiters; end of file or an error marks the stream closed.
        reader_ = std::thread([this] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                std::lock_guard lock(m_);
                if (n <= 0) {
                    closed_ = true;
                    break;
                }
                got_.append(buf, size_t(n));
                changed_.notify_all();
            }
            changed_.notify_all();
        });
    }
    // shutdown wakes the reader blocked in recv, so join can return before the socket is closed.
    ~EventClient() {
        ::shutdown(fd_, SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        ::close(fd_);
    }
    // Waits until what came holds text at least `times` times.
    bool waitFor(const std::string& text, int times = 1, int timeoutMs = 10000) {
        std::unique_lock lock(m_);
        // The predicate is checked under m_ before any waiting, so text already received counts;
        // false means the time ran out.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return count(text) >= times; });
    }
    // The stream's end: the last chunk, or the connection closed.
    bool waitForEnd(int timeoutMs = 10000) {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            // The text sought is the zero-length last chunk that ends a chunked HTTP body.
            return closed_ || got_.find("\r\n0\r\n\r\n") != std::string::npos;
        });
    }
    int occurrences(const std::string& text) {
        std::lock_guard lock(m_);
        return count(text);
    }
    std::string received() {
        std::lock_guard lock(m_);
        return got_;
    }

private:
    int count(const std::string& text) const {
        int n = 0;
        // Searching again from at + 1 counts overlapping matches too.
        for (auto at = got_.find(text); at != std::string::npos; at = got_.find(text, at + 1)) ++n;
        return n;
    }
    int fd_ = -1;
    std::thread reader_;
    std::mutex m_;
    std::condition_variable changed_;
    std::string got_;
    bool closed_ = false;
};

class OnSiteWebTest : public ::testing::Test {
protected:
    // start answers empty on success, and the tests then reach the server on web.port().
    void SetUp() override {
        EnsureDataFolder(data.path());
        store.OpenStore();
        ASSERT_EQ(web.start(0, data.path()), "");
    }
    httplib::Result get(const char* target) {
        httplib::Client c("127.0.0.1", web.port());
        return c.Get(target);
    }
    // The query carries the newest read id the page already shows.
    std::string eventsOf(qint64 shown) { return "/api/onsite/events?" + std::to_string(shown); }
    qint64 newest() { return NewestReadId(store.att()); }

    TempDataFolder data;
    Tdsrc store{data.path()};
    WebReporter web;
};

// Who is in after the door's decisions: a refused read changes nothing, an old row without a
// decision counts, OUT takes a holder off, a card without a holder is nobody.
TEST_F(OnSiteWebTest, PageAndJsonListWhoIsIn) {
    {
        auto empty = get("/onsite");
        ASSERT_TRUE(empty);
        EXPECT_NE(empty->body.find("<span id=count>[No person on site]</span><br>"),
                  std::string::npos);
        EXPECT_NE(empty->body.find("<th>Total</th><th>0</th>"), std::string::npos);
        EXPECT_EQ(jsonOf(get("/api/onsite")),
                  QJsonDocument::fromJson(R"({"count":0,"groups":[],"people":[]})").object());
    }
    // addGroup answers each new row's id, which the holders use as their group.
    const int sales = addGroup(store.src(), "SALES"), rd = addGroup(store.src(), "R&D");
    addHolder(store.src(), 11, "Ann", sales);
    addHolder(store.src(), 12, "<b>Bo</b>", rd);
    addHolder(store.src(), 13, "Cy", sales);
    addHolder(store.src(), 14, "Di", sales);
    addHolder(store.src(), 15, "Ed <&>", rd);
    // Ann is in, and Bo enters and leaves; Cy's refused exit changes nothing, and Di was refused
    // entry. Ed's read has no decision and counts, and card 99 has no holder. That leaves Ed, Ann
    // and Cy: three people in two groups.
    pass(store.att(), at(8, 2), 11, 1, Decision::Admitted);
    pass(store.att(), at(9, 0), 12, 1, Decision::Admitted);
    pass(store.att(), at(12, 0), 12, 2, Decision::Admitted);
    pass(store.att(), at(7, 0), 13, 1, Decision::Admitted);
    pass(store.att(), at(17, 0), 13, 2, Decision::AntiPassback);
    pass(store.att(), at(9, 30), 14, 1, Decision::NoRight);
    pass(store.att(), at(6, 45), 15, 1, Decision::Unknown);
    pass(store.att(), at(10, 0), 99, 1, Decision::UnknownCard);

    auto json = get("/api/onsite");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(json->get_header_value("Content-Type"), "application/json");
    // Names go out unescaped in JSON, while the page below escapes them.
    const QJsonObject expected = QJsonDocument::fromJson(R"({"count":3,
        "groups":[{"name":"R&D","count":1},{"name":"SALES","count":2}],
        "people":[
         {"card":15,"name":"Ed <&>","group":"R&D","since":"2004-06-26T06:45:00+00:00",
          "door":"COM1","station":""},
         {"card":11,"name":"Ann","group":"SALES","since":"2004-06-26T08:02:00+00:00",
          "door":"COM1","station":""},
         {"card":13,"name":"Cy","group":"SALES","since":"2004-06-26T07:00:00+00:00",
          "door":"COM1","station":""}]})")
                                     .object();
    EXPECT_EQ(jsonOf(json), expected) << json->body;

    auto page = get("/onsite");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const QString body = QString::fromStdString(page->body);
    // The lines of the list, in order: counts, each group, the total, each holder.
    const QStringList lines = {
        QString("<span id=live data-shown=%1>connecting</span><br>").arg(newest()),
        "<span id=count>[3 persons on site]</span><br>",
        "<tr align=center bgcolor=#FFFFFF><td>R&amp;D</td><td>1</td></tr>",
        "<tr align=center bgcolor=#F5F5F5><td>SALES</td><td>2</td></tr>",
        "<tr align=center bgcolor=#ADD8E6><th>Total</th><th>3</th></tr>",
        "<td>Ed &lt;&amp;&gt;</td><td>15</td><td>R&amp;D</td><td>2004-06-26 06:45:00</td>"
        "<td>COM1</td></tr>",
        "<td>Ann</td><td>11</td><td>SALES</td><td>2004-06-26 08:02:00</td><td>COM1</td></tr>",
        "<td>Cy</td><td>13</td><td>SALES</td><td>2004-06-26 07:00:00</td><td>COM1</td></tr>",
    };
    // Each line must be found after the previous one, so the page must hold them in this order.
    qsizetype from = 0;
    for (const QString& line : lines) {
        const qsizetype found = body.indexOf(line, from);
        EXPECT_GT(found, from) << line.toStdString();
        if (found > from) from = found;
    }
    // The image tag appears even though no photo is stored for Ann.
    EXPECT_TRUE(body.contains("<img data-card=11 src=\"/photo?11\""));
    // Bo's name is searched plainly, so neither the raw nor the escaped form of <b>Bo</b> may
    // appear.
    for (const char* absent : {"Bo", "Di", "[99]"}) EXPECT_FALSE(body.contains(absent)) << absent;
}

// /photo?CARD answers the holder's stored JPEG; anything else has no photo.
TEST_F(OnSiteWebTest, PhotosComeFromTheHolderRecord) {
    // A real JPEG, encoded by Qt, is stored with Ann and must come back unchanged.
    QImage image(24, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG", 90));
    addHolder(store.src(), 11, "Ann", 1, jpeg);
    addHolder(store.src(), 12, "Bo", 1);

    auto res = get("/photo?11");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(QByteArray::fromStdString(res->body), jpeg);
    // A holder without a photo, an unknown card, a non-numeric query, no query and another path
    // all answer 404.
    for (const char* none : {"/photo?12", "/photo?77", "/photo?Ann", "/photo", "/api/photo?11"}) {
        auto missing = get(none);
        ASSERT_TRUE(missing) << none;
        EXPECT_EQ(missing->status, 404) << none;
    }
}

// The stream sends the list when the log's newest read moves, and only then; a browser coming
// back says what it has. Closing the databases ends the streams; a stream opened while they
// are closed waits for them; stopping the server ends every stream.
TEST_F(OnSiteWebTest, EventStreamFollowsTheNewestRead) {
    addHolder(store.src(), 11, "Ann", 1);
    addHolder(store.src(), 12, "Bo", 1);
    pass(store.att(), at(8, 0), 11, 1, Decision::Admitted);

    // A page that is already current gets only the stream's opening until something changes.
    EventClient current(web.port(), eventsOf(newest()));
    ASSERT_TRUE(current.waitFor("retry: 1000\n\n")) << current.received();
    const std::string head = current.received();
    EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;

    // This read moves the newest id, so the stream must send the list under that id.
    pass(store.att(), at(9, 0), 12, 1, Decision::Admitted);
    const std::string id = "id: " + std::to_string(newest()) + "\nevent: onsite\ndata: {";
    ASSERT_TRUE(current.waitFor(id)) << current.received();
    // The page was current: the change is the first list it gets.
    EXPECT_EQ(current.occurrences("event: onsite"), 1) << current.received();
    EXPECT_NE(current.received().find("\"name\":\"Bo\""), std::string::npos);

    // Coming back, the browser's Last-Event-ID outweighs the page's number.
    EventClient back(web.port(), eventsOf(newest()), std::to_string(newest() - 1));
    // The Last-Event-ID is one behind, so this stream sends the current list at once even though
    // its query claims to be current.
    ASSERT_TRUE(back.waitFor(id)) << back.received();

    web.closeDatabases();
    EXPECT_TRUE(current.waitForEnd()) << current.received();
    EXPECT_TRUE(back.waitForEnd()) << back.received();

    // Opened while the databases are closed, the stream sends its opening and then waits.
    EventClient waiting(web.port(), eventsOf(-1));
    ASSERT_TRUE(waiting.waitFor("retry: 1000\n\n"));
    // Ann leaves while the databases are closed, so the list sent after reopening must leave her
    // out.
    pass(store.att(), at(10, 0), 11, 2, Decision::Admitted);
    web.reopenDatabases();
    ASSERT_TRUE(waiting.waitFor("event: onsite")) << waiting.received();
    EXPECT_EQ(waiting.received().find("\"name\":\"Ann\""), std::string::npos);

    web.stop();
    EXPECT_TRUE(waiting.waitForEnd()) << waiting.received();
}

// Several stations on one server database: the list and its stream cover every station.
TEST(OnSiteWebStations, ListAndStreamCoverEveryStation) {
    HORALOG_NEW_SERVER_DATABASE(url);
    EngineChoiceReset reset;
    StationStores stations;
    stations.url = url;
    auto front = stations.open("Front gate");
    auto back = stations.open("Warehouse");
    addHolder(front->src(), 11, "Ann", 1);
    addHolder(front->src(), 12, "Bo", 1);
    pass(front->att(), at(8, 0), 11, 1, Decision::Admitted);
    // The reporter reads the same server database as both stations.
    SetCommandLineDatabaseUrl(url);
    WebReporter web;
    ASSERT_EQ(web.start(0, stations.data.path()), "");

    // The stream starts from the Warehouse's newest read, and the Warehouse read below must reach
    // it.
    EventClient events(web.port(),
                       "/api/onsite/events?" + std::to_string(NewestReadId(back->att())));
    ASSERT_TRUE(events.waitFor("retry: 1000\n\n"));
    pass(back->att(), at(9, 0), 12, 1, Decision::Admitted);
    ASSERT_TRUE(events.waitFor("\"name\":\"Bo\"")) << events.received();

    httplib::Client c("127.0.0.1", web.port());
    const QJsonArray people = jsonOf(c.Get("/api/onsite"))["people"].toArray();
    ASSERT_EQ(people.size(), 2);
    // Each door name is prefixed with the station it belongs to.
    EXPECT_EQ(people[0].toObject()["door"].toString(), "Front gate COM1");
    EXPECT_EQ(people[0].toObject()["station"].toString(), "Front gate");
    EXPECT_EQ(people[1].toObject()["door"].toString(), "Warehouse COM1");
    EXPECT_EQ(people[1].toObject()["station"].toString(), "Warehouse");
}

// The page in Chromium: a holder who comes in shows within a second of the read, in the same
// page (a value the test left in it survives), with the counts drawn again.
TEST_F(OnSiteWebTest, BrowserSeesANewHolderWithoutReloading) {
    if (HeadlessBrowser::Program().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    const int sales = addGroup(store.src(), "SALES");
    addHolder(store.src(), 11, "Ann Early", sales);
    addHolder(store.src(), 12, "Bo Newcomer", sales);
    pass(store.att(), at(8, 0), 11, 1, Decision::Admitted);

    HeadlessBrowser browser;
    const QString opened = browser.open(QString("http://127.0.0.1:%1/onsite").arg(web.port()));
    ASSERT_EQ(opened, "");
    // The live span starts as connecting, as the page test above shows; this waits until the
    // page's script sets it to live.
    ASSERT_TRUE(browser.waitFor("document.getElementById('live').textContent === 'live'", 10000))
        << browser.evaluate("document.body.innerText").toString().toStdString();
    const QString text = "document.getElementById('people').innerText";
    EXPECT_TRUE(browser.evaluate(text + ".includes('Ann Early')").toBool());
    EXPECT_FALSE(browser.evaluate(text + ".includes('Bo Newcomer')").toBool());
    // A global set in the page survives only if the page is never reloaded.
    browser.evaluate("window.sameDocument = 'kept'");

    pass(store.att(), at(9, 0), 12, 1, Decision::Admitted);
    QElapsedTimer sinceRead;
    sinceRead.start();
#ifdef HORALOG_SANITIZED
    const int withinMs = 3000;  // the instrumented server is several times slower
#else
    const int withinMs = 1000;
#endif
    // waitFor polls about every 20 ms, so ms is the time to show plus at most about one poll.
    const bool seen = browser.waitFor(text + ".includes('Bo Newcomer')", withinMs);
    const qint64 ms = sinceRead.elapsed();
    ASSERT_TRUE(seen) << "not shown " << ms << " ms after the read: "
                      << browser.evaluate("document.body.innerText").toString().toStdString();
    // RecordProperty puts the measured delay into the test's report.
    RecordProperty("ms_to_show", int(ms));
    EXPECT_EQ(browser.evaluate("window.sameDocument").toString(), "kept");
    EXPECT_EQ(browser.evaluate("document.getElementById('count').textContent").toString(),
              "[2 persons on site]");
    // innerText joins cells with tabs and rows with newlines.
    EXPECT_EQ(browser.evaluate("document.getElementById('groups').innerText").toString(),
              "Group\tOn site\nSALES\t2\nTotal\t2");
    // rows[0] is the header, so rows[2] is the second holder, and slice(1) drops the row's first
    // cell.
    const QString row =
        "Array.from(document.getElementById('people').rows[%1].cells).slice(1)"
        ".map(c => c.textContent).join('|')";
    EXPECT_EQ(browser.evaluate(row.arg(2)).toString(),
              "Bo Newcomer|12|SALES|2004-06-26 09:00:00|COM1");

    // Ann's exit must take her row off the same page without a reload.
    pass(store.att(), at(10, 0), 11, 2, Decision::Admitted);
    EXPECT_TRUE(browser.waitFor("!" + text + ".includes('Ann Early')", 5000));
    EXPECT_EQ(browser.evaluate("document.getElementById('count').textContent").toString(),
              "[1 person on site]");
    EXPECT_EQ(browser.evaluate("window.sameDocument").toString(), "kept");
}

}  // namespace
