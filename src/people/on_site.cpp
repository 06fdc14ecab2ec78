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

qint64 NewestReadId(Connection& att) {
    auto q = att.prepare("SELECT max(ID) FROM recorder");
    return q.next() ? q.value(0).toLongLong() : 0;
}

OnSiteList ReadOnSite(Connection& att, Connection& src, const ReaderNames& readers) {
    OnSiteList list;
    list.newestRead = NewestReadId(att);
    QHash<int, QString> groups;
    {
        auto g = src.prepare("SELECT ID, DESCX FROM gid");
        while (g.next()) groups.insert(g.integer("ID"), g.text("DESCX"));
    }
    const StationReaderNames stations = StationReaderNames::Load(src);
    auto last = att.prepare(
        QString("SELECT MODE, SYSTIME, READER, STATION FROM recorder WHERE CARDNO = ? AND "
                "MODE IN (1, 2) AND (DECISION & 255) NOT IN (%1) "
                "ORDER BY SYSTIME DESC, ID DESC LIMIT 1")
            .arg(NotLetThrough()));
    auto holders = src.prepare("SELECT CARDNO, NAME, WORKGRP FROM staffs");
    while (holders.next()) {
        last.reset();
        last.bindAll(holders.integer("CARDNO"));
        if (!last.next() || last.integer("MODE") != 1) continue;
        OnSitePerson p;
        p.card = holders.integer("CARDNO");
        p.name = holders.text("NAME");
        p.group = groups.value(holders.integer("WORKGRP"));
        p.since = last.dateTime("SYSTIME");
        p.reader = last.integer("READER");
        p.station = last.text("STATION");
        p.door = stations.name(p.station, p.reader, readers);
        list.people.push_back(std::move(p));
    }
    last.reset();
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
