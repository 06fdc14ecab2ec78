/*
 * Dialog that chooses which cards are uploaded to stand-alone readers. It shows two grids, members
 * and non-members, both read from table_. Arrow buttons or a double-click call setMember, and then
 * refresh reloads both grids in their current sort order. Upload sends the member card numbers
 * from the last refresh to the readers. The uploading_ flag blocks edits, a second upload and
 * closing while answers are awaited. Saved layouts are loaded at construction and saved only
 * through the Close button.
 */
#include "offline/ui/access_table_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ports.h"
#include "storage/database.h"
#include "storage/lookups.h"
#include "storage/ui/layouts.h"

namespace horalog {

// A database error while listing readers leaves the combo box empty without a message.
TFmOfflineAccess::TFmOfflineAccess(Connection& src, ReaderLinks& links, Messages& messages,
                                   Progress& progress, QWidget* parent)
    : QDialog(parent), table_(src), links_(links), messages_(messages), progress_(progress) {
    setWindowTitle("Offline Access Table");
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Reader On", this));
    auto* readers = new QComboBox(this);
    try {
        for (const QString& d : ReaderDescriptions(src)) readers->addItem(d);
    } catch (const DbError&) {
    }
    top->addWidget(readers);
    top->addStretch();
    outer->addLayout(top);

    auto makeGrid = [this](QGroupBox* group) {
        // The column count comes from Columns(), whose first column must be the card number,
        // because selectedCard reads column 0.
        auto* grid = new QTableWidget(0, int(OfflineAccessTable::Columns().size()), group);
        grid->setHorizontalHeaderLabels(OfflineAccessTable::Columns());
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->verticalHeader()->hide();
        // Card number, name and group in view without scrolling, until the user sets widths.
        grid->setColumnWidth(0, 80);
        grid->setColumnWidth(1, 150);
        // The last column takes whatever width is left.
        grid->horizontalHeader()->setStretchLastSection(true);
        auto* layout = new QVBoxLayout(group);
        layout->addWidget(grid);
        return grid;
    };
    auto* lists = new QHBoxLayout;
    gbMember_ = new QGroupBox(this);
    gbNonmember_ = new QGroupBox(this);
    // The groups are created first because makeGrid parents the grid and its layout to the group.
    dbgmember_ = makeGrid(gbMember_);
    dbgnonmember_ = makeGrid(gbNonmember_);
    auto* middle = new QVBoxLayout;
    auto* bAdd = new QPushButton("<<", this);
    bAdd->setToolTip("Add to member list.");
    auto* bRemove = new QPushButton(">>", this);
    bRemove->setToolTip("Remove from member list.");
    middle->addStretch();
    middle->addWidget(bAdd);
    middle->addWidget(bRemove);
    middle->addStretch();
    lists->addWidget(gbMember_, 1);
    lists->addLayout(middle);
    lists->addWidget(gbNonmember_, 1);
    outer->addLayout(lists);
    // Stand-alone readers hold card lists only: a holder on a time profile is uploaded as its
    // rights say and passes there at any hour.
    auto* noSchedules = new QLabel(
        "Stand-alone readers cannot hold access schedules: holders are uploaded as their "
        "rights say, at any hour.",
        this);
    noSchedules->setObjectName("lbNoSchedules");
    outer->addWidget(noSchedules);

    auto* bottom = new QHBoxLayout;
    auto* bUpload = new QPushButton("Upload", this);
    bUpload->setToolTip("Upload the tables to all PX series readers.");
    auto* bClose = new QPushButton("Close", this);
    bClose->setToolTip("Exit and return to main program.");
    bottom->addStretch();
    bottom->addWidget(bUpload);
    bottom->addWidget(bClose);
    outer->addLayout(bottom);

    connect(bAdd, &QPushButton::clicked, this, [this] { addSelected(); });
    connect(bRemove, &QPushButton::clicked, this, [this] { removeSelected(); });
    // A double-click moves a row towards the other list, the same way as the arrow buttons.
    connect(dbgnonmember_, &QTableWidget::cellDoubleClicked, this, [this] { addSelected(); });
    connect(dbgmember_, &QTableWidget::cellDoubleClicked, this, [this] { removeSelected(); });
    connect(dbgmember_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { sortMembers(OfflineAccessTable::Columns().value(c)); });
    connect(dbgnonmember_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { sortNonMembers(OfflineAccessTable::Columns().value(c)); });
    // Disabled during the upload because the upload runs nested event loops in which another click
    // could arrive.
    connect(bUpload, &QPushButton::clicked, this, [this, bUpload] {
        bUpload->setEnabled(false);
        upload();
        bUpload->setEnabled(true);
    });
    connect(bClose, &QPushButton::clicked, this, [this] { closeWithButton(); });

    // The data is loaded before the saved layouts are applied, so saved column widths override the
    // defaults set in makeGrid.
    refresh();
    resize(900, 520);
    LoadFormLayout("OfflineForm", this);
    LoadGridLayout("OfflineMember", dbgmember_);
    LoadGridLayout("OfflineNonmember", dbgnonmember_);
}

// setRowCount first sizes the grid, and each row's items are then replaced in the order card
// number, name, group. The grid takes ownership of the items.
void TFmOfflineAccess::fill(QTableWidget* grid, const std::vector<AccessRow>& rows) {
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const AccessRow& a = rows[size_t(r)];
        grid->setItem(r, 0, new QTableWidgetItem(QString::number(a.cardno)));
        grid->setItem(r, 1, new QTableWidgetItem(a.name));
        grid->setItem(r, 2, new QTableWidgetItem(a.workgroup));
    }
}

