// Every printout rendered to PDF with the values that make columns move (a long name and group,
// days with remarks and status words, a day off, three-digit hour totals), read back with
// pdftotext -bbox: the times of the detail lines must stand in columns.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "attendance/report_fixture.h"
#include "printing/report_renderer.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

struct Word {
    QString text;
    int page;
    double x0, x1, y0, y1;  // points
};

std::vector<Word> PdfWords(const QString& path) {
    QProcess p;
    p.start("/usr/bin/pdftotext", {"-bbox", path, "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    int page = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == "<page ") {
            ++page;
            continue;
        }
        words.push_back({m.captured(5), page, m.captured(1).toDouble(), m.captured(3).toDouble(),
                         m.captured(2).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// June 2004 for one holder whose name and group fill their fields: every weekday in at 08:50
// and out at 23:30 (six hours of overtime a day, over a hundred in the month), with a late and
// early day, a day without OUT, a day of three pairs, a CLOCK day, a week of vacation, a morning
// off and a holiday, both with reads.
ReportFixture LongMonth() {
    ReportFixture fx;
    fx.source = MemoryReportSource();
    fx.source.AddGroup(OfficeGroup(1, "MAINTENANCE AND FACILITIES NIGHT"));
    fx.source.AddHolder(101, "MAXIMILIAN ROSEN", 1, false);
    for (int day = 1; day <= 30; ++day) {
        const QDate date(2004, 6, day);
        if (date.dayOfWeek() == 7 || (day >= 14 && day <= 18)) continue;
        const QString d = date.toString("yyyy-MM-dd ");
        const auto at = [&](const char* time) { return At(qPrintable(d + time)); };
        if (day == 2) {
            fx.source.AddRecord(at("09:17:00"), 101, 1);
            fx.source.AddRecord(at("16:40:00"), 101, 2);
        } else if (day == 3) {
            fx.source.AddRecord(at("08:50:00"), 101, 1);
        } else if (day == 4) {
            int mode = 1;
            for (const char* t :
                 {"08:50:00", "12:00:00", "13:00:00", "17:00:00", "18:00:00", "23:30:00"}) {
                fx.source.AddRecord(at(t), 101, mode);
                mode = 3 - mode;
            }
        } else if (day == 5) {
            fx.source.AddRecord(at("08:50:00"), 101, 0);
            fx.source.AddRecord(at("23:30:00"), 101, 0);
        } else {
            fx.source.AddRecord(at("08:50:00"), 101, 1);
            fx.source.AddRecord(at("23:30:00"), 101, 2);
        }
    }
    Absence vacation;
    vacation.cardno = 101;
    vacation.from = QDate(2004, 6, 14);
    vacation.to = QDate(2004, 6, 18);
    vacation.type = "V";
    fx.source.AddAbsence(vacation);
    Absence half = vacation;  // a morning off on a day with reads
    half.from = half.to = QDate(2004, 6, 22);
    half.half = HalfDay::First;
    fx.source.AddAbsence(half);
    fx.source.AddHoliday(QDate(2004, 6, 24), "Midsummer");
    return fx;
}

TEST(PrintoutColumns, TimesOfEveryDetailLineStandInColumns) {
    const struct {
        ReportKind kind;
        int recordFormat;
        int recordsPerLine = 4;
    } cases[] = {
        {ReportKind::FirstLast, 1},       {ReportKind::FirstLast, 0},
        {ReportKind::TwoSession, 1},      {ReportKind::FirstLastOvernight, 2},
        {ReportKind::TotalHours, 1},      {ReportKind::TotalHoursDetail, 1},
        {ReportKind::TimeLogs, 1},        {ReportKind::TimeLogs, 0, 8},
        {ReportKind::DailyIndividual, 1}, {ReportKind::WhosInOut, 1},
        {ReportKind::Timesheet, 1},
    };
    ReportFixture fx = LongMonth();
    // A time, maybe after "AM"/"PM" and before its mode tag: "AM08:50:00[IN]", "(130:00:00".
    static const QRegularExpression time(R"(^\(?(?:AM|PM)?\d{1,3}:\d{2}(?::\d{2})?)");
    for (const auto& c : cases) {
        const QString name = ReportTitle(c.kind, ReportFixture::Params());
        SCOPED_TRACE(name.toStdString() + " format " + std::to_string(c.recordFormat) + ", " +
                     std::to_string(c.recordsPerLine) + " per line");
        ReportParameters p = ReportFixture::Params();
        p.rangeFrom = At("2004-06-01");
        p.rangeTo = At("2004-06-30");
        p.recordFormat = c.recordFormat;
        p.recordsPerLine = c.recordsPerLine;
        p.blankLines = true;
        p.dayOfInterest = At("2004-06-04");  // the day of three pairs
        const ReportDocument doc = fx.Build(c.kind, p);
        ASSERT_FALSE(doc.Empty());
        QTemporaryDir dir;
        const QString pdf = dir.filePath("r.pdf");
        ASSERT_TRUE(WriteReportPdf(doc, pdf));
        // Lines by page and height; the footer's "Printed on" time is not a column.
        std::map<std::pair<int, int>, std::vector<const Word*>> lines;
        const auto words = PdfWords(pdf);
        for (const Word& w : words) lines[{w.page, int(std::lround(w.y0 * 2))}].push_back(&w);
        // Only detail lines are fixed-pitch: headings, totals and the footer are not columns.
        QSet<QString> notDetail{};
        for (const Band& b : doc.bands)
            if (b.kind != BandKind::Detail) notDetail.insert(b.text.simplified());
        std::vector<double> edges;  // right edges of the times: durations are right-aligned
        double pitch = 0;           // the width of a character of the detail lines
        QStringList text;
        for (const auto& [at, line] : lines) {
            QStringList joined;
            for (const Word* w : line) joined << w->text;
            if (notDetail.contains(joined.join(' ')) || joined.front() == "Printed") continue;
            text << joined.join(' ');
            for (const Word* w : line) {
                const auto m = time.match(w->text);
                if (!m.hasMatch()) continue;
                pitch = (w->x1 - w->x0) / w->text.size();
                edges.push_back(w->x0 + pitch * m.capturedLength());
            }
        }
        ASSERT_FALSE(edges.empty()) << text.join('\n').toStdString();
        std::sort(edges.begin(), edges.end());
        std::vector<double> columns;
        for (double x : edges)
            if (columns.empty() || x - columns.back() > 0.5) columns.push_back(x);
        QStringList at;
        for (double x : columns) at << QString::number(x, 'f', 1);
        // Columns are at least a short time ("0:17") apart; a time that moved by a few
        // characters stands closer than that to the column it left.
        for (size_t i = 1; i < columns.size(); ++i)
            EXPECT_GE(columns[i] - columns[i - 1], 4 * pitch) << at.join(' ').toStdString() << "\n"
                                                              << text.join('\n').toStdString();
    }
}

}  // namespace
