/*
 * Lays out a report document's bands on A4 pages, paints them on any paged device, writes such
 * pages to a PDF file, and lists the document as plain text lines. RenderDocument sets the page
 * layout first, because PageRenderer's constructor reads the page size and measures every font and
 * band height once from it. Run then walks the bands from top to bottom: StartPage draws the
 * header, a band that would reach the footer opens a new page, and FinishPage closes each page.
 * WritePagesPdf lets any page painter draw into a 300 dpi QPdfWriter, and a page count of 0 counts
 * as failure.
 */
#include "printing/report_renderer.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

#include "common/format.h"

namespace horalog {

namespace {

// A fixed font also gets the TypeWriter style hint, so Qt can substitute another monospaced family
// when the named one is missing and the detail columns still line up.
QFont MakeFont(bool fixed, qreal points) {
    QFont f(fixed ? "DejaVu Sans Mono" : "DejaVu Sans");
    f.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
    f.setFixedPitch(fixed);
    f.setPointSizeF(points);
    return f;
}

const QColor kYellow(255, 255, 160);

// Renders one document once: the painter begins on the device in the constructor, and Run ends it.
class PageRenderer {
public:
    PageRenderer(const ReportDocument& doc, QPagedPaintDevice& device)
        : doc_(doc), device_(device), painter_(&device) {
        // Page size in device units, inside the margins that RenderDocument set; every other
        // measure is derived from it or from the device's font metrics.
        width_ = device.width();
        height_ = device.height();
        detail_ = MakeFont(true, 9);
        heading_ = MakeFont(false, 11);
        title_ = MakeFont(false, 18);
        title_.setUnderline(true);
        small_ = MakeFont(false, 9);
        // Every detail, blank and remark line advances by this step: the detail font's height plus
        // 15% of it.
        lineHeight_ = QFontMetricsF(detail_, &device).height() * 1.15;
        // The width left for text inside the padding on both sides; for example, a 2000-unit page
        // leaves 2000 - 2 * 10 = 1980.
        room_ = width_ - 2 * Pad();
        // Detail lines are columns: when one is too wide, all are drawn smaller alike, so that
        // a column stays where it is from line to line. Remarks do not count (see DrawBand).
        QString widest;
        // Only the widest detail line decides the shared size; with no detail bands, widest stays
        // empty and its advance of 0 keeps detail_ as it is.
        qreal widestAdvance = 0;
        const QFontMetricsF dm(detail_, &device);
        for (const Band& band : doc.bands)
            if (band.kind == BandKind::Detail && dm.horizontalAdvance(band.text) > widestAdvance) {
                widestAdvance = dm.horizontalAdvance(band.text);
                widest = band.text;
            }
        // Measured with the unshrunk detail font, so every detail line shrinks by the same factor.
        detailLines_ = Fitted(detail_, widest, room_);
        headingHeight_ = QFontMetricsF(heading_, &device).height() * 1.6;
        totalHeight_ = lineHeight_ * 1.5;
        const qreal titleHeight = QFontMetricsF(title_, &device).height();
        const qreal smallHeight = QFontMetricsF(small_, &device).height();
        // The header is the title plus a row one and a half small lines high, holding the
        // application name and the range; the footer row is the same height.
        headerHeight_ = titleHeight + smallHeight * 1.5;
        footerHeight_ = smallHeight * 1.5;
    }

    int Run() {
        // A painter that could not begin on the device draws nothing, and the result of 0 is what
        // WritePagesPdf reports as a failure.
        if (!painter_.isActive()) return 0;
        StartPage();
        // Keeps pages from being left empty: a PageBreak at the top of a page does nothing, and
        // the first band on a page is drawn there even if it is taller than the space left, so an
        // oversized band cannot open page after page.
        bool pageHasBands = false;
        for (const auto& band : doc_.bands) {
            if (band.kind == BandKind::PageBreak) {
                if (pageHasBands) NewPage();
                pageHasBands = false;
                continue;
            }
            const qreal h = HeightOf(band);
            // A band must end above the footer rule; for example, with a height of 3000, a footer
            // of 60, y_ at 2900 and h at 50, 2950 > 2940, so the band moves to a new page.
            if (y_ + h > height_ - footerHeight_ && pageHasBands) NewPage();
            DrawBand(band, h);
            y_ += h;
            pageHasBands = true;
        }
        // The last page always gets its footer, so a document with no bands still yields one page
        // with a header and a footer.
        FinishPage();
        painter_.end();
        return page_;
    }

private:
    qreal Pad() const { return width_ * 0.005; }

