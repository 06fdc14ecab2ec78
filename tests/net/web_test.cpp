// The web reporter through a real HTTP client against the server on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "common/format.h"
#include "net/web_pages.h"
#include "net/web_reporter.h"
#include "net/web_settings.h"
#include "net/web_switch.h"
#include "storage/decision.h"
#include "storage/engines.h"
#include "storage/log_table.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"
#include "support/free_port.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;
using horalog::testing::TempDataFolder;

namespace {

const DateTime kNow = EncodeDateTime(2004, 6, 26, 18, 30, 0);
const char* kStamp = "mmm d, yyyy (ddd) - AM/PM hh:mm:ss";

struct Page {
    int status = 0;
    QString body;
    QString countLine;              // "[5 / 12 record(s)]"
    std::vector<QStringList> rows;  // cells of each table row
};

Page parsePage(int status, const std::string& raw) {
    Page p;
    p.status = status;
    p.body = QString::fromStdString(raw);
    static const QRegularExpression count(R"(\r\n(\[[^\]]*record\(s\)\])<br>\r\n)");
    auto m = count.match(p.body);
    if (m.hasMatch()) p.countLine = m.captured(1);
    static const QRegularExpression cell("<td>(.*?)</td>");
    for (const QString& line : p.body.split("\r\n")) {
        if (!line.startsWith("<tr align=center bgcolor=")) continue;
        QStringList cells;
        for (auto it = cell.globalMatch(line); it.hasNext();) cells << it.next().captured(1);
        p.rows.push_back(cells);
    }
    return p;
}

// Holds a port as another program would.
struct Squatter {
    explicit Squatter(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
    }
    ~Squatter() { ::close(fd); }
    int fd;
};

class WebTest : public ::testing::Test {
protected:
    // The page tests run on both engines (WebLogTest); the server's own workings on the files.
    virtual Engine engine() const { return Engine::Embedded; }

    void SetUp() override {
        HORALOG_CHOOSE_ENGINE(engine());
        EnsureDataFolder(data.path());
        store.OpenStore();
        ASSERT_EQ(web.start(0, data.path()), "");
        ASSERT_TRUE(web.running());
    }

    void read(DateTime t, int card, int mode = 1, int reader = 1) {
        LogRecord r{0, t, card, mode, reader, 0};
        LogTable(store.att()).append(r);
    }
    void holder(int card, const QString& name, int group = 1) {
        HolderRecord h;
        h.cardno = card;
        h.name = name;
        h.workgrp = group;
        StaffTable(store.src()).append(h);
    }
    int group(const QString& name) {
        auto q = store.src().prepare("INSERT INTO gid (DESCX) VALUES (?)");
        q.bindAll(name);
        q.exec();
        return int(store.src().lastInsertId());
    }

    Page get(const std::string& target) {
        httplib::Client c("127.0.0.1", web.port());
        c.set_url_encode(false);
        auto res = c.Get(target.c_str());
        if (!res) return {};
        return parsePage(res->status, res->body);
    }

