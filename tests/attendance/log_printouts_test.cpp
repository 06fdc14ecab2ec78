// Time Logs, Daily Individual and Who's IN / OUT.

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "storage/decision.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

TEST(TimeLogs, RecordsPerLineAndContinuation) {
    ReportFixture f;
    f.Add(101, {{"2004-06-26 08:00", 1},
                {"2004-06-26 12:00", 2},
                {"2004-06-26 13:00", 1},
                {"2004-06-26 17:00", 2},
                {"2004-06-26 18:00", 1},
                {"2004-06-26 19:00", 2}});
    // Six records on one day with four per line: 08:00 to 17:00 fill the first line, with two
    // blanks between IN/OUT pairs, and 18:00 and 19:00 go on a continuation led by kCont instead
    // of the date; the day count stays 1.
    auto p = ReportFixture::Params();
    p.recordsPerLine = 4;
    const auto doc = f.Build(ReportKind::TimeLogs, p);
    EXPECT_EQ(doc.title, "Time Logs (All)");
    EXPECT_EQ(AllTexts(doc),
              (std::vector<std::string>{
                  "H: [101] ALICE (6 record(s))",
                  "D:  Jun 26, 2004 Sat - 08:00:00[I] 12:00:00[O]  13:00:00[I] 17:00:00[O] ",
                  "D:" + kCont + " 18:00:00[I] 19:00:00[O] ", "T: No of day(s) = 1 ", "B:"}));
}

TEST(TimeLogs, BlankLinesFillTheGapsButNotTheDayCount) {
    for (bool blank : {true, false}) {
        ReportFixture f;
        f.source.AddHolder(102, "BRUNO", 1, false);
        // Mode 0 prints as [C] and mode 3 prints with no tag at all, as in "17:00 ".
        f.Add(101, {{"2004-06-21 08:00", 0}, {"2004-06-24 08:00", 0}, {"2004-06-24 17:00", 3}});
        auto p = ReportFixture::Params();
        p.recordFormat = 3;  // " HH:mm"
        // With blankLines, Jun 22 and 23 get "No record" lines, yet the day count stays 2 in both
        // runs; BRUNO, with no records, gets a heading and a zero total either way.
        p.blankLines = blank;
        const auto doc = f.Build(ReportKind::TimeLogs, p);
        std::vector<std::string> expected = {"H: [101] ALICE (3 record(s))",
                                             "D:  Jun 21, 2004 Mon - 08:00[C]"};
        if (blank) {
            expected.push_back("D:  Jun 22, 2004 Tue - No record");
            expected.push_back("D:  Jun 23, 2004 Wed - No record");
        }
        for (const char* s : {"D:  Jun 24, 2004 Thu - 08:00[C] 17:00 ", "T: No of day(s) = 2 ",
                              "B:", "H: [102] BRUNO (0 record(s))", "T: No of day(s) = 0 ", "B:"})
            expected.push_back(s);
        EXPECT_EQ(AllTexts(doc), expected) << blank;
    }
}

TEST(DailyIndividual, GroupsByModeWithContinuations) {
    ReportFixture f;
    f.source.AddHolder(102, "BRUNO", 1, false);
    f.Add(101, {{"2004-06-23 08:00", 1},
                {"2004-06-23 13:00", 1},
                {"2004-06-23 18:00", 1},
                {"2004-06-23 19:00", 7},
                {"2004-06-22 09:00", 2}});
    // BRUNO's rows are added out of time order, 07:00 before 06:00, and still come out under their
    // modes: the 06:00 CLOCK and the 07:00 OUT.
    f.Add(102, {{"2004-06-23 07:00", 2}, {"2004-06-23 06:00", 0}});
    auto p = ReportFixture::Params();
    p.dayOfInterest = At("2004-06-23");
    // Two records per line: ALICE's three IN records give 08:00 and 13:00 on the IN line and 18:00
    // on a continuation with an empty mode column. Her count of 4 leaves out the Jun 22 record,
    // which is outside the day of interest.
    p.recordsPerLine = 2;
    p.enhanced = true;
    const auto doc = f.Build(ReportKind::DailyIndividual, p);
    EXPECT_EQ(doc.title, "Daily Individual Report");
    EXPECT_EQ(doc.rangeText, "23/Jun/2004");
    EXPECT_EQ(AllTexts(doc),
              (std::vector<std::string>{
                  "H: [101] ALICE (4 record(s))",  // the mode-7 row counts, is not printed
                  "D:  CLOCK  -", "D:  IN     -  08:00:00  13:00:00", "D:         -  18:00:00",
                  "D:  OUT    -", "B:", "H: [102] BRUNO (2 record(s))", "D:  CLOCK  -  06:00:00",
                  "D:  IN     -", "D:  OUT    -  07:00:00"}));
    // enhanced is on, so the first band, ALICE's heading, gets the yellow fill.
    EXPECT_EQ(doc.bands[0].fill, BandFill::Yellow);
}

