// Who is on site: the holders whose last read a door let through was IN.

#include "people/on_site.h"

#include <gtest/gtest.h>

#include "attendance/on_site_report.h"
#include "printing/report_renderer.h"
#include "storage/decision.h"
#include "storage/engines.h"
#include "storage/log_table.h"
#include "storage/lookups.h"
#include "storage/postgres_driver.h"
#include "storage/staff_table.h"
#include "storage/stations.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

class OnSite : public EngineFixture {
protected:
    void holder(int card, const QString& name, int group) {
        HolderRecord h;
        h.cardno = card;
        h.name = name;
        h.workgrp = group;
        StaffTable(src()).append(h);
    }
    void read(int card, int minute, int mode, Decision d, const QString& station = {}) {
        LogRecord r{0, EncodeDateTime(2026, 12, 11, 8, minute, 0), card, mode, 1, 0};
        r.station = station;
        r.decision = int(d);
        LogTable(att()).append(r);
    }
};

// One holder per rule; the list is by group and name, with a count per group.
TEST_P(OnSite, ListsWhoseLastLetThroughReadIsIn) {
    src().execute("INSERT INTO gid (DESCX) VALUES ('WAREHOUSE')");
    const int warehouse = GroupIdOf(src(), "WAREHOUSE");
    holder(1, "ANN", 1);            // in
    holder(2, "BOB", 1);            // in and out again
    holder(3, "CAROL", warehouse);  // refused on the way out: still in
    holder(4, "DAN", 1);            // refused on the way in: not in
    holder(5, "EVE", warehouse);    // out, then refused on the way in: still out
    holder(6, "FRED", 1);           // read before decisions were kept: counts
    holder(7, "GIL", 1);            // a stand-alone reader's read: counts
    holder(8, "HAL", 1);            // in, then a CLOCK read: the door's reads decide
    holder(9, "IDA", 1);            // no read at all
    read(1, 1, 1, Decision::Admitted);
    read(2, 2, 1, Decision::Admitted);
    read(2, 3, 2, Decision::Admitted);
    read(3, 4, 1, Decision::Admitted);
    read(3, 5, 2, Decision::AntiPassback);
    read(4, 6, 1, Decision::NoRight);
    read(5, 7, 2, Decision::Admitted);
    read(5, 8, 1, Decision::OutsideSchedule);
    read(6, 9, 1, Decision::Unknown);
    read(7, 10, 1, Decision::StoredRead);
    read(8, 11, 1, Decision::Admitted);
    read(8, 12, 0, Decision::Accepted);
    read(999, 13, 1, Decision::UnknownCard);
    read(-1, 14, 1, Decision::Bypass);

    ReaderNames readers;
    readers[0] = "Front door";
    const OnSiteList list = ReadOnSite(att(), src(), readers);
    std::vector<std::pair<QString, QString>> people;
    for (const OnSitePerson& p : list.people) people.emplace_back(p.group, p.name);
    const QString general = GroupName(src(), 1);
    EXPECT_EQ(people, (std::vector<std::pair<QString, QString>>{{general, "ANN"},
                                                                {general, "FRED"},
                                                                {general, "GIL"},
                                                                {general, "HAL"},
                                                                {"WAREHOUSE", "CAROL"}}));
    ASSERT_EQ(list.groups.size(), 2u);
    EXPECT_EQ(list.groups[0].count, 4);
    EXPECT_EQ(list.groups[1].count, 1);
    EXPECT_EQ(list.people[0].since, EncodeDateTime(2026, 12, 11, 8, 1, 0));
    EXPECT_EQ(list.people[0].door, "Front door");
    EXPECT_EQ(list.newestRead, NewestReadId(att()));

    const QStringList lines =
        DocumentTextLines(OnSiteDocument(list, EncodeDateTime(2026, 12, 11, 9, 0, 0)));
    EXPECT_TRUE(lines.contains(" WAREHOUSE - 1 person on site")) << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.contains("  CAROL                [3]         since 08:04:00 Dec 11  Front door"))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), " 5 persons on site");
}

// With several stations on one server the list covers them all and names each door with its
// station.
TEST(OnSiteStations, CoversEveryStation) {
    HORALOG_NEW_SERVER_DATABASE(url);
    auto c = OpenServerDatabase(url, OpenMode::ReadWrite);
    UpgradeServerSchema(*c);
    for (const char* station : {"Front gate", "Warehouse"}) {
        c->setStation(station);
        EnsureStationReaders(*c);
        auto d = c->prepare("UPDATE reader SET \"DESC\" = ? WHERE STATION = ? AND PORTNO = 1");
        d.bindAll(QString(station) + " door", QString(station));
        d.exec();
    }
    int card = 1;
    for (const char* station : {"Front gate", "Warehouse"}) {
        HolderRecord h;
        h.cardno = card;
        h.name = QString("HOLDER %1").arg(card);
        StaffTable(*c).append(h);
        LogRecord r{0, EncodeDateTime(2026, 12, 11, 8, card, 0), card, 1, 1, 1, station};
        r.decision = int(Decision::Admitted);
        LogTable(*c).append(r);
        ++card;
    }
    const OnSiteList list = ReadOnSite(*c, *c, ReaderNames{});
    ASSERT_EQ(list.people.size(), 2u);
    EXPECT_EQ(list.people[0].station, "Front gate");
    EXPECT_TRUE(list.people[0].door.contains("Front gate door"))
        << list.people[0].door.toStdString();
    EXPECT_EQ(list.people[1].station, "Warehouse");
    EXPECT_TRUE(list.people[1].door.contains("Warehouse door"))
        << list.people[1].door.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, OnSite, kBothEngines, EngineName);

}  // namespace
