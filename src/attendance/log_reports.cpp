// Time Logs, Total Hours, Daily Individual and Who's IN / OUT.

#include <unordered_map>

#include "attendance/pair_finders.h"
#include "attendance/report_context.h"
#include "common/format.h"
#include "storage/decision.h"

namespace horalog::detail {

namespace {

// Record modes 0, 1 and 2 get a bracketed tag; any other mode yields an empty string, so its time
// prints with no tag.
QString ShortTag(int mode) {
    switch (mode) {
        case 0:
            return "[C]";
        case 1:
            return "[I]";
        case 2:
            return "[O]";
        default:
            return {};
    }
}

QString Card(const SelectedHolder& h) {
    return QString::number(h.holder.cardno);
}

// Time Logs: a row's records, a fixed number per line.
void TimeLogLine(const ReportContext& ctx, RecordCursor& rows, DayTrack& track, BandWriter& out) {
    QString text = "  ";
    // On GapLine the text holds the gap line and the cursor is not moved, so the caller's loop
    // comes back with the same record on its next call.
    const DayStep step = StartLine(ctx, track, rows.Current().systime, text);
    if (step == DayStep::GapLine) {
        out.Detail(text);
        return;
    }
    // The days-off suffix is worked out only when StartLine begins a new day, so further lines of
    // the same day carry none.
    const QString off = step == DayStep::NewDay ? DayOffSuffix(track) : QString();
    // A zero or negative setting falls back to 8 records per line.
    const int perLine = ctx.params.recordsPerLine > 0 ? ctx.params.recordsPerLine : 8;
    int placed = 0;
    // The line stops at the end of the rows, at the per-line limit, or at the first record of
    // another day, so one line never mixes days. For example, 11 records on one day with 8 per
    // line give a line of 8 here and leave 3 for the next call.
    while (!rows.AtEnd() && placed < perLine &&
           rows.Current().systime.dayNumber() == track.lastDate) {
        text += ctx.Time(rows.Current().systime) + ShortTag(rows.Current().mode);
        rows.Next();
        // A space after every second record groups the times in twos, e.g. "08:00[I]12:00[O]
        // 13:00[I]17:00[O] ".
        if (++placed % 2 == 0) text += ' ';
    }
    out.Detail(text, off);
}

// Total Hours: the span of the day and its duration.
void TotalHoursLine(const ReportContext& ctx, RecordCursor& rows, DayTrack& track,
                    qint64& totalTime, BandWriter& out) {
    QString text = "  ";
    const DateTime cur = rows.Current().systime;
    if (StartLine(ctx, track, cur, text) == DayStep::GapLine) {
        out.Detail(text);
        return;
    }
    // The cursor and the day's first time go to DaySpan, and the flag is true only when the
    // report's records of interest are InOut.
    const Pair pair = DaySpan(rows, cur, ctx.params.records == RecordsOfInterest::InOut);
    // With neither end found, the line says so and carries the day-off suffix, and nothing is
    // added to the total.
    if (!pair.HasIn() && !pair.HasOut()) {
        out.Detail(text + " No record matched", DayOffSuffix(track));
        return;
    }
    text += ctx.PairPart(pair.in, pair.inMode, " No IN");
    // An OUT time is printed only when it is later than the IN; an equal or earlier OUT shows no
    // time at this step.
    if (!pair.HasOut())
        text += ctx.PairPart(pair.out, pair.outMode, " No OUT");
    else if (pair.out > pair.in)
        text += ctx.Time(pair.out) + ModeTag(pair.outMode);
    // Only a complete pair counts. OUT after IN adds its seconds, e.g. 08:00 to 17:30 adds 34200
    // to totalTime. OUT before IN is marked Incorrect. Equal times add nothing and get no mark.
    if (pair.Complete()) {
        if (pair.out > pair.in) {
            const qint64 d = SecondsBetween(pair.in, pair.out);
            text += " " + FormatDurationParen(d);
            totalTime += d;
        } else if (pair.out < pair.in) {
            text += " Incorrect";
        }
    }
    out.Detail(text, DayOffSuffix(track));
}

}  // namespace

// Writes one block per holder: a heading, one line per call of the chosen line builder until the
// cursor ends, trailing lines, then totals. totalHours chooses Total Hours over Time Logs, and
// only Time Logs headings show the record count.
void BuildLogReport(bool totalHours, const ReportContext& ctx,
                    const std::vector<SelectedHolder>& holders, BandWriter& out) {
    for (const auto& h : holders) {
        ctx.Step();
        const auto rows = ctx.HolderRecords(h.holder.cardno);
        QString heading = " [" + Card(h) + "] " + h.holder.name;
        if (!totalHours) heading += " (" + QString::number(rows.size()) + " record(s))";
        out.Heading(heading, ctx.params.newPage);
        DayTrack track = StartTrack(ctx, h);
        qint64 totalTime = 0;
        RecordCursor cursor(rows);
        // The day state in track carries from one call to the next, so a holder's lines are
        // written strictly in the order of his records.
        while (!cursor.AtEnd()) {
            if (totalHours)
                TotalHoursLine(ctx, cursor, track, totalTime, out);
            else
                TimeLogLine(ctx, cursor, track, out);
        }
        QString trailing;
        while (TrailingLine(ctx, track, trailing)) out.Detail(trailing);
        // The day count comes from track.clockedDays; the time total is printed only in Total
        // Hours mode.
        QString total = " No of day(s) = " + QString::number(track.clockedDays) + " ";
        if (totalHours) total += "  Total Time=" + FormatTotal(totalTime);
        out.Total(total);
        if (const QString off = DaysOffTotal(track); !off.isEmpty()) out.Total(off);
        out.Blank();
    }
}

// For the single day of interest, writes per holder three blocks of times, one each for modes 0
// (CLOCK), 1 (IN) and 2 (OUT), then the holder's day-off text if any.
void BuildDailyIndividual(const ReportContext& ctx, const std::vector<SelectedHolder>& holders,
                          BandWriter& out) {
    // From and to are both the day of interest, so only that day's records are read.
    const DateRange day = DateRangeClause(ctx.params.dayOfInterest, ctx.params.dayOfInterest);
    // A zero or negative setting falls back to 6 times per line.
    const int perLine = ctx.params.recordsPerLine > 0 ? ctx.params.recordsPerLine : 6;
    static const char* const kLabels[] = {"  CLOCK  -", "  IN     -", "  OUT    -"};
    for (size_t i = 0; i < holders.size(); ++i) {
        const auto& h = holders[i];
        ctx.Step();
        // All records of the day are fetched, with no check of the door's decision, unlike Who's
        // IN / OUT.
        const auto rows = ctx.source.CardRecords(h.holder.cardno, RecordsOfInterest::All, day);
        out.Heading(" [" + Card(h) + "] " + h.holder.name + " (" + QString::number(rows.size()) +
                        " record(s))",
                    ctx.params.newPage);
        for (int mode = 0; mode <= 2; ++mode) {
            // Rows of other modes are never printed, wherever they sort.
            std::vector<DateTime> times;
            for (const auto& r : rows)
                if (r.mode == mode) times.push_back(WholeSeconds(r.systime));
            size_t next = 0;
            // The do-while prints the label line even when a mode has no times; continuation lines
            // carry only the dash. For example, 14 IN times at 6 per line give lines of 6, 6 and
            // 2.
            do {
                QString text = next == 0 ? kLabels[mode] : "         -";
                for (int k = 0; k < perLine && next < times.size(); ++k)
                    text += " " + ctx.Time(times[next++]);
                out.PlainDetail(text);
            } while (next < times.size());
        }
        if (const QString off = ctx.DayOffOfInterest(h); !off.isEmpty())
            out.PlainDetail("  " + off);
        // A blank line separates holders, with none after the last.
        if (i + 1 < holders.size()) out.Blank();
    }
}

void BuildWhosInOut(const ReportContext& ctx, const std::vector<SelectedHolder>& holders,
                    BandWriter& out) {
    // Per card: its last record of the day and the latest one before it of another mode,
    // gathered in one pass over the day's records the door let through.
    struct Latest {
        LogRecord last;
        bool hasOther = false;
        LogRecord other;
    };
    std::unordered_map<int, Latest> latest;
    const DateRange day = DateRangeClause(ctx.params.dayOfInterest, ctx.params.dayOfInterest);
    // One pass keeps, for each card, the last let-through record and the latest earlier one of
    // another mode, in the order ForEachRecord delivers them.
    ctx.source.ForEachRecord(day, [&](const LogRecord& r) {
        // A read the door refused leaves the holder where he was.
        if (!LetThrough(r.decision)) return true;
        // A card's first record creates its entry with hasOther false.
        auto [it, fresh] = latest.try_emplace(r.cardno);
        // other changes only when the mode changes. IN 08:00, OUT 12:00, OUT 12:05 leave last as
        // OUT 12:05 and other as IN 08:00.
        if (!fresh && it->second.last.mode != r.mode) {
            it->second.other = it->second.last;
            it->second.hasOther = true;
        }
        it->second.last = r;
        return true;
    });
    static const char* const kCategories[] = {"Who's CLOCK", "Who's IN", "Who's OUT", "No record"};
    // Categories 0 to 2 match the mode of a holder's last record; category 3 lists holders with no
    // let-through record that day.
    for (int c = 0; c <= 3; ++c) {
        out.Heading(QString(" ") + kCategories[c], ctx.params.newPage);
        int count = 0;
        for (const auto& h : holders) {
            // Step runs once per holder in each of the four categories.
            ctx.Step();
            auto it = latest.find(h.holder.cardno);
            QString text = "  " + h.holder.name;
            if (c == 3) {
                if (it != latest.end()) continue;
                // Not here, and not expected: the roll call should say so.
                if (const QString off = ctx.DayOffOfInterest(h); !off.isEmpty())
                    text = text.leftJustified(22, ' ') + ' ' + off;
            } else {
                // A holder whose last mode is outside 0 to 2 appears in no category, not even No
                // record.
                if (it == latest.end() || it->second.last.mode != c) continue;
                const DateTime last = WholeSeconds(it->second.last.systime);
                text = text.leftJustified(22, ' ') + ctx.Time(last);
                if (it->second.hasOther) {
                    const DateTime other = WholeSeconds(it->second.other.systime);
                    // The duration is the difference of the two times of day, e.g. OUT 17:30:00
                    // after IN 08:00:00 gives 34200 seconds.
                    text += " -" + ctx.Time(other) + " " + ModeTag(it->second.other.mode) +
                            FormatDurationParen(SecondsOfDay(last) - SecondsOfDay(other));
                }
            }
            out.Detail(text);
            ++count;
        }
        out.Total(count == 0   ? QString(" No person")
                  : count == 1 ? QString(" 1 person")
                               : " " + QString::number(count) + " persons");
        // A blank line separates categories, with none after No record.
        if (c < 3) out.Blank();
    }
}

}  // namespace horalog::detail
