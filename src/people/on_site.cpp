#include "people/on_site.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <tuple>

#include "storage/decision.h"
#include "storage/stations.h"

namespace horalog {

namespace {
// The refusals and the bypass press as SQL: the same set as LetThrough, so that one indexed
// look per holder finds his newest passage without walking his refused reads one by one.
QString NotLetThrough() {
    QStringList codes;
    for (int d = 0; d < 256; ++d)
        if (!LetThrough(d)) codes << QString::number(d);
    return codes.join(", ");
}
}  // namespace

QString OnSiteCountText(int count) {
    if (count == 0) return "No person on site";
    return QString::number(count) + (count == 1 ? " person" : " persons") + " on site";
}

QString OnSiteGroupTitle(const QString& group) {
    return group.isEmpty() ? QString("(no group)") : group;
}

qint64 NewestReadId(Connection& att) {
    auto q = att.prepare("SELECT max(ID) FROM recorder");
    return q.next() ? q.value(0).toLongLong() : 0;
}

OnSiteList ReadOnSite(Connection& att, Connection& src, const ReaderNames& readers) {
    // One snapshot of the log for the whole list: consistent, and the engine checks for other
    // writers once rather than at each of the thousands of looks. A plain BEGIN takes no write
    // lock, so it also works on a read-only connection.
    const bool snapshot = !att.inTransaction();
    if (snapshot) att.execute("BEGIN");
    struct EndSnapshot {
        Connection& c;
        bool on;
        ~EndSnapshot() {
            if (!on) return;
            try {
                c.execute("COMMIT");
            } catch (const DbError&) {
            }
        }
    } endSnapshot{att, snapshot};
    OnSiteList list;
    list.newestRead = NewestReadId(att);
    QHash<int, QString> groups;
    {
        auto g = src.prepare("SELECT ID, DESCX FROM gid");
        while (g.next()) groups.insert(g.integer("ID"), g.text("DESCX"));
    }
    const StationReaderNames stations = StationReaderNames::Load(src);
    // The holder's newest IN or OUT read the door let through.
    const QString newestPassage =
        QString("SELECT %1 FROM recorder WHERE CARDNO = %2 AND MODE IN (1, 2) AND "
                "(DECISION & 255) NOT IN (%3) ORDER BY SYSTIME DESC LIMIT 1")
            .arg("%1", "%2", NotLetThrough());
    // Columns by position (this runs once per holder): the holder's CARDNO, NAME, WORKGRP, and
    // from column `at` on the read's MODE, SYSTIME, READER, STATION.
    auto add = [&](const Statement& holder, const Statement& read, int at) {
        OnSitePerson p;
        p.card = holder.value(0).toInt();
        p.name = holder.value(1).toString();
        p.group = groups.value(holder.value(2).toInt());
        p.since = DateTime(read.value(at + 1).toDouble());
        p.reader = read.value(at + 2).toInt();
        p.station = read.value(at + 3).toString();
        p.door = stations.name(p.station, p.reader, readers);
        list.people.push_back(std::move(p));
    };
    if (att.hasTable("staffs")) {
        // Holders and log in one database (a server): one statement, not a round trip each.
        // Thousands of small index looks gain nothing from compiling the plan.
        att.execute("SET LOCAL jit = off");
        auto q = att.prepare(
            "SELECT s.CARDNO, s.NAME, s.WORKGRP, r.MODE, r.SYSTIME, r.READER, r.STATION "
            "FROM staffs s CROSS JOIN LATERAL (" +
            newestPassage.arg("MODE, SYSTIME, READER, STATION", "s.CARDNO") +
            ") r WHERE r.MODE = 1");
        while (q.next()) add(q, q, 3);
    } else {
        auto last = att.prepare(newestPassage.arg("MODE, SYSTIME, READER, STATION", "?"));
        auto holders = src.prepare("SELECT CARDNO, NAME, WORKGRP FROM staffs");
        while (holders.next()) {
            last.reset();
            last.bindAll(holders.value(0).toInt());
            if (last.next() && last.value(0).toInt() == 1) add(holders, last, 0);
        }
        last.reset();
    }
    std::sort(list.people.begin(), list.people.end(), [](const auto& a, const auto& b) {
        return std::tie(a.group, a.name, a.card) < std::tie(b.group, b.name, b.card);
    });
    for (const OnSitePerson& p : list.people) {
        if (list.groups.empty() || list.groups.back().name != p.group)
            list.groups.push_back({p.group, 0});
        ++list.groups.back().count;
    }
    return list;
}

}  // namespace horalog
