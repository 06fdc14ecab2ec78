/*
 * Gives an Administrator a grid of operators and the dialog used to add or edit one. reload reads
 * the whole list into rows_, fills the grid, selects again the operator that was current (matched
 * by name), and updates the buttons. Every change goes through attempt: it builds a fresh
 * Operators on the shared connection and clock, turns OperatorRefused and DbError into messages,
 * and reloads only when the change succeeded. The button handlers collect input through dialogs,
 * then call the public functions, which act on the current row. The idle-logout spin box writes a
 * setting for this computer rather than the database.
 */
#include "people/ui/operators_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/format.h"
#include "common/ports.h"
#include "common/texts.h"
#include "people/login.h"
#include "storage/database.h"
#include "storage/settings.h"

namespace horalog {

namespace {

// The first matching state wins, so "disabled" hides a lock. A lock shows only while lockedUntil
// is after now; an expired lock falls through to the next state.
QString StateText(const Operator& o, DateTime now) {
    if (!o.enabled) return "disabled";
    if (o.lockedUntil > now) return "locked until " + FormatDateTime("hh:nn:ss", o.lockedUntil);
    if (!o.hasPassword) return "no password yet";
    if (o.mustChange) return "new password at next login";
    return "active";
}

}  // namespace

// Only a new operator gets password fields. When editing, the name is read-only because every
// change looks the operator up by name.
TOperatorDialog::TOperatorDialog(Messages& messages, const std::optional<Operator>& op,
                                 QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setWindowTitle(op ? "Edit Operator" : "Add Operator");
    auto* form = new QFormLayout;
    name_ = new QLineEdit(op ? op->name : QString(), this);
    name_->setReadOnly(op.has_value());
    name_->setMaxLength(32);
    fullName_ = new QLineEdit(op ? op->fullName : QString(), this);
    role_ = new QComboBox(this);
    // Each item stores the role's int value as its data, and role() converts that back. A new
    // operator starts as Guard.
    for (Role r : AllRoles()) role_->addItem(RoleName(r), int(r));
    role_->setCurrentIndex(role_->findData(int(op ? op->role : Role::Guard)));
    form->addRow("Login name:", name_);
    form->addRow("Full name:", fullName_);
    form->addRow("Role:", role_);
    if (!op) {
        password_ = new QLineEdit(this);
        retype_ = new QLineEdit(this);
        for (QLineEdit* e : {password_, retype_}) e->setEchoMode(QLineEdit::Password);
        form->addRow("First password:", password_);
        form->addRow("Retype password:", retype_);
        form->addRow(new QLabel("The operator chooses a new one at the first login.", this));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText("OK");
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    box->button(QDialogButtonBox::Cancel)->setText("Cancel");
    connect(box, &QDialogButtonBox::accepted, this, &TOperatorDialog::onOk);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    (op ? fullName_ : name_)->setFocus();
}

QString TOperatorDialog::name() const {
    return name_->text().trimmed();
}
QString TOperatorDialog::fullName() const {
    return fullName_->text().trimmed();
}
Role TOperatorDialog::role() const {
    return Role(role_->currentData().toInt());
}
QString TOperatorDialog::password() const {
    // Empty when editing, because no password fields exist then.
    return password_ ? password_->text() : QString();
}

// For a new operator, AcceptNewPassword judges both fields; on refusal the focus returns to the
// first password and the dialog stays open. Edits are accepted directly.
void TOperatorDialog::onOk() {
    if (password_ && !AcceptNewPassword(messages_, password_->text(), retype_->text(), [this] {
            password_->setFocus();
            password_->selectAll();
        }))
        return;
    accept();
}

TOperatorsWindow::TOperatorsWindow(Connection& src, Messages& messages, PasswordPrompts& prompts,
                                   Clock clock, QWidget* parent)
    : QDialog(parent), src_(src), messages_(messages), prompts_(prompts), clock_(std::move(clock)) {
    setWindowTitle("Operators");
    auto* layout = new QVBoxLayout(this);
    // Five columns: the first four get fixed widths, and the last, Last login, stretches.
    grid_ = new QTableWidget(0, 5, this);
    grid_->setHorizontalHeaderLabels({"Login name", "Full name", "Role", "State", "Last login"});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {110, 170, 110, 190};
    for (int c = 0; c < 4; ++c) grid_->setColumnWidth(c, widths[c]);
    layout->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    bAdd_ = new QPushButton("Add...", this);
    bEdit_ = new QPushButton("Edit...", this);
    bReset_ = new QPushButton("Reset Password...", this);
    bEnable_ = new QPushButton("Disable", this);
    bRemove_ = new QPushButton("Remove", this);
    for (auto* b : {bAdd_, bEdit_, bReset_, bEnable_, bRemove_}) buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* idleRow = new QHBoxLayout;
    idle_ = new QSpinBox(this);
    // 0 is shown as "never", and the upper bound is 1440 minutes, one day.
    idle_->setRange(0, 1440);
    idle_->setSpecialValueText("never");
    idle_->setSuffix(" min");
    // Read from this computer's settings, defaulting to 0 ("never").
    idle_->setValue(ReadSettingInt(kIdleLogoutSetting, 0));
    idleRow->addWidget(new QLabel("Log out after idle minutes:", this));
    idleRow->addWidget(idle_);
    idleRow->addWidget(new QLabel("(this computer)", this));
    idleRow->addStretch();
    auto* bClose = new QPushButton("Close", this);
    idleRow->addWidget(bClose);
    layout->addLayout(idleRow);

    connect(bAdd_, &QPushButton::clicked, this, &TOperatorsWindow::onAdd);
    connect(bEdit_, &QPushButton::clicked, this, &TOperatorsWindow::onEdit);
    connect(bReset_, &QPushButton::clicked, this, &TOperatorsWindow::onReset);
    connect(bEnable_, &QPushButton::clicked, this, &TOperatorsWindow::toggleEnabled);
    connect(bRemove_, &QPushButton::clicked, this, &TOperatorsWindow::removeOperator);
    connect(grid_, &QTableWidget::itemSelectionChanged, this, &TOperatorsWindow::updateButtons);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &TOperatorsWindow::onEdit);
    // Saved on every value change, including each arrow step, without waiting for Close.
    connect(idle_, &QSpinBox::valueChanged, this,
            [](int minutes) { WriteSettingInt(kIdleLogoutSetting, minutes); });
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(720, 360);
    reload();
}

// Matches on the current caption, so the enable button is found as "Disable" or "Enable" depending
// on the selected row.
QPushButton* TOperatorsWindow::button(const QString& text) const {
    for (auto* b : {bAdd_, bEdit_, bReset_, bEnable_, bRemove_})
        if (b->text() == text) return b;
    return nullptr;
}

// The current name is kept before rows_ is replaced. A DbError leaves the grid empty and shows a
// message. When nothing was current, the first row is selected.
void TOperatorsWindow::reload() {
    const QString keep = current() ? current()->name : QString();
    try {
        rows_ = Operators(src_, clock_).list();
    } catch (const DbError&) {
        rows_.clear();
        messages_.error(text::kDatabaseError);
    }
    const DateTime now = clock_();
    grid_->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const Operator& o = rows_[std::size_t(r)];
        const QString cells[] = {
            o.name, o.fullName, RoleName(o.role), StateText(o, now),
            o.lastLogin.value > 0 ? FormatDateTime("yyyy-mm-dd hh:nn", o.lastLogin) : "never"};
        for (int c = 0; c < 5; ++c) grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    select(keep.isEmpty() && !rows_.empty() ? rows_.front().name : keep);
    updateButtons();
}

// A copy from rows_, which reflects the last reload rather than the database now.
std::optional<Operator> TOperatorsWindow::current() const {
    const int row = grid_->currentRow();
    if (row < 0 || row >= int(rows_.size())) return std::nullopt;
    return rows_[std::size_t(row)];
}

// Matches names case-insensitively; when nothing matches, the selection is left as it was.
void TOperatorsWindow::select(const QString& name) {
    for (int r = 0; r < int(rows_.size()); ++r)
        if (rows_[std::size_t(r)].name.compare(name, Qt::CaseInsensitive) == 0) {
            grid_->setCurrentCell(r, 0);
            grid_->selectRow(r);
            return;
        }
}

void TOperatorsWindow::updateButtons() {
    const auto op = current();
    // Add stays enabled; the other four buttons need a current row.
    for (auto* b : {bEdit_, bReset_, bEnable_, bRemove_}) b->setEnabled(op.has_value());
    bEnable_->setText(op && !op->enabled ? "Enable" : "Disable");
}

// A fresh Operators for each change. A refused or failed change skips reload, so the grid keeps
// what it showed.
bool TOperatorsWindow::attempt(const std::function<void(Operators&)>& change) {
    try {
        Operators ops(src_, clock_);
        change(ops);
    } catch (const OperatorRefused& refused) {
        messages_.error(refused.message);
        return false;
    } catch (const DbError&) {
        messages_.error(text::kUpdateFailed);
        return false;
    }
    reload();
    return true;
}

bool TOperatorsWindow::addOperator(const QString& name, const QString& fullName, Role role,
                                   const QString& password) {
    // After a successful add the new row is selected by its trimmed name, since Operators::add
    // stores the name trimmed.
    if (!attempt([&](Operators& ops) { ops.add(name, fullName, role, password); })) return false;
    select(name.trimmed());
    return true;
}

bool TOperatorsWindow::editOperator(const QString& fullName, Role role) {
    const auto op = current();
    // Returns false with no message when no row is current.
    if (!op) return false;
    return attempt([&](Operators& ops) {
        // The role first: a refused demotion leaves the name as it was too.
        ops.setRole(op->name, role);
        ops.setFullName(op->name, fullName);
    });
}

bool TOperatorsWindow::resetPassword(const QString& password) {
    const auto op = current();
    if (!op) return false;
    if (!attempt([&](Operators& ops) { ops.resetPassword(op->name, password); })) return false;
    // Shown only after the reset succeeded.
    messages_.information(QString("%1 chooses a new password at the next login.").arg(op->name));
    return true;
}

bool TOperatorsWindow::toggleEnabled() {
    const auto op = current();
    if (!op) return false;
    // Flips the state held in rows_. If another station already made the same change, setEnabled
    // finds nothing to do, and the reload shows the stored state.
    return attempt([&](Operators& ops) { ops.setEnabled(op->name, !op->enabled); });
}

bool TOperatorsWindow::removeOperator() {
    const auto op = current();
    if (!op) return false;
    // Asks before any database work; a cancel returns false with no message.
    if (!messages_.confirm(QString("Remove the operator %1?").arg(op->name))) return false;
    return attempt([&](Operators& ops) { ops.remove(op->name); });
}

void TOperatorsWindow::onAdd() {
    TOperatorDialog dlg(messages_, std::nullopt, this);
    // The same dialog opens again with its entries intact after a refused add, until the add
    // succeeds or the dialog is cancelled.
    while (dlg.exec() == QDialog::Accepted) {
        if (addOperator(dlg.name(), dlg.fullName(), dlg.role(), dlg.password())) return;
    }
}

void TOperatorsWindow::onEdit() {
    const auto op = current();
    if (!op) return;
    TOperatorDialog dlg(messages_, op, this);
    // A single try: a refused edit shows its message and the dialog does not reopen.
    if (dlg.exec() == QDialog::Accepted) editOperator(dlg.fullName(), dlg.role());
}

void TOperatorsWindow::onReset() {
    if (!current()) return;
    QString chosen;
    // The check passed to askNewPassword sets chosen only when AcceptNewPassword accepts, and
    // resetPassword runs only when askNewPassword returns true.
    if (prompts_.askNewPassword(
            [&](const QString& a, const QString& b, const std::function<void()>& focusFirst) {
                if (!AcceptNewPassword(messages_, a, b, focusFirst)) return false;
                chosen = a;
                return true;
            }))
        resetPassword(chosen);
}

}  // namespace horalog
