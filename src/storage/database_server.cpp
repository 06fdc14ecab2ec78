/*
 * Checks, tests and stores the PostgreSQL address that the program may use in place of its data
 * folder's files. DatabaseUrlProblem parses the address with libpq and rejects an address that
 * does not parse or that carries a password. TestDatabaseServer runs that check first, then
 * connects as a writer to read the server version and see whether this program's tables exist.
 * CheckServerDatabase builds on the test: it counts the log rows, then probes each host the
 * address names and keeps a connection to the first primary it can open. It uses that connection
 * to describe every standby's lag and to tell whether the primary is holding commits.
 */
#include "storage/database_server.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "storage/database_choice.h"
#include "storage/postgres_driver.h"
#include "storage/settings.h"

namespace horalog {

QString DatabaseUrlProblem(const QString& url) {
    const QString trimmed = url.trimmed();
    // A blank address is accepted: it means the data folder's files, not a server.
    if (trimmed.isEmpty()) return {};
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(trimmed.toUtf8().constData(), &error);
    if (!options) {
        // libpq leaves error null when the parse failed for lack of memory, so that case gets its
        // own text.
        const QString why = error ? QString::fromUtf8(error).trimmed() : QString("out of memory");
        PQfreemem(error);
        return "This is no server address: " + why;
    }
    bool password = false;
    // libpq ends the option array with an entry whose keyword is null. Only a non-empty password
    // counts, so "password=" alone passes.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (QByteArray(o->keyword) == "password" && o->val && *o->val) password = true;
    PQconninfoFree(options);
    if (password)
        return "The address holds a password. Passwords are never stored in the settings: put "
               "it into ~/.pgpass (host:port:database:user:password, mode 0600) or a service "
               "file, and leave it out of the address.";
    return {};
}

DatabaseServerTest TestDatabaseServer(const QString& url) {
    const QString trimmed = url.trimmed();
    // An empty address succeeds without any connection and reports the embedded files.
    if (trimmed.isEmpty()) return {true, kEmbeddedDatabaseText};
    // A refused address never reaches a connection attempt.
    if (QString problem = DatabaseUrlProblem(trimmed); !problem.isEmpty()) return {false, problem};
    try {
        // Linked as a writer (nothing is written): the primary is looked for among several
        // hosts, and a standby is refused by name, as the program's own start would.
        auto c = OpenServerDatabase(trimmed, OpenMode::ReadWrite);
        auto q = c->prepare("SELECT current_setting('server_version') AS V");
        // Keeps only the first word of server_version, so "16.2 (build text)" gives "16.2". When
        // no row comes back, the version is "?".
        const QString version = q.next() ? q.text("V").section(' ', 0, 0) : QString("?");
        // Both tables must be present. A database holding only one of them is reported as not yet
        // holding this program's tables.
        const bool ours = c->hasTable("schema_version") && c->hasTable("recorder");
        QString text = QString("Connected to %1 (PostgreSQL %2, %3 answered as primary): ")
                           .arg(UrlWithoutPassword(trimmed), version, ServerLinkHost(*c));
        text += ours ? QString("the database holds this program's tables.")
                           : QString("the database holds no tables of this program yet; they "
                                     "are made at the next start.");
        return {true, text};
    } catch (const DbError& e) {
        // The DbError text becomes the whole report.
        return {false, e.text()};
    }
}

namespace {

// Produces a single-quoted libpq connection value. Backslashes are doubled before quotes are
// escaped, so the backslash added before a quote is not doubled again; a\b'c becomes 'a\\b\'c'.
QString Quoted(const QByteArray& value) {
    QString v = QString::fromUtf8(value);
    v.replace('\\', "\\\\").replace('\'', "\\'");
    return "'" + v + "'";
}

// What one host of a url is: its answer, primary or standby, a standby's lag behind the
// primary and whether the primary waits for it.
struct HostState {
    QString name;  // "host:port"
    // Stays empty when the host answered.
    QString failure;
    bool answers = false;
    bool standby = false;
    QString replayLsn;        // a standby's
    QString walReceiverName;  // the name a standby's stream has on the primary
};

// The url once per host it names, as a connection string with that host alone.
std::vector<std::pair<QString, QString>> PerHostUrls(const QString& url) {
    std::vector<std::pair<QString, QString>> out;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.toUtf8().constData(), &error);
    // An address that does not parse yields no hosts, and CheckServerDatabase then lists none.
    if (!options) {
        PQfreemem(error);
        return out;
    }
    QString rest;
    QStringList hosts, addresses, ports;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // Options without a value are left out, so libpq's defaults still apply to each
        // single-host string.
        if (!o->val || !*o->val) continue;
        const QByteArray key(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        if (key == "host")
            hosts = value.split(',');
        else if (key == "hostaddr")
            addresses = value.split(',');
        else if (key == "port")
            ports = value.split(',');
        else if (key != "target_session_attrs")
            rest += QString("%1=%2 ").arg(QString::fromUtf8(key), Quoted(o->val));
    }
    PQconninfoFree(options);
    // The host count is the longer of the host and hostaddr lists, and at least 1; ports do not
    // add hosts.
    const int n = int(std::max({hosts.size(), addresses.size(), qsizetype(1)}));
    for (int i = 0; i < n; ++i) {
        const QString host = i < hosts.size() ? hosts[i] : QString();
        const QString address = i < addresses.size() ? addresses[i] : QString();
        // A single port applies to every host; otherwise ports pair with hosts by position. With
        // host=a,b and port=5433 both strings get 5433; a host without a port gets none.
        const QString port = ports.size() == 1 ? ports[0] : i < ports.size() ? ports[i] : "";
        QString one = rest;
        if (!host.isEmpty()) one += "host=" + Quoted(host.toUtf8()) + " ";
        if (!address.isEmpty()) one += "hostaddr=" + Quoted(address.toUtf8()) + " ";
        if (!port.isEmpty()) one += "port=" + Quoted(port.toUtf8()) + " ";
        // The display name is the host, else the address, else "localhost", followed by the port
        // or 5432. For example, host=db1 with no port shows as "db1:5432".
        const QString shown = (host.isEmpty() ? address.isEmpty() ? "localhost" : address : host) +
                              ":" + (port.isEmpty() ? QString("5432") : port);
        out.emplace_back(shown, one.trimmed());
    }
    return out;
}

// Opens the host read-only. Once connected, the display name is replaced by ServerLinkHost; on
// failure the name stays as given and failure holds the error text.
HostState LookAt(const QString& shown, const QString& url) {
    HostState h;
    h.name = shown;
    try {
        auto c = OpenServerDatabase(url, OpenMode::ReadOnly);
        h.name = ServerLinkHost(*c);
        h.answers = true;
        auto q = c->prepare(
            "SELECT pg_is_in_recovery() AS R, CAST(pg_last_wal_replay_lsn() AS TEXT) AS L, "
            "current_setting('cluster_name') AS N");
        if (q.next()) {
            h.standby = q.boolean("R");
            h.replayLsn = q.text("L");
            // An empty cluster_name falls back to "walreceiver", the application_name PostgreSQL
            // gives a standby's stream when cluster_name is not set.
            h.walReceiverName = q.text("N").isEmpty() ? QString("walreceiver") : q.text("N");
        }
    } catch (const DbError& e) {
        h.failure = e.text();
    }
    return h;
}

// For each standby: its lag behind the primary and whether the primary waits for it, as the
// primary tells (pg_stat_replication).
QString StandbyText(const HostState& standby, Connection* primary) {
    QString text = "answers, standby";
    if (!primary) return text + ", lag unknown (no primary among the url's hosts answers)";
    try {
        auto q = primary->prepare(
            "SELECT sync_state AS S, "
            "pg_wal_lsn_diff(pg_current_wal_lsn(), CAST(? AS pg_lsn)) AS B, "
            "extract(epoch FROM replay_lag) AS G "
            "FROM pg_stat_replication WHERE application_name = ? "
            "ORDER BY abs(pg_wal_lsn_diff(replay_lsn, CAST(? AS pg_lsn))) NULLS LAST LIMIT 1");
        // The standby's replay position is bound twice: once for the lag and once for the
        // ordering.
        q.bindAll(standby.replayLsn, standby.walReceiverName, standby.replayLsn);
        if (!q.next()) return text + ", not streaming from the primary";
        const QString state = q.text("S");
        if (state.isEmpty())
            text +=
                ", synchronous unknown (the user may not read pg_stat_replication: grant "
                "pg_monitor)";
        else
            text += state == "sync" || state == "quorum" ? ", synchronous" : ", asynchronous";
        text += QString(", replay lag %1 bytes").arg(q.value("B").toLongLong());
        // Seconds appear only when the primary reports a replay_lag, with three decimals: 0.0123
        // shows as " (0.012 s)".
        if (!q.isNull("G")) text += QString(" (%1 s)").arg(q.value("G").toDouble(), 0, 'f', 3);
    } catch (const DbError& e) {
        // A failed query keeps the text built so far and appends the reason.
        text += ", lag unknown: " + e.text();
    }
    return text;
}

// A primary that waits for a synchronous standby of which none streams holds every commit.
QString HeldCommits(Connection& primary) {
    try {
        auto q = primary.prepare(
            "SELECT current_setting('synchronous_standby_names') AS S, "
            "(SELECT count(*) FROM pg_stat_replication WHERE sync_state IN ('sync', 'quorum')) "
            "AS N, (SELECT count(*) FROM pg_stat_replication WHERE sync_state IS NULL) AS U");
        // Commits are reported as held only when synchronous_standby_names is set, no stream is
        // sync or quorum, and no stream has an unreadable (null) state. The last condition keeps a
        // user who may not read pg_stat_replication from seeing a false hold.
        if (q.next() && !q.text("S").isEmpty() && q.int64("N") == 0 && q.int64("U") == 0)
            return QString(
                       ", holds every commit: no standby of synchronous_standby_names '%1' "
                       "streams")
                .arg(q.text("S"));
    } catch (const DbError&) {
    }
    return QString();
}

}  // namespace

