/*
 * A top-level window that shows OnSiteModel in a table, with the selected person's photo beside
 * it, a bold summary line above, and Print and Close buttons. While the window is shown, a
 * one-second timer calls refresh. refresh asks the model to read again and, after a new reading,
 * selects the same card again and reloads the photo. Print forces a fresh reading, builds the
 * evacuation list with the clock's current time and opens a print preview. The timer runs only
 * between showEvent and hideEvent.
 */
#include "attendance/ui/on_site_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "attendance/on_site_report.h"
#include "common/ui/qt_ports.h"
#include "printing/ui/report_preview.h"
#include "storage/staff_table.h"
#include "storage/store.h"

namespace horalog {

namespace {
constexpr QSize kPhotoSize(150, 190);
}

OnSiteWindow::OnSiteWindow(Tdsrc& store, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), clock_(std::move(clock)), model_(store) {
    setWindowTitle(kOnSiteTitle);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName("lbSummary");
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* middle = new QHBoxLayout;
    table_ = new QTableView(this);
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAlternatingRowColors(true);
    middle->addWidget(table_, 1);
    photo_ = new QLabel(this);
    photo_->setFixedSize(kPhotoSize);
    photo_->setAlignment(Qt::AlignCenter);
    photo_->setFrameShape(QFrame::StyledPanel);
    middle->addWidget(photo_, 0, Qt::AlignTop);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    bPrint_ = new QPushButton("Print", this);
    bPrint_->setToolTip("The evacuation list: everyone on site by group and name.");
    bClose_ = new QPushButton("Close", this);
    buttons->addStretch();
    buttons->addWidget(bPrint_);
    buttons->addWidget(bClose_);
    layout->addLayout(buttons);

    connect(bPrint_, &QPushButton::clicked, this, &OnSiteWindow::print);
    connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
    // The photo follows the current row.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showPhoto(); });
    // Within a second of a read anywhere: the newest row id is one indexed look.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    resize(760, 480);
}

void OnSiteWindow::refresh(bool force) {
    // The card is read before the reset, because after it the old index no longer points to a row;
    // with no current row, toInt gives 0.
    const int card = table_->currentIndex().data(Qt::UserRole).toInt();
    if (model_.refresh(force)) {
        table_->resizeColumnsToContents();
        // the same holder stays selected while he is on site
        for (int r = 0; r < model_.rowCount(); ++r)
            if (model_.index(r, 0).data(Qt::UserRole).toInt() == card)
                table_->setCurrentIndex(model_.index(r, 0));
        // The photo is reloaded explicitly, because the selected row may not have changed.
        showPhoto();
    }
    QString text = model_.summary();
    // The summary is rewritten on every tick, even when nothing was read, with the last error
    // appended.
    if (!model_.error().isEmpty()) text += " (not read again: " + model_.error() + ")";
    summary_->setText(text);
}

void OnSiteWindow::showPhoto() {
    // Clearing first means a missing photo, a failed decode or a database error leaves the box
    // empty.
    photo_->clear();
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || !store_.isOpen()) return;
    try {
        const auto holder =
            StaffTable(store_.src()).byCard(current.data(Qt::UserRole).toInt(), true);
        if (!holder || holder->photo.isEmpty()) return;
        // The photo is decoded as JPEG and scaled to fit the box with its aspect ratio kept; an
        // image that cannot be decoded is not shown.
        const QImage image = QImage::fromData(holder->photo, "JPEG");
        if (!image.isNull())
            photo_->setPixmap(QPixmap::fromImage(
                image.scaled(kPhotoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } catch (const DbError&) {
    }
}

void OnSiteWindow::print() {
    // A forced reading makes the printout reflect the log as it is now, not the last timer tick.
    refresh(true);
    const ReportDocument doc = OnSiteDocument(model_.list(), clock_());
    QtFileDialogs files(this);
    QtMessages messages(this);
    // The lambda captures doc by value, so the preview renders from its own copy.
    PreviewPages([doc](QPagedPaintDevice& device) { return RenderDocument(doc, device); },
                 kOnSiteTitle, files, messages, this);
}

void OnSiteWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The list is read at once on show, before the timer starts its one-second checks.
    refresh(true);
    timer_.start();
}

void OnSiteWindow::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace horalog
