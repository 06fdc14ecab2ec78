// Identity cards and the member list, read back from the PDF: word positions with
// pdftotext -bbox, colours with pdftoppm.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "attendance/report_fixture.h"
#include "cli/card_command.h"
#include "printing/card_document.h"
#include "printing/member_list.h"
#include "support/recording_ports.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// A PDF point is 1/72 inch, so one point is 25.4/72 ≈ 0.3528 mm; for example, 100 pt becomes about
// 35.28 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

// One word as pdftotext -bbox reports it, with its page counted from 0 in document order.
struct Word {
    QString text;
    int page;
    double x0, y0, x1, y1;  // millimetres from the page's top-left corner
};

// Runs pdftotext -bbox to standard output and scans that markup with a single regex that matches
// either a page opening or a word element. Each page opening moves the page counter up from -1, so
// words before the second page get page 0. The four word coordinates are converted to millimetres,
// and the text has its &amp; and &lt; entities turned back into characters.
std::vector<Word> PdfWords(const QString& path) {
    QProcess p;
    p.start("/usr/bin/pdftotext", {"-bbox", path, "-"});
    // A timeout is recorded as a failure, but parsing still goes on with whatever output was read.
    EXPECT_TRUE(p.waitForFinished(30000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    int page = -1;
    // Matches come in text order, so each word takes the page of the nearest page opening before
    // it.
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == "<page ") {
            ++page;
            continue;
        }
        // The regex captures xMin, yMin, xMax, yMax and then the text, and these land in x0, y0,
        // x1, y1 in that order.
        words.push_back(
            {m.captured(5).replace("&amp;", "&").replace("&lt;", "<"), page,
             m.captured(1).toDouble() * kMmPerPoint, m.captured(2).toDouble() * kMmPerPoint,
             m.captured(3).toDouble() * kMmPerPoint, m.captured(4).toDouble() * kMmPerPoint});
    }
    return words;
}

// Keeps every word equal to the text, in document order, so index 1 in the result is the second
// occurrence on the pages.
std::vector<Word> Find(const std::vector<Word>& words, const QString& text) {
    std::vector<Word> out;
    for (const Word& w : words)
        if (w.text == text) out.push_back(w);
    return out;
}

// The first page at 72 dots per inch.
QImage PageImage(const QString& pdf) {
    // -f 1 -l 1 renders only the first page, and -singlefile drops the page-number suffix, so the
    // file is stem + ".png". At 72 dpi one pixel is one point, which the millimetre-to-pixel
    // lookup in the picture test depends on.
    QProcess p;
    const QString stem = pdf + "-page";
    p.start("/usr/bin/pdftoppm",
            {"-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", pdf, stem});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QImage(stem + ".png");
}

// A solid image of one colour, 40 by 40 pixels unless given a size.
QImage Filled(QColor colour, int w = 40, int h = 40) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Encodes a solid photo at the card's photo size; if PhotoToBlob fails, the failure is flagged and
// the blob is still returned.
QByteArray PhotoBlob(QColor colour) {
    QByteArray blob;
    EXPECT_TRUE(PhotoToBlob(blob, FromImage(Filled(colour, kPhotoWidth, kPhotoHeight))));
    return blob;
}

// Every test holder is in group "OFFICE"; the memo is empty unless one is given.
CardHolder Holder(int card, const QString& name, const QString& memo = {}) {
    return {card, name, "OFFICE", memo};
}

CardJob Job(CardStyle style, std::vector<CardHolder> holders) {
    CardJob job;
    job.options.style = style;
    job.holders = std::move(holders);
    return job;
}

// Writes the card PDF into the temporary directory and prints WriteCardsPdf's reason when it
// fails. The path is returned in either case, so after a failed write the later readers find no
// words.
QString Write(const CardJob& job, const QTemporaryDir& dir, const char* name = "cards.pdf") {
    const QString path = dir.filePath(name);
    QString why;
    EXPECT_TRUE(WriteCardsPdf(job, path, &why)) << why.toStdString();
    return path;
}

// Page position of a card element: the margins, the card's place, the element.
constexpr double kLeft = 15.0, kTop = 10.0;

