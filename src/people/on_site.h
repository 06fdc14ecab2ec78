#pragma once
// Who is on site now: every holder whose last read the door let through (at an IN or OUT
// reader, any station) was IN. The evacuation roll, so a refused read changes nothing.

#include <QString>
#include <vector>

#include "common/datetime.h"
#include "storage/database.h"
#include "storage/lookups.h"

namespace horalog {

struct OnSitePerson {
    int card = 0;
    QString name;
    QString group;
    DateTime since;  // the IN read
    int reader = 0;  // its port at its station
    QString station;
    QString door;  // the reader's name as the live log shows it
};

struct OnSiteGroup {
    QString name;
    int count = 0;
};

struct OnSiteList {
    std::vector<OnSitePerson> people;  // by group, then name
    std::vector<OnSiteGroup> groups;   // those with someone on site, by name
    qint64 newestRead = 0;             // the log's newest row id when the list was read
};

// Reads the list: one indexed look per holder at his newest let-through IN or OUT read.
// readers names the ports of this station (the live log's way with several stations).
OnSiteList ReadOnSite(Connection& att, Connection& src, const ReaderNames& readers);

// "No person on site", "1 person on site", "12 persons on site"
QString OnSiteCountText(int count);
// A group's name in the list's counts and headings; "(no group)" for a holder without one.
QString OnSiteGroupTitle(const QString& group);

// The log's newest row id (0 for an empty log): the list is read again when it moves.
qint64 NewestReadId(Connection& att);

}  // namespace horalog