    // A remark that does not fit after its line takes a line of its own.
    bool RemarkBelow(const Band& band) const {
        // Measured with the shared detail font against room_, the same test that HeightOf and
        // DrawBand repeat, so the reserved height and the drawing always agree.
        if (band.kind != BandKind::Detail || band.remark.isEmpty()) return false;
        return QFontMetricsF(detailLines_, &device_).horizontalAdvance(band.Text()) > room_;
    }

    qreal HeightOf(const Band& band) const {
        // Checked before the kind, so page breaking reserves two detail lines for a remark that
        // goes below its line.
        if (RemarkBelow(band)) return 2 * lineHeight_;
        switch (band.kind) {
            case BandKind::Heading:
                return headingHeight_;
            case BandKind::Total:
                return totalHeight_;
            default:
                return lineHeight_;
        }
    }

    void StartPage() {
        // Counted before anything is drawn, so FinishPage on this page shows the same number.
        ++page_;
        const qreal titleHeight = QFontMetricsF(title_, &device_).height();
        painter_.setPen(Qt::black);
        painter_.setFont(title_);
        painter_.drawText(QRectF(0, 0, width_, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                          doc_.title);
        painter_.setFont(small_);
        const QRectF row(0, titleHeight, width_, headerHeight_ - titleHeight);
        painter_.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, "Horalog");
        painter_.drawText(row, Qt::AlignRight | Qt::AlignVCenter, doc_.rangeText);
        painter_.drawLine(QPointF(0, headerHeight_), QPointF(width_, headerHeight_));
        // The first band starts half a line below the header rule.
        y_ = headerHeight_ + lineHeight_ * 0.5;
    }

    void FinishPage() {
        painter_.setFont(small_);
        painter_.setPen(Qt::black);
        // The footer is placed from the page bottom and not from y_, so it sits at the same place
        // however full the page is.
        const QRectF row(0, height_ - footerHeight_, width_, footerHeight_);
        painter_.drawLine(row.topLeft(), row.topRight());
        painter_.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                          "Printed on " + FormatDateTime("d/mmm/yyyy HH:mm:ss", doc_.printedOn));
        painter_.drawText(row, Qt::AlignRight | Qt::AlignVCenter, "P. " + QString::number(page_));
    }

    void NewPage() {
        // The footer must be drawn before device_.newPage() moves painting to the next sheet, and
        // the header after it.
        FinishPage();
        device_.newPage();
        StartPage();
    }

    // A line too wide for the page is drawn smaller rather than cut off.
    QFont Fitted(const QFont& font, const QString& text, qreal room) const {
        // Shrinks the point size in proportion to the overflow, with 2% spare for rounding, and
        // never below 4 pt; for example, 9 pt text 1100 wide in a room of 1000 becomes 9 * 1000 /
        // 1100 * 0.98 ≈ 8.02 pt.
        const qreal w = QFontMetricsF(font, &device_).horizontalAdvance(text);
        if (w <= room) return font;
        QFont f = font;
        f.setPointSizeF(std::max(4.0, font.pointSizeF() * room / w * 0.98));
        return f;
    }

