/*
 * Builds the Audit Trail dialog: a row of filters above a read-only grid backed by an AuditModel,
 * with Export and Close buttons below. Every filter control leads to applyFilter, which gathers
 * the range (only while its box is checked), the text and the operator into one AuditFilter and
 * hands it to the model. exportCsv asks for a path and exports with the model's current filter, so
 * the file follows the filter last applied. The window layout is loaded under "AuditTrailForm" at
 * the end of construction and saved under the same key by the Close button.
 */
#include "storage/ui/audit_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "common/ports.h"
#include "common/texts.h"
#include "storage/ui/layouts.h"

namespace horalog {

TAuditTrail::TAuditTrail(Connection& src, Messages& messages, FileDialogs& files, QDate today,
                         QWidget* parent)
    : QDialog(parent), src_(src), messages_(messages), files_(files) {
    setWindowTitle("Audit Trail");
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    cbRange_ = new QCheckBox("From", this);
    // The From date starts 30 days before today and To starts at today; neither limits anything
    // until the range box is checked.
    dtFrom_ = new QDateEdit(today.addDays(-30), this);
    dtTo_ = new QDateEdit(today, this);
    for (QDateEdit* d : {dtFrom_, dtTo_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
    }
    edText_ = new QLineEdit(this);
    edText_->setPlaceholderText("text in any column");
    edText_->setClearButtonEnabled(true);
    filters->addWidget(cbRange_);
    filters->addWidget(dtFrom_);
    filters->addWidget(new QLabel("to", this));
    filters->addWidget(dtTo_);
    filters->addSpacing(12);
    filters->addWidget(new QLabel("Find", this));
    filters->addWidget(edText_, 1);
    filters->addSpacing(12);
    filters->addWidget(new QLabel("Operator", this));
    cbOperator_ = new QComboBox(this);
    cbOperator_->setEditable(true);  // names gone from the trail's list may be typed
    // The empty first item is the box's starting text, which shows the "anyone" placeholder set
    // below.
    cbOperator_->addItem(QString());
    try {
        for (const QString& name : AuditLog(src).operatorNames()) cbOperator_->addItem(name);
    } catch (const DbError&) {
        // the list is a help only; the grid says what is wrong
    }
    cbOperator_->lineEdit()->setPlaceholderText("anyone");
    filters->addWidget(cbOperator_);
    layout->addLayout(filters);

    model_ = new AuditModel(src, this);
    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // The time column fits a whole stamp in the font of the day; the others start as they were.
    const int padding = 2 * grid_->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    const int widths[] = {grid_->fontMetrics().horizontalAdvance("0000-00-00 00:00:00") + padding,
                          90,
                          90,
                          130,
                          120,
                          260};
    // One width per column from the left, six in all; the last column also stretches to fill the
    // rest of the grid.
    for (int c = 0; c < 6; ++c) grid_->setColumnWidth(c, widths[c]);
    layout->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    auto* bExport = new QPushButton("Export to CSV", this);
    auto* bClose = new QPushButton("Close", this);
    buttons->addWidget(bExport);
    buttons->addStretch();
    buttons->addWidget(bClose);
    layout->addLayout(buttons);

    connect(cbRange_, &QCheckBox::toggled, this, &TAuditTrail::applyFilter);
    // While the range box is off, applyFilter would ignore the dates anyway, so their changes are
    // skipped; toggling the box refilters by itself.
    connect(dtFrom_, &QDateEdit::dateChanged, this, [this] {
        if (cbRange_->isChecked()) applyFilter();
    });
    connect(dtTo_, &QDateEdit::dateChanged, this, [this] {
        if (cbRange_->isChecked()) applyFilter();
    });
    connect(edText_, &QLineEdit::textChanged, this, &TAuditTrail::applyFilter);
    // currentTextChanged fires for typed text as well as picked items, so each keystroke in the
    // editable box refilters, like the text edit.
    connect(cbOperator_, &QComboBox::currentTextChanged, this, &TAuditTrail::applyFilter);
    connect(bExport, &QPushButton::clicked, this, &TAuditTrail::exportCsv);
    connect(bClose, &QPushButton::clicked, this, [this] {
        // The layout is saved only on this button; closing the dialog another way does not reach
        // SaveFormLayout.
        SaveFormLayout("AuditTrailForm", this);
        accept();
    });
    // Runs last, once every widget exists; 980 by 560 is passed as the default size.
    LoadFormLayout("AuditTrailForm", this, QSize(980, 560));
}

// With the range box unchecked, from and to keep AuditFilter's defaults; the text and operator are
// always copied, even when empty.
void TAuditTrail::applyFilter() {
    AuditFilter f;
    if (cbRange_->isChecked()) {
        f.from = dtFrom_->date();
        f.to = dtTo_->date();
    }
    f.text = edText_->text();
    f.operatorName = cbOperator_->currentText();
    model_->setFilter(f);
}

void TAuditTrail::exportCsv() {
    const QString path = files_.saveFile("Export Audit Trail", QDir::home().filePath("audit.csv"),
                                         "CSV File (*.csv);;All File (*)");
    // An empty path means the save dialog was cancelled: nothing is exported and no message is
    // shown.
    if (path.isEmpty()) return;
    QString error;
    // On failure ExportAuditCsv fills error, which is shown as is; only success shows kCompleted.
    if (!ExportAuditCsv(src_, model_->filter(), path, error)) {
        messages_.error(error);
        return;
    }
    messages_.information(text::kCompleted);
}

}  // namespace horalog