bool CheckServerDatabase(const QString& url, QString& report) {
    const DatabaseServerTest test = TestDatabaseServer(url);
    bool ok = test.ok;
    QString line = test.text;
    if (ok) {
        try {
            // Opens a second, read-only connection to count the log rows.
            auto c = OpenServerDatabase(url.trimmed(), OpenMode::ReadOnly);
            if (c->hasTable("recorder")) {
                auto q = c->prepare("SELECT count(*) FROM recorder");
                q.next();
                line = QString("%1: ok, %2 log records")
                           .arg(UrlWithoutPassword(url.trimmed()))
                           .arg(q.value(0).toLongLong());
            } else {
                // Without recorder the check fails, and the line keeps the test's text saying that
                // the tables are not there yet.
                ok = false;
            }
        } catch (const DbError& e) {
            ok = false;
            line = e.text();
        }
    }
    // The summary line is written even when the test failed, and every host is still probed after
    // it.
    report += line + "\n";
    // Each host the url names: whether it answers, primary or standby.
    std::vector<HostState> hosts;
    std::unique_ptr<Connection> primary;
    for (const auto& [shown, one] : PerHostUrls(url.trimmed())) {
        hosts.push_back(LookAt(shown, one));
        // Only the first primary is kept. It is opened again because the connection made by LookAt
        // closes when LookAt returns.
        if (hosts.back().answers && !hosts.back().standby && !primary) {
            try {
                // When this open fails, primary stays null, so a later primary host can still be
                // tried.
                primary = OpenServerDatabase(one, OpenMode::ReadOnly);
            } catch (const DbError&) {
            }
        }
    }
    for (const HostState& h : hosts) {
        QString state;
        if (!h.answers) {
            state = "does not answer (" + h.failure.simplified() + ")";
            // Any host that does not answer fails the whole check.
            ok = false;
        } else if (h.standby) {
            state = StandbyText(h, primary.get());
        } else {
            // Every primary row reports what the kept primary's connection says.
            const QString held = primary ? HeldCommits(*primary) : QString();
            state = "answers, primary" + held;
            if (!held.isEmpty()) ok = false;
        }
        report += QString("  %1: %2\n").arg(h.name, state);
    }
    return ok;
}

QString LoadDatabaseUrl() {
    // An unset setting gives an empty address, meaning the data folder's files.
    return ReadSettingText(kDatabaseUrlSetting, QString()).trimmed();
}

void SaveDatabaseUrl(const QString& url) {
    WriteSettingText(kDatabaseUrlSetting, url.trimmed());
}

}  // namespace horalog
