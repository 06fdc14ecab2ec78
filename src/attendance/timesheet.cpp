/*
 * Builds per-holder timesheets. ComputeTimesheet walks every day of the report period: it works
 * out the expected seconds from the holder's work group and days off, takes the day's span from
 * DaySpan, and measures late, early and overtime against the group's hours. LoadHandChanges
 * collects once the card/day pairs whose records were changed by hand, so each sheet can mark
 * those days. BuildTimesheets prints each holder under a new-page heading as a day table, totals,
 * signature lines and the period's closed or open state.
 */
#include "attendance/timesheet.h"

#include <algorithm>
#include <cmath>

#include "attendance/pair_finders.h"
#include "common/format.h"

namespace horalog {

namespace {

using detail::Earlier;
using detail::Later;
using detail::SecondsOfDay;

qint64 Length(DateTime from, DateTime to) {
    // The result is clamped to zero, so a range whose end is before its start (e.g. 17:00 to
    // 08:00) counts nothing.
    return std::max<qint64>(0, SecondsOfDay(to) - SecondsOfDay(from));
}

// The group's working time of a day it works.
qint64 DayHours(const WorkGroup& g, bool saturday) {
    // Weekdays always add both periods; a Saturday adds its second period only when the first is
    // enabled too.
    if (!saturday) return Length(g.wd_from_1, g.wd_to_1) + Length(g.wd_from_2, g.wd_to_2);
    qint64 s = g.sat_enable_1 ? Length(g.sat_from_1, g.sat_to_1) : 0;
    if (g.sat_enable_1 && g.sat_enable_2) s += Length(g.sat_from_2, g.sat_to_2);
    return s;
}

// Late, early and overtime of a complete day against the day's hours, as First In / Last Out
// measures them; false when the holder came after the day's end (an error day).
bool Measure(const WorkGroup& h, bool saturday, const Pair& pair, TimesheetDay& day) {
    // Saturday times apply only when the first Saturday period is enabled; otherwise the weekday
    // times are used.
    const bool sat = saturday && h.sat_enable_1;
    const DateTime start = sat ? h.sat_from_1 : h.wd_from_1;
    // The day ends at the second period's end when there is one, else at the first period's end.
    const DateTime end = sat ? (h.sat_enable_2 ? h.sat_to_2 : h.sat_to_1) : h.wd_to_2;
    // An IN after the day's end returns false, and late, early and overtime stay unset.
    if (Later(pair.in, end)) return false;
    // For example, a start of 08:00 and an IN at 08:12 give a late of 720 seconds.
    if (Later(pair.in, start)) day.late = SecondsOfDay(pair.in) - SecondsOfDay(start);
    // An OUT exactly at the end takes the overtime branch with a surplus of 0. An OUT of 17:45
    // against an end of 17:00 passes 2700 seconds to OvertimeRule.
    if (Earlier(pair.out, end))
        day.early = SecondsOfDay(end) - SecondsOfDay(pair.out);
    else
        day.overtime =
            OvertimeRule(SecondsOfDay(pair.out) - SecondsOfDay(end), h.ot_min, h.ot_multi, 0);
    return true;
}

}  // namespace

HandChanges LoadHandChanges(const detail::ReportContext& ctx) {
    HandChanges out;
    // Each entry is keyed by card and day number, so ComputeTimesheet can test any day with one
    // lookup.
    for (const auto& [card, day] :
         ctx.source.HandChangedDays(ctx.period.from.date(), ctx.period.to.date()))
        out.emplace(card, DateTime::fromDate(day).dayNumber());
    return out;
}

Timesheet ComputeTimesheet(const detail::ReportContext& ctx, const SelectedHolder& h,
                           const HandChanges& byHand) {
    Timesheet sheet{h, {}, {}};
    const WorkGroup group = ctx.GroupOf(h);
    const HolderDays daysOff = ctx.DaysOff(h);
    const auto rows = ctx.HolderRecords(h.holder.cardno);
    const bool byMode = ctx.params.records == RecordsOfInterest::InOut;
    RecordCursor cursor(rows);
    TimesheetTotals& t = sheet.totals;
    // The period runs from its first day number to its last, both included.
    const int last = ctx.period.to.dayNumber();
    for (int n = ctx.period.from.dayNumber(); n <= last; ++n) {
        TimesheetDay day;
        const DateTime date = DateTime(double(n));
        day.date = date.date();
        // In QDate's numbering 6 is Saturday.
        const bool saturday = day.date.dayOfWeek() == 6;
        const bool works = GroupWorksOn(group, day.date.dayOfWeek());
        const DayOff* off = daysOff.At(n);
        if (works) {
            const double hours = double(DayHours(group, saturday));
            const double share = off ? std::min(1.0, off->paidShare) : 0.0;
            const double fixed = off ? off->paidHours * 3600 : 0.0;
            // The share is capped at 1 and the result at zero. An 8-hour day is 28800 s; a
            // paidShare of 0.5 gives 14400, and a paidHours of 1 with no share gives 25200.
            day.expected = std::max<qint64>(0, std::llround(hours * (1 - share) - fixed));
        }
        while (!cursor.AtEnd() && cursor.Current().systime.dayNumber() < n) cursor.Next();
        if (cursor.OnDate(date)) {
            const Pair pair = DaySpan(cursor, cursor.Current().systime, byMode);
            day.in = pair.in;
            day.inMode = pair.inMode;
            day.out = pair.out;
            day.outMode = pair.outMode;
            // Work counts only on a complete day whose OUT is after its IN; any other day is
            // Incorrect and nothing is measured.
            if (pair.Complete() && pair.out > pair.in) {
                day.worked = SecondsBetween(pair.in, pair.out);
                day.status = "OK";
                // Measuring happens only on working days that are not wholly off. A part-day off
                // shifts the hours on a copy of the group, so the next day still sees the group
                // unchanged.
                if (works && !(off && off->WholeDay())) {
                    WorkGroup hours = group;
                    if (off) MoveForHalfDay(hours, *off, saturday);
                    if (!Measure(hours, saturday, pair, day)) day.status = "Error";
                }
            } else {
                day.status = "Incorrect";
            }
        } else {
            // A day with no records shows the day-off text, else "No record" on a working day,
            // else nothing.
            day.status = off ? off->text : works ? QString("No record") : QString();
        }
        if (off) day.dayOff = off->text;
        day.byHand = byHand.count({h.holder.cardno, n}) > 0;
        // daysWorked counts only days with a positive worked time.
        if (day.worked > 0) ++t.daysWorked;
        t.worked += day.worked;
        t.expected += day.expected;
        t.late += day.late;
        t.early += day.early;
        t.overtime += day.overtime;
        sheet.days.push_back(day);
    }
    t.absent = daysOff.Summary();
    return sheet;
}

namespace detail {

namespace {

QString Both(qint64 seconds) {
    return HoursMinutes(seconds) + " = " + DecimalHours(seconds) + " h";
}

// A day's duration; under a minute it would read 0:00, so it stays blank (the totals keep it).
QString Cell(qint64 seconds, int width) {
    return (seconds >= 60 ? HoursMinutes(seconds) : QString()).rightJustified(width);
}

}  // namespace

void BuildTimesheets(const ReportContext& ctx, const std::vector<SelectedHolder>& holders,
                     BandWriter& out) {
    const HandChanges byHand = LoadHandChanges(ctx);
    const PeriodState closed = ctx.source.ClosedPeriod();
    // The closed state is printed only when the closed period covers the end of the report period;
    // otherwise the period reads "open".
    const QString state = closed.Closes(ctx.period.to.date()) ? closed.Text() : QString("open");
    for (const SelectedHolder& h : holders) {
        ctx.Step();
        const Timesheet sheet = ComputeTimesheet(ctx, h, byHand);
        out.Heading(" [" + QString::number(h.holder.cardno) + "] " + h.holder.name + " (" +
                        h.groupName + ")",
                    true);
        out.PlainDetail("   " + QString("Date").leftJustified(10) +
                        QString("In").rightJustified(8) + "  " + QString("Out").rightJustified(8) +
                        QString("Worked").rightJustified(9) + QString("Late").rightJustified(9) +
                        QString("Early").rightJustified(9) +
                        QString("Overtime").rightJustified(10) + "  Day off");
        bool anyByHand = false;
        for (const TimesheetDay& d : sheet.days) {
            anyByHand = anyByHand || d.byHand;
            auto time = [](DateTime t) {
                // A time value of 0 means no time, which prints as a blank cell.
                return (t.value != 0 ? FormatDateTime("HH:mm", t) : QString()).rightJustified(8);
            };
            QString line = QString(d.byHand ? " * " : "   ") + d.date.toString("ddd dd MMM") +
                           time(d.in) + "  " + time(d.out) + Cell(d.worked, 9) + Cell(d.late, 9) +
                           Cell(d.early, 9) + Cell(d.overtime, 10);
            // The note shows the day-off text first. Failing that, it shows the status only when
            // it is Incorrect or Error; OK, No record and empty give no note.
            const QString note = !d.dayOff.isEmpty() ? d.dayOff
                                 : d.status == "OK" || d.status == "No record" || d.status.isEmpty()
                                     ? QString()
                                     : d.status;
            // Trailing spaces are trimmed only when no note follows.
            if (note.isEmpty())
                while (line.endsWith(' ')) line.chop(1);
            out.Detail(line, note.isEmpty() ? QString() : "  " + note);
        }
        const TimesheetTotals& t = sheet.totals;
        out.Total(QString(" Days worked %1   Worked %2   Expected %3   Balance %4")
                      .arg(t.daysWorked)
                      .arg(Both(t.worked), Both(t.expected),
                           (t.Balance() > 0 ? "+" : "") + Both(t.Balance())));
        out.Total(QString(" Overtime %1   Late %2   Early leave %3")
                      .arg(Both(t.overtime), Both(t.late), Both(t.early)));
        if (!t.absent.isEmpty()) out.Total(" " + t.absent);
        out.Blank();
        // The footnote explaining "*" is printed only if at least one day was marked.
        if (anyByHand) out.PlainDetail(" * records of the day changed by hand");
        out.PlainDetail(
            " Employee: __________________ Date: ________   "
            "Supervisor: __________________ Date: ________");
        out.PlainDetail(" Period: " + state);
    }
}

}  // namespace detail

}  // namespace horalog