// members_ is kept because it is the list that upload() sends. On a DbError only its text is
// shown, and the grids keep their contents.
void TFmOfflineAccess::refresh() {
    try {
        members_ = table_.members(memberSort_);
        const auto others = table_.nonMembers(nonMemberSort_);
        fill(dbgmember_, members_);
        fill(dbgnonmember_, others);
        gbMember_->setTitle(MemberCaption(int(members_.size())));
        gbNonmember_->setTitle(NonMemberCaption(int(others.size())));
    } catch (const DbError& e) {
        messages_.error(e.text());
    }
}

// Returns -1 when no row is current or the card cell is missing.
int TFmOfflineAccess::selectedCard(QTableWidget* grid) {
    const int row = grid->currentRow();
    if (row < 0 || !grid->item(row, 0)) return -1;
    return grid->item(row, 0)->text().toInt();
}

void TFmOfflineAccess::addSelected() {
    const int card = selectedCard(dbgnonmember_);
    // Moving cards is ignored during an upload, whose nested loops still deliver clicks.
    if (card < 0 || uploading_) return;
    table_.setMember(card, true);  // a failed update changes nothing and says nothing
    refresh();
}

void TFmOfflineAccess::removeSelected() {
    const int card = selectedCard(dbgmember_);
    if (card < 0 || uploading_) return;
    table_.setMember(card, false);
    refresh();
}

void TFmOfflineAccess::sortMembers(const QString& column) {
    memberSort_ = column;
    refresh();
}

void TFmOfflineAccess::sortNonMembers(const QString& column) {
    nonMemberSort_ = column;
    refresh();
}

// The card list comes from members_ as shown after the last refresh and is not read again from the
// database. A call made while an upload runs returns false.
bool TFmOfflineAccess::upload() {
    if (uploading_) return false;
    uploading_ = true;
    std::vector<int> cards;
    for (const AccessRow& r : members_) cards.push_back(r.cardno);
    const bool ok = UploadAccessTable(links_, cards, messages_, progress_);
    uploading_ = false;
    return ok;
}

// Escape and the window's close button end up here.
void TFmOfflineAccess::reject() {
    // The upload waits for answers inside this dialog's button.
    if (!uploading_) QDialog::reject();
}

// The layouts are saved only on this path, so closing with Escape keeps the earlier saved layout.
void TFmOfflineAccess::closeWithButton() {
    if (uploading_) return;
    SaveFormLayout("OfflineForm", this);
    SaveGridLayout("OfflineMember", dbgmember_);
    SaveGridLayout("OfflineNonmember", dbgnonmember_);
    accept();
}

}  // namespace horalog
