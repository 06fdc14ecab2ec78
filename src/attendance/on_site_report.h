#pragma once
// The evacuation list: who is on site now, by group and name, as a printable document.

#include "common/datetime.h"
#include "people/on_site.h"
#include "printing/band_document.h"

namespace horalog {

inline constexpr const char* kOnSiteTitle = "On Site";

// "ANN                  [1234]  since 08:02 Dec 11  Front door"
QString OnSiteLine(const OnSitePerson& p);

ReportDocument OnSiteDocument(const OnSiteList& list, DateTime now);

}  // namespace horalog