// Expected positions are the page margins plus offsets within the card for each style; two holders
// make sure a second card sits in the same row.
TEST(CardPage, WordsSitWhereTheLayoutSays) {
    struct Case {
        CardStyle style;
        double columnPitch;  // card width + gap
        double valueX, cardNoY, labelY, nameY, remarkLabelY;
        const char* titleWord;
        double titleX;  // left edge (horizontal) or right edge (vertical)
        double titleY;
    };
    // For example, the horizontal "101" must start at 15 + 47.4 = 62.4 mm and its top must be at
    // 10 + 14.6 = 24.6 mm, each within 0.5 mm.
    const Case cases[] = {
        {CardStyle::Horizontal, 95.0, 47.4, 14.6, 15.4, 19.8, 31.3, "STAFF", 3.2, 4.0},
        {CardStyle::Vertical, 59.0, 17.0, 46.2, 47.1, 51.5, 63.0, "CARD", 51.4, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style == CardStyle::Horizontal ? "horizontal" : "vertical");
        QTemporaryDir dir;
        const auto words =
            PdfWords(Write(Job(c.style, {Holder(101, "ALICE"), Holder(102, "BRUNO")}), dir));
        // Returns the index-th occurrence of the text, or a default Word after a failed
        // expectation, so the remaining checks still run.
        auto one = [&](const QString& text, int index = 0) {
            const auto found = Find(words, text);
            EXPECT_GT(int(found.size()), index) << text.toStdString();
            return int(found.size()) > index ? found[index] : Word{};
        };
        const double tol = 0.5;
        // The label ends where its value begins.
        EXPECT_NEAR(one("No.:").x1, kLeft + c.valueX, tol);
        EXPECT_NEAR(one("Card").y0, kTop + c.labelY, tol);
        EXPECT_NEAR(one("101").x0, kLeft + c.valueX, tol);
        EXPECT_NEAR(one("101").y0, kTop + c.cardNoY, tol);
        EXPECT_NEAR(one("ALICE").x0, kLeft + c.valueX, tol);
        EXPECT_NEAR(one("ALICE").y0, kTop + c.nameY, tol);
        EXPECT_NEAR(one("Remark:").x1, kLeft + c.valueX, tol);
        EXPECT_NEAR(one("Remark:").y0, kTop + c.remarkLabelY, tol);
        const Word title = one(c.titleWord);
        // The horizontal title is placed by its left edge (x0 near 18.2 mm) and the vertical one
        // by its right edge (x1 near 66.4 mm), as the Case fields say.
        EXPECT_NEAR(c.style == CardStyle::Horizontal ? title.x0 : title.x1, kLeft + c.titleX, tol);
        EXPECT_NEAR(title.y0, kTop + c.titleY, tol);
        // the second card of the row, one column pitch to the right
        EXPECT_NEAR(one("BRUNO").x0, kLeft + c.columnPitch + c.valueX, tol);
        EXPECT_NEAR(one("BRUNO").y0, kTop + c.nameY, tol);
        // The second card's copy of the title word shares the first card's row height.
        EXPECT_NEAR(one(c.titleWord, 1).y0, kTop + c.titleY, tol);
    }
}

// Cards fill a row from left to right, then the rows below, then a new page. In the vertical style
// three cards fit in a row, so 7 holders make rows of 3, 3 and 1 on one page. In the horizontal
// style two fit in a row and four rows fit on a page, so the ninth holder opens page 1.
TEST(CardPage, CardsFillRowsThenPages) {
    struct Case {
        CardStyle style;
        int holders;
        std::vector<std::vector<int>> rowsPerPage;  // cards in each row of each page
        double columnPitch, rowPitch, valueX, nameY;
    };
    const Case cases[] = {
        {CardStyle::Vertical, 7, {{3, 3, 1}}, 59.0, 87.3, 17.0, 51.5},
        {CardStyle::Horizontal, 9, {{2, 2, 2, 2}, {1}}, 95.0, 56.0, 47.4, 19.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holders);
        std::vector<CardHolder> holders;
        for (int i = 0; i < c.holders; ++i)
            holders.push_back(Holder(200 + i, QString("HOLDER%1").arg(i)));
        QTemporaryDir dir;
        const auto words = PdfWords(Write(Job(c.style, holders), dir));
        // Holders are walked in print order, so HOLDER<next> must appear in the cell that the
        // page, row and column loops predict. The final check confirms that the table covers every
        // holder.
        int next = 0;
        for (size_t page = 0; page < c.rowsPerPage.size(); ++page) {
            for (size_t row = 0; row < c.rowsPerPage[page].size(); ++row) {
                for (int column = 0; column < c.rowsPerPage[page][row]; ++column, ++next) {
                    const auto found = Find(words, QString("HOLDER%1").arg(next));
                    ASSERT_EQ(found.size(), 1u) << next;
                    EXPECT_EQ(found[0].page, int(page)) << next;
                    // For example, horizontal row 2, column 1: x0 = 15 + 95 + 47.4 = 157.4 mm and
                    // y0 = 10 + 2·56 + 19.8 = 141.8 mm.
                    EXPECT_NEAR(found[0].x0, kLeft + column * c.columnPitch + c.valueX, 0.5)
                        << next;
                    EXPECT_NEAR(found[0].y0, kTop + row * c.rowPitch + c.nameY, 0.5) << next;
                }
            }
        }
        EXPECT_EQ(next, c.holders);
    }
}