TEST(WhosInOut, CategoriesByTheLastRecordOfTheDay) {
    ReportFixture f;
    f.source.AddHolder(102, "BOB", 1, false);
    f.source.AddHolder(103, "CAROL", 1, false);
    f.source.AddHolder(104, "DAN", 1, false);
    // ALICE ends the day with the 13:05 IN, so she is IN; her line shows that time, the 12:00 OUT
    // before it and the gap, 13:05 - 12:00 = 01:05.
    f.Add(101, {{"2004-06-23 08:00", 1}, {"2004-06-23 12:00", 2}, {"2004-06-23 13:05", 1}});
    f.Add(102, {{"2004-06-23 08:00", 1}, {"2004-06-22 17:00", 2}});
    // DAN's last record is the 09:30 CLOCK; the record shown against it is the 07:00 OUT, not the
    // 09:00 CLOCK, giving 09:30 - 07:00 = 02:30.
    f.Add(104, {{"2004-06-23 07:00", 2}, {"2004-06-23 09:00", 0}, {"2004-06-23 09:30", 0}});
    // CAROL's only record is on Jun 24, so on Jun 23 she falls under "No record"; BOB's Jun 22 OUT
    // is ignored, leaving his 08:00 IN alone.
    f.Add(103, {{"2004-06-24 08:00", 1}});  // another day
    auto p = ReportFixture::Params();
    p.dayOfInterest = At("2004-06-23");
    // newPage puts a page break after each category's blank band, but none after the last
    // category.
    p.newPage = true;
    const auto doc = f.Build(ReportKind::WhosInOut, p);
    EXPECT_EQ(doc.title, "Who's IN / OUT");
    EXPECT_EQ(
        AllTexts(doc),
        (std::vector<std::string>{
            "H: Who's CLOCK", "D:  DAN                  09:30:00 - 07:00:00 [OUT]  (02:30:00)",
            "T: 1 person", "B:", "P:", "H: Who's IN",
            "D:  ALICE                13:05:00 - 12:00:00 [OUT]  (01:05:00)",
            "D:  BOB                  08:00:00", "T: 2 persons", "B:", "P:", "H: Who's OUT",
            "T: No person", "B:", "P:", "H: No record", "D:  CAROL", "T: 1 person"}));

    // nobody chosen: the four categories all the same
    p.persons = PersonsChoice::List;
    // Texts uses the band's Text(), hence the leading space in " No person", once for each of the
    // four totals.
    EXPECT_EQ(Texts(f.Build(ReportKind::WhosInOut, p), BandKind::Total),
              (std::vector<std::string>(4, " No person")));
}

// A read the door refused leaves the holder where he was: ALICE, refused after her OUT,
// stays out; BOB, refused on his way out, stays in; CAROL, only ever refused, has no record.
// Rows from before decisions were kept (unknown) count as before.
TEST(WhosInOut, ARefusedReadLeavesTheHolderWhereHeWas) {
    ReportFixture f;
    f.source.AddHolder(102, "BOB", 1, false);
    f.source.AddHolder(103, "CAROL", 1, false);
    f.source.AddHolder(104, "DAN", 1, false);
    const auto read = [&](int card, const char* when, int mode, Decision d) {
        // Only an admitted read gets 1 in the field after the reader; every read also stores its
        // decision.
        LogRecord r{0, At(when), card, mode, 1, d == Decision::Admitted ? 1 : 0};
        r.decision = int(d);
        f.source.AddRecord(r);
    };
    read(101, "2004-06-23 08:00", 1, Decision::Admitted);
    read(101, "2004-06-23 12:00", 2, Decision::Admitted);
    read(101, "2004-06-23 12:30", 1, Decision::AntiPassback);
    read(102, "2004-06-23 08:00", 1, Decision::Admitted);
    read(102, "2004-06-23 17:00", 2, Decision::NoRight);
    read(103, "2004-06-23 09:00", 1, Decision::OutsideSchedule);
    read(104, "2004-06-23 07:00", 1, Decision::Unknown);
    auto p = ReportFixture::Params();
    p.dayOfInterest = At("2004-06-23");
    // ALICE's refused 12:30 IN is skipped, so her last counted record is the 12:00 OUT, shown
    // against the 08:00 IN with 12:00 - 08:00 = 04:00. DAN's Unknown read counts, so he is IN;
    // newPage is off here, so no page breaks appear.
    EXPECT_EQ(AllTexts(f.Build(ReportKind::WhosInOut, p)),
              (std::vector<std::string>{
                  "H: Who's CLOCK", "T: No person", "B:", "H: Who's IN",
                  "D:  BOB                  08:00:00", "D:  DAN                  07:00:00",
                  "T: 2 persons", "B:", "H: Who's OUT",
                  "D:  ALICE                12:00:00 - 08:00:00 [IN]   (04:00:00)", "T: 1 person",
                  "B:", "H: No record", "D:  CAROL", "T: 1 person"}));
}

}  // namespace
