/*
 * Lays out and paints identity cards on A4 portrait pages. Two fixed geometries give every length
 * in millimetres, and CardPainter turns them into device units through the device's logical DPI,
 * so one drawing routine serves every paged device. RenderCards sets the page layout, then walks
 * the holders in order. It asks PlaceOfCard for each card's page and corner, starts a new page
 * when the page number changes, and draws the card. CardRemarkValues spreads the memo's lines over
 * the four remark slots, wrapping into empty slots below and cutting with an ellipsis when they
 * run out.
 */
#include "printing/card_document.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

#include "people/photos.h"
#include "printing/report_renderer.h"

namespace horalog {

namespace {

// clang-format off
const CardGeometry kHorizontal{
    .width = 85.0, .height = 54.0,
    .titleX = 3.2, .titleY = 4.0, .titlePoints = 14, .titleRightAligned = false,
    .logo = QRectF(68.8, 1.3, 14.1, 14.1),
    .photo = QRectF(2.6, 18.5, 24.0, 32.0),
    .valueX = 47.4,
    .valueY = {14.6, 19.8, 25.1, 30.4, 35.7, 41.0, 46.3},
    .labelY = {15.4, 20.7, 26.0, 31.3, 36.6, 41.9, 47.2},
    .ruleY = {18.5, 23.8, 29.3, 34.4, 39.7, 45.0, 50.3},
    .ruleLength = 35.3,
    .perRow = 2, .columnGap = 10.0, .rowPitch = 56.0,
};

const CardGeometry kVertical{
    .width = 54.0, .height = 85.0,
    .titleX = 51.4, .titleY = 3.5, .titlePoints = 12, .titleRightAligned = true,
    .logo = QRectF(2.2, 2.2, 9.0, 9.0),
    .photo = QRectF(15.0, 12.9, 24.1, 32.0),
    .valueX = 17.0,
    .valueY = {46.2, 51.5, 56.8, 62.1, 67.3, 72.6, 77.9},
    .labelY = {47.1, 52.4, 57.7, 63.0, 68.3, 73.6, 78.9},
    .ruleY = {50.2, 55.4, 61.0, 66.0, 71.3, 76.6, 81.9},
    .ruleLength = 35.2,
    .perRow = 3, .columnGap = 5.0, .rowPitch = 87.3,
};
// clang-format on

constexpr double kA4Height = 297.0;
// With 10 mm top and bottom margins this is 277 mm.
constexpr double kPrintableHeight = kA4Height - kCardMarginTop - kCardMarginBottom;

// Horizontal: (277 - 54) / 56 = 3.98, floor 3, plus 1 gives 4 rows; vertical: (277 - 85) / 87.3 =
// 2.2, floor 2, plus 1 gives 3 rows. The epsilon keeps an exact fit from flooring one row short.
int RowsPerPage(const CardGeometry& g) {
    // A row fits when its card ends inside the bottom margin.
    return int(std::floor((kPrintableHeight - g.height) / g.rowPitch + 1e-9)) + 1;
}

QFont CardFont(double points, bool bold = false) {
    QFont f(kCardFontFamily);
    // The sans-serif hint lets Qt substitute a similar font when the named family is not
    // installed.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Draws one card with lengths in millimetres, whatever the device's resolution.
class CardPainter {
public:
    // The scale is device units per millimetre, e.g. a 300 dpi device gives 300 / 25.4 ≈ 11.81.
    CardPainter(QPainter& painter, const CardJob& job)
        : p_(painter),
          job_(job),
          g_(CardGeometryOf(job.options.style)),
          scale_(painter.device()->logicalDpiX() / 25.4),
          title_(CardFont(g_.titlePoints, true)),
          label_(CardFont(kLabelPoints)),
          value_(CardFont(kValuePoints)) {
        // Metrics are taken on the target device, so the heights are in the same units as the
        // scaled geometry.
        const QFontMetricsF lm(label_, p_.device()), vm(value_, p_.device());
        labelHeight_ = lm.height();
        valueHeight_ = vm.height();
        titleHeight_ = QFontMetricsF(title_, p_.device()).height();
        // Only enabled remarks get a label; the others keep an empty label, which Draw skips while
        // still drawing the value and rule.
        for (int k = 0; k < 4; ++k)
            if (job.options.remark[k]) labels_[3 + k] = job.options.remarkText[k] + ":";
    }

    void Draw(QPointF topLeftMm, const CardHolder& h) {
        // Saving, translating and restoring lets every card be drawn from its own origin without
        // leaking state to the next card.
        p_.save();
        p_.translate(topLeftMm * scale_);
        const QRectF card = Mm(QRectF(0, 0, g_.width, g_.height));
        // Nothing of a card may run onto its neighbour.
        p_.setClipRect(card);
        // The background is stretched over the whole card, and everything after it is painted on
        // top.
        if (!job_.background.isNull()) p_.drawImage(card, job_.background);
        if (job_.options.logo && !job_.logo.isNull()) p_.drawImage(Mm(g_.logo), job_.logo);
        DrawPhoto(h.cardno);
        if (job_.options.title) DrawTitle();

        const QFontMetricsF vm(value_, p_.device());
        const double room = g_.ruleLength * scale_;
        // Remark wrapping also measures the printed width against the rule length, not only the
        // character count.
        const auto remarks = CardRemarkValues(
            h.memo, [&](const QString& t) { return vm.horizontalAdvance(t) <= room; });
        const QString values[7] = {QString::number(h.cardno),
                                   h.name,
                                   h.group,
                                   remarks[0],
                                   remarks[1],
                                   remarks[2],
                                   remarks[3]};
        const double valueX = g_.valueX * scale_;
        const double valueRoom = (g_.width - g_.valueX) * scale_;
        // Each of the seven rows draws a right-aligned label ending at valueX, an optional white
        // backing, the value and the rule under it.
        for (int i = 0; i < 7; ++i) {
            const double vy = g_.valueY[i] * scale_, ry = g_.ruleY[i] * scale_;
            if (!labels_[i].isEmpty()) {
                p_.setFont(label_);
                p_.setPen(Qt::black);
                p_.drawText(QRectF(0, g_.labelY[i] * scale_, valueX, labelHeight_),
                            Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, labels_[i]);
            }
            // The backing is capped at the gap down to the rule, so it never paints over the rule
            // line.
            if (!job_.options.transparent)
                p_.fillRect(
                    QRectF(valueX, vy, g_.ruleLength * scale_, std::min(valueHeight_, ry - vy)),
                    Qt::white);
            p_.setFont(value_);
            p_.setPen(Qt::black);
            p_.drawText(QRectF(valueX, vy, valueRoom, valueHeight_),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, values[i]);
            // Rules are 0.2 mm thick at any resolution.
            p_.setPen(QPen(Qt::black, 0.2 * scale_));
            p_.drawLine(QPointF(valueX, ry), QPointF(valueX + g_.ruleLength * scale_, ry));
        }
        if (job_.options.frame) {
            // Kept a little inside the card: the right-hand card of a row ends on the edge of
            // the printable area, which a printer's device rounds to whole dots.
            const double w = 0.3 * scale_, inset = w / 2 + 0.2 * scale_;
            p_.setPen(QPen(Qt::black, w));
            p_.setBrush(Qt::NoBrush);
            p_.drawRect(card.adjusted(inset, inset, -inset, -inset));
        }
        p_.restore();
    }

private:
    QRectF Mm(const QRectF& r) const {
        return QRectF(r.x() * scale_, r.y() * scale_, r.width() * scale_, r.height() * scale_);
    }

    void DrawPhoto(int cardno) {
        // A fresh picture per card: a holder without a photo never shows the one before.
        if (!job_.photoOf) return;
        Picture photo;
        // A missing or undecodable photo leaves the photo area showing the background.
        if (!PhotoFromBlob(job_.photoOf(cardno), photo)) return;
        p_.drawImage(Mm(g_.photo), ToImage(photo));
    }

    void DrawTitle() {
        p_.setFont(title_);
        p_.setPen(Qt::black);
        const double y = g_.titleY * scale_;
        // Right-aligned, the rect runs from the card's left edge to titleX, so titleX becomes the
        // title's right edge.
        if (g_.titleRightAligned)
            p_.drawText(QRectF(0, y, g_.titleX * scale_, titleHeight_),
                        Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, job_.options.titleText);
        else
            p_.drawText(
                QRectF(g_.titleX * scale_, y, (g_.width - g_.titleX) * scale_, titleHeight_),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, job_.options.titleText);
    }

    QPainter& p_;
    const CardJob& job_;
    const CardGeometry& g_;
    double scale_;  // device units per millimetre
    QFont title_, label_, value_;
    double labelHeight_ = 0, valueHeight_ = 0, titleHeight_ = 0;
    // Only the first three labels are fixed; the four remark labels start empty and are filled in
    // the constructor.
    QString labels_[7] = {"Card No.:", "Name:", "Group:"};
};

}  // namespace

const CardGeometry& CardGeometryOf(CardStyle style) {
    return style == CardStyle::Horizontal ? kHorizontal : kVertical;
}

std::array<QString, 4> CardRemarkValues(const QString& memo,
                                        const std::function<bool(const QString&)>& fits) {
    const auto fit = [&fits](const QString& t) {
        // A line fits only within 38 characters and, when a width test is given, within that test
        // too.
        return t.size() <= kRemarkLength && (!fits || fits(t));
    };
    // The longest head of `text` that fits, broken after a word where there is one.
    const auto head = [&fit](const QString& text) {
        // The head starts at one character and grows while the next longer prefix fits, so each
        // wrap step consumes at least one character.
        int n = 1;
        while (n < text.size() && fit(text.left(n + 1))) ++n;
        if (n < text.size()) {
            const int space = text.left(n + 1).lastIndexOf(' ');
            // Example with a limit of 7: "alpha beta" gives n = 7, prefix "alpha be", last space
            // at 5, so the head is "alpha" and "beta" follows on the next slot.
            if (space > 0) n = space;
        }
        return n;
    };
    QString text = memo;
    // CRLF and lone CR are both normalised to LF before splitting.
    text.replace("\r\n", "\n").replace('\r', '\n');
    const QStringList lines = text.split('\n');
    std::array<QString, 4> out;
    for (int k = 0; k < 4 && k < lines.size(); ++k) {
        // Remark lines k .. last are this memo line's, up to the next line the memo fills.
        int last = k;
        while (last + 1 < 4 && (last + 1 >= lines.size() || lines[last + 1].isEmpty())) ++last;
        QString rest = lines[k];
        // An empty memo line runs no iteration, so it never overwrites a slot filled by the line
        // above.
        for (int slot = k; slot <= last && !rest.isEmpty(); ++slot) {
            if (fit(rest)) {
                out[slot] = rest;
                break;
            }
            // In the last usable slot the text is cut to 38 characters, then shortened until it
            // fits with the ellipsis appended.
            if (slot == last) {
                QString cut = rest.left(kRemarkLength);
                while (!cut.isEmpty() && !fit(cut + "…")) cut.chop(1);
                out[slot] = cut.trimmed() + "…";
                break;
            }
            const int n = head(rest);
            out[slot] = rest.left(n).trimmed();
            rest = rest.mid(n).trimmed();
        }
    }
    return out;
}

// Horizontal cards give 2 × 4 = 8 per page, vertical ones 3 × 3 = 9.
int CardsPerPage(CardStyle style) {
    const CardGeometry& g = CardGeometryOf(style);
    return g.perRow * RowsPerPage(g);
}

// Example, horizontal index 9: 8 per page gives page 1 with onPage 1, so row 0, column 1, at x =
// 85 + 10 = 95 mm. That card ends at 180 mm, the printable width between the 15 mm margins.
CardPlace PlaceOfCard(CardStyle style, int index) {
    const CardGeometry& g = CardGeometryOf(style);
    const int perPage = CardsPerPage(style);
    const int onPage = index % perPage;
    const int row = onPage / g.perRow, column = onPage % g.perRow;
    return {index / perPage, QPointF(column * (g.width + g.columnGap), row * g.rowPitch)};
}

int RenderCards(const CardJob& job, QPagedPaintDevice& device) {
    // With no holders the device is left untouched and no page is produced.
    if (job.holders.empty()) return 0;
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                    QMarginsF(kCardMarginLeft, kCardMarginTop, kCardMarginRight, kCardMarginBottom),
                    QPageLayout::Millimeter));
    QPainter painter(&device);
    // A painter that could not begin on the device draws nothing and answers 0.
    if (!painter.isActive()) return 0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    CardPainter card(painter, job);
    int page = 0;
    for (size_t i = 0; i < job.holders.size(); ++i) {
        const CardPlace place = PlaceOfCard(job.options.style, int(i));
        // The first page comes from opening the painter; later pages start only when the
        // placement's page number changes.
        if (place.page != page) {
            device.newPage();
            page = place.page;
        }
        card.Draw(place.topLeft, job.holders[i]);
    }
    painter.end();
    // Pages are numbered from 0, so the last page number plus one is the page count.
    return page + 1;
}

bool WriteCardsPdf(const CardJob& job, const QString& path, QString* error) {
    // The PDF writer receives the renderer as a callback, with "Member Cards" as its title.
    return WritePagesPdf([&job](QPagedPaintDevice& d) { return RenderCards(job, d); },
                         "Member Cards", path, error);
}

CardJob MakeCardJob(const CardLayout& layout, std::vector<CardHolder> holders,
                    std::function<QByteArray(int cardno)> photoOf) {
    CardJob job;
    job.options = layout.options;
    // The pictures are converted to images once per job, not once per card.
    job.background = ToImage(layout.background);
    job.logo = ToImage(layout.logo);
    job.holders = std::move(holders);
    job.photoOf = std::move(photoOf);
    return job;
}

}  // namespace horalog