// Memo lines break at \r\n as well as \n, and only the first four reach the card. A label is
// printed only for a ticked remark line, while the memo's value is printed whether or not its line
// is ticked.
TEST(CardPage, RemarkValuesAreTheFirstFourMemoLinesCutAtTheirRule) {
    const QString fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
    ASSERT_EQ(fifty.size(), 50);
    const QString memo = fifty + "\r\nSECOND\nTHIRD\nFOURTH\nFIFTH\nSIXTH";
    CardJob job = Job(CardStyle::Horizontal, {Holder(101, "ALICE", memo)});
    job.options.remark = {true, false, true, false};  // line 2 unticked: value without label
    job.options.remarkText = {"Note", "Phone", "Room", "Unused"};
    QTemporaryDir dir;
    const auto words = PdfWords(Write(job, dir));
    QStringList texts;
    for (const Word& w : words) texts << w.text;
    // The line below is the memo's own, so the first line is cut, and says so, at its rule.
    const auto cut = std::find_if(words.begin(), words.end(),
                                  [](const Word& w) { return w.text.startsWith("ABCDE"); });
    ASSERT_NE(cut, words.end()) << texts.join(' ').toStdString();
    EXPECT_TRUE(cut->text.endsWith("…")) << cut->text.toStdString();
    // chopped(1) drops the ellipsis; what is left must be a prefix of the 50 characters.
    EXPECT_TRUE(fifty.startsWith(cut->text.chopped(1)));
    EXPECT_LE(cut->x1, kLeft + 47.4 + 35.3 + 0.3);
    for (const char* present : {"SECOND", "THIRD", "FOURTH", "Note:", "Room:"})
        EXPECT_TRUE(texts.contains(present)) << present;
    for (const char* absent : {"FIFTH", "SIXTH", "Phone:", "Unused:"})
        EXPECT_FALSE(texts.contains(absent)) << absent;
    // the unlabelled value keeps its own line
    const auto second = Find(words, "SECOND");
    ASSERT_EQ(second.size(), 1u);
    // SECOND stays on the second remark line, at 10 + 35.7 = 45.7 mm, even though that line's
    // label is not printed.
    EXPECT_NEAR(second[0].y0, kTop + 35.7, 0.5);
}

TEST(CardPage, ALongRemarkWrapsOntoTheEmptyRemarkLinesBelow) {
    const QString sentence = "Parking permit north gate only until the end of March";
    CardJob job = Job(CardStyle::Horizontal, {Holder(101, "ALICE", sentence)});
    QTemporaryDir dir;
    const auto words = PdfWords(Write(job, dir));
    // Every word printed once, in order, on the remark lines (y 30.4, 35.7, 41.0, 46.3), none
    // running past the rule's end.
    const QStringList expected = sentence.split(' ');
    std::vector<Word> printed;
    for (const Word& w : words)
        if (w.y0 > kTop + 29 && w.x0 > kLeft + 47) printed.push_back(w);  // values, not labels
    ASSERT_EQ(printed.size(), size_t(expected.size()));
    std::set<int> lines;
    for (size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(printed[i].text, expected[int(i)]);
        EXPECT_LE(printed[i].x1, kLeft + 47.4 + 35.3 + 0.3) << printed[i].text.toStdString();
        // Line index from height: for example, y0 = 45.7 gives (45.7 - 10 - 30.4) / 5.3 = 1.
        lines.insert(int(std::lround((printed[i].y0 - kTop - 30.4) / 5.3)));
    }
    EXPECT_GE(lines.size(), 2u);
    EXPECT_EQ(*lines.begin(), 0);
}