    EngineChoiceReset engineChoiceReset;
    TempDataFolder data;
    Tdsrc store{data.path()};
    WebReporter web{FixedClock(kNow)};
};

// 12 reads today (the first at midnight), one at midnight tomorrow, 40 on earlier days:
// 53 rows. Card 123 belongs to John (SALES), 456 to Jonas, 300 to JOE; 999 has no holder.
class WebLogTest : public WebTest, public ::testing::WithParamInterface<Engine> {
protected:
    Engine engine() const override { return GetParam(); }
    void SetUp() override {
        WebTest::SetUp();
        int sales = group("SALES");
        holder(300, "JOE");
        holder(123, "John", sales);
        holder(456, "Jonas");
        Transaction t(store.att());
        today.push_back(kNow.datePart());
        for (int i = 0; i < 11; ++i)
            today.push_back(EncodeDateTime(2004, 6, 26, 8, 0, 0).addSecs(i * 1800));
        for (int i = 0; i < 12; ++i) read(today[i], i < 7 ? 123 : 456, 1 + i % 2, 1 + i % 3);
        read(EncodeDateTime(2004, 6, 27, 0, 0, 0), 456);
        for (int i = 0; i < 40; ++i)
            read(EncodeDateTime(2004, 6, 20 + i % 6, 9, i, 0), i % 2 ? 456 : 999);
        t.commit();
    }
    std::vector<DateTime> today;  // oldest first
};

TEST_P(WebLogTest, SelectionsAndRowLimits) {
    const QString newestToday = FormatDateTime(kStamp, EncodeDateTime(2004, 6, 26, 13, 0, 0));
    const QString tomorrow = FormatDateTime(kStamp, EncodeDateTime(2004, 6, 27, 0, 0, 0));
    const QString newest123 = FormatDateTime(kStamp, EncodeDateTime(2004, 6, 26, 10, 30, 0));
    struct Case {
        const char* target;
        const char* countLine;
        size_t rows;
        QString firstTime;   // empty: not checked
        const char* holder;  // every row's holder; nullptr: not checked
    } cases[] = {
        {"/today?5", "[5 / 12 record(s)]", 5, newestToday, nullptr},
        {"/today?50", "[12 record(s)]", 12, newestToday, nullptr},
        {"/today?0", "[0 / 12 record(s)]", 1, newestToday, nullptr},
        {"/today?-3", "[-3 / 12 record(s)]", 1, newestToday, nullptr},
        {"/today?5&6", "[12 record(s)]", 12, newestToday, nullptr},  // two: defaults stay
        {"/monitor?10&100", "[12 record(s)]", 12, newestToday, nullptr},
        {"/monitor?10&4", "[4 / 12 record(s)]", 4, newestToday, nullptr},
        {"/monitor", "[12 record(s)]", 12, newestToday, nullptr},
        {"/person?123&5", "[5 / 7 record(s)]", 5, newest123, "John"},
        {"/person?joh", "[7 record(s)]", 7, newest123, "John"},  // letter case does not count
        {"/person?J%6fhn", "[7 record(s)]", 7, newest123, "John"},
        {"/person?Jo", "[0 record(s)]", 0, QString(), nullptr},  // JOE comes first and has no reads
        {"/person?Nobody", "[30 / 53 record(s)]", 30, tomorrow, nullptr},
        {"/person", "[30 / 53 record(s)]", 30, tomorrow, nullptr},
        {"/person?0", "[30 / 53 record(s)]", 30, tomorrow, nullptr},
        {"/person?999&100", "[20 record(s)]", 20, QString(), "[999]"},
        {"/logs?n=50", "[30 / 53 record(s)]", 30, tomorrow, nullptr},
        {"/logs?40", "[40 / 53 record(s)]", 40, tomorrow, nullptr},
        {"/logs", "[30 / 53 record(s)]", 30, tomorrow, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Page p = get(c.target);
        EXPECT_EQ(p.status, 200);
        EXPECT_EQ(p.countLine, c.countLine);
        ASSERT_EQ(p.rows.size(), c.rows);
        if (!c.firstTime.isEmpty()) {
            EXPECT_EQ(p.rows[0][0], c.firstTime);
        }
        for (const auto& row : p.rows) {
            ASSERT_EQ(row.size(), 6);
            if (c.holder) {
                EXPECT_EQ(row[1], c.holder);
            }
        }
        EXPECT_TRUE(p.body.endsWith("</center>\r\n</body>"));
    }
}

TEST_P(WebLogTest, TodayListsEveryReadOfTheDayNewestFirst) {
    Page p = get("/today?50");
    ASSERT_EQ(p.rows.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p.rows[i][0], FormatDateTime(kStamp, today[11 - i]));
    EXPECT_EQ(p.rows[0][1], "Jonas");
    EXPECT_EQ(p.rows[0][2], "DEFAULT");
    EXPECT_EQ(p.rows[11][1], "John");
    EXPECT_EQ(p.rows[11][2], "SALES");
    EXPECT_EQ(p.rows[11][3], "IN");
    EXPECT_EQ(p.rows[10][3], "OUT");
}

TEST_P(WebLogTest, MonitorRefreshesItself) {
    struct Case {
        const char* target;
        const char* meta;
        const char* suffix;
    } cases[] = {
        {"/monitor?10&100", "<meta http-equiv=refresh content=10>", " - auto refresh in 10s"},
        {"/monitor", "<meta http-equiv=refresh content=60>", " - auto refresh in 60s"},
        {"/monitor?x&7", "<meta http-equiv=refresh content=60>", " - auto refresh in 60s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QStringList lines = get(c.target).body.split("\r\n");
        ASSERT_GE(lines.size(), 7);
        EXPECT_EQ(lines[0], "<!DOCTYPE html>");
        EXPECT_EQ(lines[1], "<head>");
        EXPECT_EQ(lines[2], c.meta);
        EXPECT_EQ(lines[3], "<title>");
        EXPECT_EQ(lines[4], "Web Attendance Reporter - Monitor");
        EXPECT_EQ(lines[5], c.suffix);
        EXPECT_EQ(lines[6], "</title>");
    }
    EXPECT_FALSE(get("/today").body.contains("refresh"));
}

TEST_P(WebLogTest, JsonApiFollowsThePageSelections) {
    httplib::Client c("127.0.0.1", web.port());
    struct Case {
        const char* target;
        int count;
        int rows;
    } cases[] = {{"/api/today?5", 12, 5}, {"/api/today?0", 12, 1},    {"/api/logs?n=50", 53, 30},
                 {"/api/logs?2", 53, 2},  {"/api/person?Joh&3", 7, 3}, {"/api/person?999", 20, 20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        auto res = c.Get(k.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
        EXPECT_EQ(doc["count"].toInt(), k.count);
        EXPECT_EQ(doc["rows"].toArray().size(), k.rows);
    }
    auto res = c.Get("/api/today?1");
    QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                          .object()["rows"]
                          .toArray()[0]
                          .toObject();
    EXPECT_EQ(row["time"].toString(), "2004-06-26T13:00:00+00:00");  // the tests run in UTC
    EXPECT_EQ(row["card"].toInt(), 456);
    EXPECT_EQ(row["holder"].toString(), "Jonas");
    EXPECT_EQ(row["group"].toString(), "DEFAULT");
    EXPECT_EQ(row["mode"].toString(), "OUT");
    EXPECT_EQ(row["reader"].toString(), "COM3");
    res = c.Get("/api/person?999&1");
    row = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
              .object()["rows"]
              .toArray()[0]
              .toObject();
    EXPECT_TRUE(row["holder"].isNull());
    EXPECT_TRUE(row["group"].isNull());
}

// The whole page, byte for byte, of two reads: a holder with inserted texts that must not be
// taken as markup, and a card without a holder.
INSTANTIATE_TEST_SUITE_P(Engines, WebLogTest, kBothEngines, EngineName);

TEST_F(WebTest, PageIsBuiltLineByLineWithEscapedTexts) {
    WriteSettingText("WebTitle", "Reads <today> & \"now\"");
    int rd = group("R&D");
    holder(77, "<b>x</b>", rd);
    ReaderNames names = web.readerNames();
    names[1] = "<i>Gate</i>";
    web.setReaderNames(names);
    read(EncodeDateTime(2004, 6, 26, 9, 5, 7), 77, 1, 2);
    read(EncodeDateTime(2004, 6, 26, 18, 24, 6), 4242, 7, 9);
    Page p = get("/today");
    WriteSettingText("WebTitle", "Web Attendance Reporter");

    QStringList expected = {
        "<!DOCTYPE html>",
        "<head>",
        "<title>",
        "Reads &lt;today&gt; &amp; &quot;now&quot; - Today",
        "</title>",
        "</head>",
        "<body bgcolor=#f5f5f5>",
        "<center>",
        "<nav><b>Today</b> | <a href=\"/monitor\">Monitor</a> | <a href=\"/logs\">Logs</a> | "
        "<a href=\"/onsite\">On Site</a></nav>",
        "<strong><u>Time Logs Report V1.0</u></strong><br>",
        "Jun 26, 2004 (Sat) - PM 06:30:00<br>",
        "[2 record(s)]<br>",
        "<br>",
        "<table border=0 bgcolor=#DCDCDC bordercolor=#DCDCDC>",
        "<tr bgcolor=#ADD8E6 align=center>",
        "<th width=250>Time</th>",
        "<th width=200>Holder</th>",
        "<th width=150>Group</th>",
        "<th width=80>Mode</th>",
        "<th width=100>Reader</th>",
        "<th width=250>Door</th>",
        "</tr>",
        "<tr align=center bgcolor=#FFFFFF><td>Jun 26, 2004 (Sat) - PM 06:24:06</td>"
        "<td>[4242]</td><td></td><td>N/A</td><td>ERROR</td><td>unknown</td></tr>",
        "<tr align=center bgcolor=#F5F5F5><td>Jun 26, 2004 (Sat) - AM 09:05:07</td>"
        "<td>&lt;b&gt;x&lt;/b&gt;</td><td>R&amp;D</td><td>IN</td>"
        "<td>&lt;i&gt;Gate&lt;/i&gt;</td><td>unknown</td></tr>",
        "</table>",
    };
    QStringList lines = p.body.split("\r\n");
    ASSERT_EQ(lines.size(), expected.size() + 3);
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    EXPECT_TRUE(lines[expected.size()].startsWith("<small>"));
    EXPECT_EQ(lines[expected.size() + 1], "</center>");
    EXPECT_EQ(lines[expected.size() + 2], "</body>");
    EXPECT_FALSE(p.body.contains("<b>x"));
}

// Every known path answers its page; any other one 404, in HTML, or in JSON under /api/.
TEST_F(WebTest, PathsAnswerTheirStatus) {
    read(kNow, 5);
    httplib::Client c("127.0.0.1", web.port());
    const char* html = "text/html; charset=utf-8";
    const char* json = "application/json";
    struct Case {
        const char* target;
        int status;
        const char* type;
    } cases[] = {
        {"/today", 200, html},       {"/monitor?5", 200, html},    {"/logs", 200, html},
        {"/person?5", 200, html},    {"/onsite", 200, html},       {"/api/today", 200, json},
        {"/api/logs?3", 200, json},  {"/api/person?5", 200, json}, {"/api/onsite", 200, json},
        {"/nosuch", 404, html},      {"/elsewhere?5", 404, html},  {"/today/", 404, html},
        {"/TODAY", 404, html},       {"/api", 404, html},          {"/api/nosuch", 404, json},
        {"/api/monitor", 404, json}, {"/api/", 404, json},         {"/onsite/events", 404, html},
        {"/api/today/x", 404, json},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        auto res = c.Get(k.target);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, k.status);
        EXPECT_EQ(res->get_header_value("Content-Type"), k.type);
        if (k.status != 404) continue;
        if (k.type == json) {
            EXPECT_EQ(res->body, R"({"error":"not found"})");
        } else {
            EXPECT_NE(res->body.find("<title>\r\nWeb Attendance Reporter - Not Found\r\n"),
                      std::string::npos);
            EXPECT_EQ(res->body.find("record(s)"), std::string::npos);  // not the log
        }
    }
    // The bare address leads to the day's page.
    auto home = c.Get("/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 302);
    EXPECT_EQ(home->get_header_value("Location"), "/today");
}

// Each HTML page opens with the doctype, its own title, and links to the other pages that
// lead to them.
TEST_F(WebTest, PagesHaveDoctypeTitleAndLinks) {
    httplib::Client c("127.0.0.1", web.port());
    struct Case {
        const char* target;
        const char* title;
        const char* current;  // the entry named without a link; nullptr: all linked
    } cases[] = {
        {"/today", "Web Attendance Reporter - Today", "Today"},
        {"/monitor?30", "Web Attendance Reporter - Monitor", "Monitor"},
        {"/logs", "Web Attendance Reporter - Logs", "Logs"},
        {"/onsite", "Web Attendance Reporter - On Site", "On Site"},
        {"/person?1", "Web Attendance Reporter - Person", nullptr},
        {"/nosuch", "Web Attendance Reporter - Not Found", nullptr},
    };
    static const QRegularExpression link(R"re(<a href="([^"]+)">([^<]+)</a>)re");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        auto res = c.Get(k.target);
        ASSERT_TRUE(res);
        const QStringList lines = QString::fromStdString(res->body).split("\r\n");
        ASSERT_GT(lines.size(), 10);
        EXPECT_EQ(lines[0], "<!DOCTYPE html>");
        EXPECT_EQ(lines[1], "<head>");
        EXPECT_EQ(lines[lines.indexOf("<title>") + 1], k.title);
        const qsizetype center = lines.indexOf("<center>");
        ASSERT_GT(center, 0);
        const QString nav = lines[center + 1];
        EXPECT_TRUE(nav.startsWith("<nav>") && nav.endsWith("</nav>")) << nav.toStdString();
        QStringList names;
        for (auto it = link.globalMatch(nav); it.hasNext();) {
            const auto m = it.next();
            names << m.captured(2);
            auto linked = c.Get(m.captured(1).toStdString());
            ASSERT_TRUE(linked);
            EXPECT_EQ(linked->status, 200) << m.captured(1).toStdString();
        }
        if (k.current) {
            EXPECT_TRUE(nav.contains(QString("<b>%1</b>").arg(k.current))) << nav.toStdString();
            names << k.current;
        }
        names.sort();
        EXPECT_EQ(names, QStringList({"Logs", "Monitor", "On Site", "Today"})) << nav.toStdString();
    }
}

// The Door column says what the door decided; a refused read stands out in colour too.
TEST_F(WebTest, DoorColumnShowsTheDecision) {
    struct Case {
        int decision;
        int lock;
        const char* door;
        bool refused;
    } cases[] = {
        {int(Decision::Admitted), 2, "admitted (lock released at COM2)", false},
        {int(Decision::NoRight), 0, "refused: no right at this reader", true},
        {int(Decision::Accepted), 0, "accepted at a CLOCK reader", false},
        {int(Decision::AntiPassback) | kFromLocalCopy, 0,
         "refused: anti-passback, decided from the local copy", true},
        {int(Decision::Unknown), 0, "unknown", false},
        {int(Decision::UnknownCard), 0, "refused: unknown card", true},
        {int(Decision::Bypass), 0, "bypass", false},
    };
    const int n = int(std::size(cases));
    for (int i = 0; i < n; ++i) {
        // Newest first on the page: the first case is the newest read.
        LogRecord r{0, kNow.addSecs(-60 * (i + 1)), 100 + i, 1, 1, cases[i].lock};
        r.decision = cases[i].decision;
        LogTable(store.att()).append(r);
    }
    Page p = get("/today");
    ASSERT_EQ(int(p.rows.size()), n);
    const QStringList lines = p.body.split("\r\n");
    int row = 0;
    for (const QString& line : lines) {
        if (!line.startsWith("<tr align=center bgcolor=")) continue;
        const Case& k = cases[row];
        SCOPED_TRACE(k.door);
        ASSERT_EQ(p.rows[row].size(), 6);
        EXPECT_EQ(p.rows[row][5], k.door);
        const QString colour = line.mid(25, 7);
        if (k.refused)
            EXPECT_EQ(colour, "#FCE4E4");
        else
            EXPECT_EQ(colour, row % 2 ? "#F5F5F5" : "#FFFFFF");
        ++row;
    }
    const QJsonArray rows =
        QJsonDocument::fromJson(get("/api/today?100").body.toUtf8()).object()["rows"].toArray();
    ASSERT_EQ(rows.size(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(rows[i].toObject()["decision"].toString(), cases[i].door);
}

// JSON times carry the offset from UTC that the local clock had at that moment.
TEST_F(WebTest, JsonTimesCarryTheirUtcOffset) {
    const QByteArray zone = qgetenv("TZ");
    struct Case {
        const char* tz;
        DateTime time;
        const char* iso;
    } cases[] = {
        {"UTC", EncodeDateTime(2004, 6, 26, 18, 24, 6), "2004-06-26T18:24:06+00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", EncodeDateTime(2004, 6, 26, 18, 24, 6),
         "2004-06-26T18:24:06+02:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", EncodeDateTime(2004, 1, 10, 9, 0, 0),
         "2004-01-10T09:00:00+01:00"},
        {"<-0330>3:30", EncodeDateTime(2004, 6, 26, 23, 59, 59), "2004-06-26T23:59:59-03:30"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tz);
        qputenv("TZ", k.tz);
        tzset();
        store.att().execute("DELETE FROM recorder");
        read(k.time, 5);
        const QJsonObject row = QJsonDocument::fromJson(get("/api/logs").body.toUtf8())
                                    .object()["rows"]
                                    .toArray()[0]
                                    .toObject();
        EXPECT_EQ(row["time"].toString(), k.iso);
    }
    qputenv("TZ", zone);
    tzset();
}

TEST_F(WebTest, EmptyLogSaysNoRecord) {
    QStringList lines = get("/logs").body.split("\r\n");
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[11], "[0 record(s)]<br>");
    EXPECT_EQ(lines[12], "<br>");
    EXPECT_EQ(lines[13], "No record.<br>");
    EXPECT_EQ(lines[14], "</table>");
    EXPECT_EQ(lines[16], "</center>");
    EXPECT_EQ(lines[17], "</body>");
}

// While the databases are closed for a file operation the page still goes out, ended after
// its head; reopened, pages are whole again.
TEST_F(WebTest, DatabaseErrorSendsThePartialPage) {
    read(kNow, 5);
    web.closeDatabases();
    QStringList lines = get("/today").body.split("\r\n");
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[10], "Jun 26, 2004 (Sat) - PM 06:30:00<br>");
    EXPECT_EQ(lines[11], "</table>");
    EXPECT_EQ(lines[13], "</center>");
    EXPECT_EQ(lines[14], "</body>");
    httplib::Client c("127.0.0.1", web.port());
    auto res = c.Get("/api/today");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    web.reopenDatabases();
    EXPECT_EQ(get("/today").countLine, "[1 record(s)]");
}

TEST(WebParameters, QueryIsSplitAtAmpersandsAndDecoded) {
    struct Case {
        const char* target;
        QStringList params;
    } cases[] = {
        {"/logs", {}},
        {"/logs?", {}},
        {"/logs?n=50", {"n=50"}},
        {"/monitor?10&100", {"10", "100"}},
        {"/person?a&&b", {"a", "", "b"}},
        {"/person?J%C3%B6rg+Li%26Co", {QString::fromUtf8("Jörg Li&Co")}},
    };
    for (const Case& c : cases) EXPECT_EQ(QueryParameters(c.target), c.params) << c.target;
    for (const char* n : {"12", "-4", "+7", "0"}) EXPECT_TRUE(IsWholeNumber(n)) << n;
    for (const char* n : {"", "n=50", "1.5", " 5", "5 ", "99999999999", "0x10", "-"})
        EXPECT_FALSE(IsWholeNumber(n)) << n;
}

// 50 clients at once while reads are written: every answer is a whole page whose table
// holds as many rows as its count line promises.
TEST_F(WebTest, ConcurrentRequestsWhileReadsAreWritten) {
    for (int i = 0; i < 40; ++i) read(kNow.datePart().addSecs(i), 1000 + i);
    std::atomic<bool> writing{true};
    std::atomic<int> whole{0};
    std::vector<std::thread> clients;
    std::vector<std::string> failures(50);
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", web.port());
            c.set_read_timeout(30, 0);
            const char* target = i % 2 ? "/today?1000" : "/logs?30";
            auto res = c.Get(target);
            if (!res) {
                failures[i] = "no answer";
                return;
            }
            Page p = parsePage(res->status, res->body);
            static const QRegularExpression n(R"(\[(?:(-?\d+) / )?(\d+) record)");
            auto m = n.match(p.countLine);
            qint64 count = m.captured(2).toLongLong();
            qint64 limit = m.captured(1).isEmpty() ? count : m.captured(1).toLongLong();
            if (p.status == 200 && m.hasMatch() && count >= 40 && qint64(p.rows.size()) == limit &&
                p.body.endsWith("</body>"))
                ++whole;
            else
                failures[i] = p.countLine.toStdString() + " rows " + std::to_string(p.rows.size());
        });
    }
    int written = 0;
    std::thread joiner([&] {
        for (auto& t : clients) t.join();
        writing = false;
    });
    while (writing) {
        read(kNow.addSecs(-written), 5000 + written % 100);
        ++written;
    }
    joiner.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    EXPECT_EQ(whole, 50);
    EXPECT_GT(written, 0);
}

TEST_F(WebTest, SecondServerOnTheSamePortGetsThePlatformError) {
    WebReporter other;
    EXPECT_EQ(other.start(web.port(), data.path()), QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    EXPECT_FALSE(other.running());
    EXPECT_TRUE(web.running());
}

TEST_F(WebTest, ToggleStoresStartsStopsAndTells) {
    web.stop();
    const int port = horalog::testing::FreeLoopbackPort();
    WriteSettingInt("WebPort", port);
    WebReporter reporter;

    WebSwitchResult on = ToggleWebReporter(reporter, false, data.path());
    EXPECT_TRUE(on.checked);
    EXPECT_FALSE(on.failed);
    EXPECT_TRUE(on.message.startsWith(kWebEnabled));
    EXPECT_EQ(on.message.mid(QString(kWebEnabled).size()), WebAddressText(reporter, ""));
    EXPECT_TRUE(on.message.endsWith(QString(":%1/").arg(port))) << on.message.toStdString();
    EXPECT_TRUE(on.message.contains("http://")) << on.message.toStdString();
    EXPECT_TRUE(ReadSettingBool("WebEnabled", false));
    EXPECT_TRUE(reporter.running());
    EXPECT_EQ(reporter.port(), port);
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get("/logs");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // At launch the stored state starts the server; a taken port is told, not hidden.
    WebReporter second;
    bool checked = false;
    EXPECT_EQ(StartWebReporterAtLaunch(second, data.path(), &checked), QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    EXPECT_TRUE(checked);

    WebSwitchResult off = ToggleWebReporter(reporter, true, data.path());
    EXPECT_FALSE(off.checked);
    EXPECT_EQ(off.message, kWebDisabled);
    EXPECT_FALSE(ReadSettingBool("WebEnabled", true));
    EXPECT_FALSE(reporter.running());
    EXPECT_EQ(StartWebReporterAtLaunch(second, data.path(), &checked), "");
    EXPECT_FALSE(checked);
    EXPECT_FALSE(second.running());

    // Switched on while the port is taken: the error, and the new state is kept.
    Squatter squatter(port);
    WebSwitchResult failed = ToggleWebReporter(reporter, false, data.path());
    EXPECT_TRUE(failed.checked);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.message, QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    EXPECT_TRUE(ReadSettingBool("WebEnabled", false));
    WriteSettingBool("WebEnabled", false);
}

// Raw connections as a misbehaving client makes them.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whatever the server answers on a raw connection, up to the end of its headers.
std::string rawExchange(int port, const std::string& request) {
    int fd = connectTo(port);
    if (fd < 0) return {};
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    ::close(fd);
    return got;
}

// Connections that never finish their headers, or never send one, leave the pages to
// everybody else; bodies and other methods are refused unread.
TEST_F(WebTest, HostileClientsAreContainedAndBodiesRefused) {
    read(kNow, 5);
    // 30 connections that say nothing, 30 that keep sending their headers a byte at a time.
    std::vector<int> idle, slow;
    for (int i = 0; i < 30; ++i) {
        idle.push_back(connectTo(web.port()));
        slow.push_back(connectTo(web.port()));
        ASSERT_GE(idle.back(), 0);
        ASSERT_GE(slow.back(), 0);
    }
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
        while (dripping) {
            for (int fd : slow) (void)!::send(fd, "a", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    {
        httplib::Client c("127.0.0.1", web.port());
        c.set_read_timeout(10, 0);
        auto res = c.Get("/today");
        ASSERT_TRUE(res) << "a normal request was not answered";
        EXPECT_EQ(parsePage(res->status, res->body).countLine, "[1 record(s)]");
    }
    dripping = false;
    drip.join();
    for (int fd : idle) ::close(fd);
    for (int fd : slow) ::close(fd);

    struct Case {
        const char* request;
        const char* status;
    } cases[] = {
        {"POST /today HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "405"},
        {"PUT /today HTTP/1.1\r\nHost: x\r\nContent-Length: 400000000\r\n\r\n", "405"},
        {"GET /today HTTP/1.1\r\nHost: x\r\nContent-Length: 400000000\r\n\r\n", "413"},
        {"HEAD /today HTTP/1.1\r\nHost: x\r\n\r\n", "200"},
    };
    for (const Case& c : cases) {
        const std::string answer = rawExchange(web.port(), c.request);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.request;
    }
}

// A page larger than a few rows goes out in chunks, whole, and in the same bytes as the
// page built in one piece.
TEST_F(WebTest, LargePagesAreStreamedWhole) {
    {
        Transaction t(store.att());
        for (int i = 0; i < 3000; ++i) read(kNow.addSecs(-i), 1 + i % 97, 1 + i % 2);
        t.commit();
    }
    httplib::Client c("127.0.0.1", web.port());
    auto res = c.Get("/logs?100000000");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
    Page p = parsePage(res->status, res->body);
    EXPECT_EQ(p.countLine, "[3000 record(s)]");
    EXPECT_EQ(p.rows.size(), 3000u);
    auto json = c.Get("/api/logs?100000000");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->get_header_value("Transfer-Encoding"), "chunked");

    PageSources sources;
    sources.att = &store.att();
    sources.src = &store.src();
    sources.readers = web.readerNames();
    sources.now = kNow;
    sources.title = ReadSettingText("WebTitle", "Web Attendance Reporter");
    const PageRequest request = ParsePageRequest("/logs", {"100000000"});
    EXPECT_EQ(QString::fromStdString(res->body), BuildPage(request, sources));
    PageRequest api = request;
    api.json = true;
    EXPECT_EQ(QByteArray::fromStdString(json->body), BuildJson(api, sources));
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json->body)).object();
    EXPECT_EQ(doc["count"].toInt(), 3000);
    EXPECT_EQ(doc["rows"].toArray().size(), 3000);
}

// WebPassword guards every page and the API; the plain text typed into the settings is
// replaced by its salted hash. With WebCertificate and WebKey the pages go out over HTTPS.
TEST_F(WebTest, PasswordAndHttps) {
    read(kNow, 5);
    web.stop();
    WriteSettingText("WebPassword", "s3cret");
    const int port = horalog::testing::FreeLoopbackPort();
    WriteSettingInt("WebPort", port);
    WriteSettingText("WebBind", "127.0.0.1");
    QString error;
    WebAccess access = ReadWebAccess(&error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(ReadSettingText("WebPassword", "").startsWith("pbkdf2-sha256$"));
    ASSERT_EQ(web.start(port, data.path(), access), "");

    httplib::Client c("127.0.0.1", port);
    for (const char* target : {"/today", "/api/today", "/nothing"}) {
        auto none = c.Get(target);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 401) << target;
        EXPECT_TRUE(none->get_header_value("WWW-Authenticate").starts_with("Basic")) << target;
    }
    c.set_basic_auth("any", "wrong");
    EXPECT_EQ(c.Get("/today")->status, 401);
    c.set_basic_auth("any", "s3cret");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(c.Get("/api/today")->status, 200);
    web.stop();

    const QString cert = data.file("cert.pem"), key = data.file("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                              "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                              cert, "-days", "2", "-subj", "/CN=localhost"});
    ASSERT_TRUE(openssl.waitForFinished(20000));
    ASSERT_EQ(openssl.exitCode(), 0);
    WriteSettingText("WebCertificate", cert);
    WriteSettingText("WebKey", key);
    WriteSettingBool("WebEnabled", false);
    WebSwitchResult on = ToggleWebReporter(web, false, data.path());
    ASSERT_FALSE(on.failed) << on.message.toStdString();
    EXPECT_TRUE(on.message.endsWith(QString("https://127.0.0.1:%1/").arg(port)))
        << on.message.toStdString();
    httplib::SSLClient tls("127.0.0.1", port);
    tls.enable_server_certificate_verification(false);
    tls.set_basic_auth("any", "s3cret");
    auto res = tls.Get("/today");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(parsePage(res->status, res->body).countLine, "[1 record(s)]");
    for (const char* name : {"WebPassword", "WebBind", "WebCertificate", "WebKey", "WebEnabled"})
        QSettings(SettingsFilePath(), QSettings::IniFormat).remove(name);
}

TEST(WebAddresses, DottedIPv4WithoutLoopback) {
    static const QRegularExpression dotted(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)");
    for (const QString& a : MachineIPv4Addresses()) {
        EXPECT_TRUE(dotted.match(a).hasMatch()) << a.toStdString();
        EXPECT_FALSE(a.startsWith("127.")) << a.toStdString();
    }
}

}  // namespace

namespace {

// The settings form refuses what the server could not start with, naming the box at fault.
TEST(WebSettingsForm, ChecksNameTheBoxAtFault) {
    QTemporaryDir dir;
    const QString pem = dir.filePath("cert.pem"), key = dir.filePath("key.pem"),
                  text = dir.filePath("notes.txt");
    for (auto [path, body] : {std::pair{pem, "-----BEGIN CERTIFICATE-----\nAA==\n"},
                              std::pair{key, "-----BEGIN PRIVATE KEY-----\nAA==\n"},
                              std::pair{text, "hello\n"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    struct Case {
        int port;
        QString bind, certificate, key;
        WebField field;
    } cases[] = {
        {8080, " 192.168.1.5 ", pem, key, WebField::None},
        {80, "", "", "", WebField::None},
        {0, "", "", "", WebField::Port},
        {70000, "", "", "", WebField::Port},
        {80, "300.1.1.1", "", "", WebField::Bind},
        {80, "gate-pc", "", "", WebField::Bind},
        {80, "", pem, "", WebField::Key},
        {80, "", "", key, WebField::Certificate},
        {80, "", dir.filePath("missing.pem"), key, WebField::Certificate},
        {80, "", text, key, WebField::Certificate},
        {80, "", pem, pem, WebField::Key},
    };
    for (const Case& c : cases) {
        WebSettingsForm f;
        f.port = c.port;
        f.bind = c.bind;
        f.certificate = c.certificate;
        f.key = c.key;
        const WebSettingsCheck check = CheckWebSettingsForm(f);
        EXPECT_EQ(check.field, c.field) << c.port << " " << c.bind.toStdString() << " "
                                        << c.certificate.toStdString() << " "
                                        << c.key.toStdString();
        EXPECT_EQ(check.ok(), check.message.isEmpty());
        EXPECT_EQ(f.bind, c.bind.trimmed());
    }
}

}  // namespace
