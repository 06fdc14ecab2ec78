/*
 * Turns an OnSiteList into a printable ReportDocument: a heading with each group's count, one line
 * per person, and a grand total of everyone on site.
 */
#include "attendance/on_site_report.h"

#include "common/format.h"

namespace horalog {

QString OnSiteLine(const OnSitePerson& p) {
    const QString card = "[" + QString::number(p.card) + "]";
    // The name is padded to 20 characters and the bracketed card to 11, so columns line up in a
    // fixed-width font.
    return "  " + p.name.leftJustified(20, ' ') + " " + card.leftJustified(11, ' ') + " since " +
           FormatDateTime("HH:mm:ss mmm d", p.since) + "  " + p.door;
}

ReportDocument OnSiteDocument(const OnSiteList& list, DateTime now) {
    ReportDocument doc;
    doc.title = kOnSiteTitle;
    doc.rangeText = FormatDateTime("d/mmm/yyyy HH:mm:ss", now);
    doc.printedOn = now;
    BandWriter out(doc, false);
    // at walks list.people in order, giving the first g.count people to the first group and the
    // next ones to the next. People must therefore be stored in group order, and the group counts
    // may not add up to more than people.size().
    size_t at = 0;
    for (const OnSiteGroup& g : list.groups) {
        out.Heading(" " + OnSiteGroupTitle(g.name) + " - " + OnSiteCountText(g.count), false);
        for (int i = 0; i < g.count; ++i) out.Detail(OnSiteLine(list.people[at++]));
        out.Blank();
    }
    out.Total(" " + OnSiteCountText(int(list.people.size())));
    return doc;
}

}  // namespace horalog