// With a width test, a memo line wraps only into remark lines that its memo leaves empty. When the
// next line holds other text, it is cut to fit with an ellipsis ("alpha bet…" is ten characters).
// A blank memo line lets the line above run into it. A word longer than the line is broken inside
// the word. Text still left after the fourth line ends in an ellipsis, and memo lines after the
// fourth are dropped.
TEST(CardPage, RemarkLinesWrapOnlyIntoLinesTheMemoLeavesEmpty) {
    // A remark line holds 10 characters here.
    const auto tenWide = [](const QString& t) { return t.size() <= 10; };
    struct Case {
        const char* memo;
        std::array<QString, 4> lines;
    };
    const Case cases[] = {
        {"one", {"one", "", "", ""}},
        {"alpha beta gamma delta", {"alpha beta", "gamma", "delta", ""}},
        {"alpha beta gamma\nsecond", {"alpha bet…", "second", "", ""}},
        {"alpha beta gamma\n\nthird", {"alpha beta", "gamma", "third", ""}},
        {"abcdefghijklmnop", {"abcdefghij", "klmnop", "", ""}},
        {"a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k",
         {"a b c d e", "f g h i j", "k l m n o", "p q r s t…"}},
        {"1\n2\n3\n4\n5", {"1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo);
        EXPECT_EQ(CardRemarkValues(c.memo, tenWide), c.lines);
    }
    // Without a width, the 38 characters of a remark line.
    const QString fifty(50, 'x');
    // Without a width test, a line is cut at 38 characters with no ellipsis.
    EXPECT_EQ(CardRemarkValues(fifty)[0], fifty.left(38));
}

TEST(CardPage, PicturesBackgroundsAndTheMissingPhoto) {
    const QColor blue(0, 0, 200), red(220, 0, 0), green(0, 180, 0);
    // Points of the first two cards of a horizontal page, in millimetres on the page.
    const QPointF photo1(kLeft + 2.6 + 12, kTop + 18.5 + 16);
    const QPointF photo2 = photo1 + QPointF(95, 0);
    const QPointF logo1(kLeft + 68.8 + 7, kTop + 1.3 + 7);
    const QPointF valueGap(kLeft + 47.4 + 30, kTop + 14.6 + 2);  // beside the short "101"
    struct Case {
        bool transparent, logo;
        QColor valueGap, logo1;
    };
    // Transparent with no logo: the gap beside "101" shows the blue background, and so does the
    // logo spot. Opaque with the logo on: the gap is white and the logo spot is green.
    const Case cases[] = {{true, false, blue, blue}, {false, true, Qt::white, green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparent);
        CardJob job = Job(CardStyle::Horizontal, {Holder(101, "ALICE"), Holder(102, "BRUNO")});
        job.background = Filled(blue);
        job.logo = Filled(green);
        job.options.logo = c.logo;
        job.options.transparent = c.transparent;
        const QByteArray alice = PhotoBlob(red);
        // BRUNO's blob does not decode: his photo area shows the background.
        job.photoOf = [&](int card) { return card == 101 ? alice : QByteArray("not a jpeg"); };
        QTemporaryDir dir;
        const QImage page = PageImage(Write(job, dir));
        ASSERT_FALSE(page.isNull());
        // Millimetres to pixels at 72 dpi: mm / 25.4 · 72, truncated; for example, photo1's x of
        // 29.6 mm gives 83.9, so column 83.
        auto at = [&](QPointF mm) {
            return page.pixelColor(int(mm.x() / 25.4 * 72), int(mm.y() / 25.4 * 72));
        };
        // Colours match when the summed channel differences stay under 60, which allows for small
        // changes from rendering and image compression.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   60;
        };
        EXPECT_TRUE(near(at(photo1), red)) << at(photo1).name().toStdString();
        EXPECT_TRUE(near(at(photo2), blue)) << at(photo2).name().toStdString();
        EXPECT_TRUE(near(at(valueGap), c.valueGap)) << at(valueGap).name().toStdString();
        EXPECT_TRUE(near(at(logo1), c.logo1)) << at(logo1).name().toStdString();
    }
}

}  // namespace