    void DrawBand(const Band& band, qreal h) {
        const QRectF rect(0, y_, width_, h);
        // The fill covers the whole band, padding included, and is painted before the text so the
        // text lies on top.
        if (band.fill != BandFill::None)
            painter_.fillRect(rect, band.fill == BandFill::Yellow ? kYellow : QColor(Qt::white));
        if (band.kind == BandKind::Blank) return;
        const qreal pad = Pad();
        painter_.setPen(Qt::black);
        if (band.kind == BandKind::Detail) {
            // All detail lines share detailLines_, so a column keeps its x position from line to
            // line.
            painter_.setFont(detailLines_);
            if (!RemarkBelow(band)) {
                painter_.drawText(rect.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                  band.Text());
                return;
            }
            // The first line holds band.text without its remark.
            const QRectF first(pad, y_, room_, lineHeight_);
            painter_.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, band.text);
            // Below the end of the line, moved left as far as it must to end on the page.
            const QString remark = band.remark.trimmed();
            // The remark is fitted on its own, so a long remark can end up smaller than the line
            // above it.
            const QFont font = Fitted(detailLines_, remark, room_);
            const QFontMetricsF fm(font, &device_);
            // The remark ideally ends at the right edge (room_ minus its width), but it starts no
            // further right than just past the end of the line's text. For example, with a room of
            // 1000 and text plus a space 400 wide, a 300-wide remark starts at min(700, 400) =
            // 400, and an 800-wide remark starts at 200.
            const qreal x = std::clamp(
                room_ - fm.horizontalAdvance(remark), 0.0,
                QFontMetricsF(detailLines_, &device_).horizontalAdvance(band.text + ' '));
            painter_.setFont(font);
            painter_.drawText(first.translated(0, lineHeight_).adjusted(x, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter, remark);
            return;
        }
        // Headings and other non-detail kinds are fitted one by one, from their own base font
        // rather than the shared detail size.
        const QFont& base = band.kind == BandKind::Heading ? heading_ : detail_;
        painter_.setFont(Fitted(base, band.text, room_));
        if (band.kind == BandKind::Heading || band.kind == BandKind::Total)
            painter_.drawRect(rect.adjusted(0, h * 0.08, 0, -h * 0.08));
        painter_.drawText(rect.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          band.text);
    }

    const ReportDocument& doc_;
    QPagedPaintDevice& device_;
    QPainter painter_;
    QFont detail_, heading_, title_, small_;
    QFont detailLines_;  // detail_, smaller when the widest detail line needs it
    qreal width_ = 0, height_ = 0, y_ = 0, room_ = 0;
    qreal lineHeight_ = 0, headingHeight_ = 0, totalHeight_ = 0, headerHeight_ = 0,
          footerHeight_ = 0;
    int page_ = 0;
};

}  // namespace

int RenderDocument(const ReportDocument& doc, QPagedPaintDevice& device) {
    // A4 portrait with 20 mm left, 10 mm top, 15 mm right and 10 mm bottom margins; this must be
    // set before PageRenderer reads the device size.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 10, 15, 10), QPageLayout::Millimeter));
    return PageRenderer(doc, device).Run();
}

// On failure, returns false and, when error is given, a message from the file or from the drawing.
bool WritePagesPdf(const PagePainter& paint, const QString& title, const QString& path,
                   QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        // Device units are 1/300 inch, so every measure in PageRenderer scales with this
        // resolution.
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator("Horalog");
        if (paint(writer) == 0) {
            if (error) *error = "cannot draw the pages";
            return false;
        }
    }
    // Catches write errors that the file records but the painting step does not return.
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool WriteReportPdf(const ReportDocument& doc, const QString& path, QString* error) {
    // The document title also becomes the PDF title.
    return WritePagesPdf([&doc](QPagedPaintDevice& d) { return RenderDocument(doc, d); },
                         doc.title, path, error);
}

QStringList DocumentTextLines(const ReportDocument& doc) {
    // The title, the range and an empty line come first, then each band's one-line text in order;
    // page breaks produce no line.
    QStringList lines{doc.title, doc.rangeText, QString()};
    for (const auto& band : doc.bands) {
        if (band.kind == BandKind::PageBreak) continue;
        lines << band.Text();
    }
    return lines;
}

}  // namespace horalog
