/*
 * Builds the modal password dialogs and the PasswordPrompts implementation that runs them. OK
 * never closes a dialog directly: it passes the typed text to a caller-supplied accept function,
 * and only a true answer accepts the dialog. The one-argument password constructor wraps its
 * function into the two-argument login form, so both constructors share build and onOk, with name_
 * left null when no name box exists. QtPasswordPrompts creates each dialog on the stack, runs
 * exec, and answers whether it was accepted.
 */
#include "people/ui/password_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace horalog {

namespace {

// Only Cancel is wired to reject here; each dialog connects accepted to its own onOk, so OK closes
// the dialog only after its check passes.
QDialogButtonBox* okCancel(QDialog* dlg) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    box->button(QDialogButtonBox::Ok)->setText("OK");
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    box->button(QDialogButtonBox::Cancel)->setText("Cancel");
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}

QLineEdit* masked(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

}  // namespace

TPasswordDlg::TPasswordDlg(const QString& caption, std::function<bool(const QString&)> accept,
                           QWidget* parent)
    : QDialog(parent),
      accept_([accept = std::move(accept)](const QString&, const QString& typed) {
          return accept(typed);
      }),
      edit_(masked(this)) {
    // A null name builds no name box and leaves name_ null, which onOk relies on.
    build(caption, nullptr);
}

TPasswordDlg::TPasswordDlg(const QString& caption, const QString& name, AcceptLogin accept,
                           QWidget* parent)
    : QDialog(parent), accept_(std::move(accept)), edit_(masked(this)) {
    build(caption, &name);
}

void TPasswordDlg::build(const QString& caption, const QString* name) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    if (name) {
        name_ = new QLineEdit(*name, this);
        name_->setObjectName("operatorName");
        layout->addWidget(new QLabel("Name:", this));
        layout->addWidget(name_);
        // Tab moves from the prefilled name to the password box.
        setTabOrder(name_, edit_);
    }
    layout->addWidget(new QLabel("Enter Password:", this));
    layout->addWidget(edit_);
    auto* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPasswordDlg::onOk);
    layout->addWidget(buttons);
    // The password box gets the focus even when the name box sits above it.
    edit_->setFocus();
    setMinimumWidth(280);
}

void TPasswordDlg::onOk() {
    // Without a name box the check receives an empty name.
    if (accept_(name_ ? name_->text() : QString(), edit_->text())) {
        accept();
    } else {
        // On a refused password the dialog stays open with the text selected, so typing replaces
        // it.
        edit_->setFocus();
        edit_->selectAll();
    }
}

TNewPasswordDlg::TNewPasswordDlg(Accept accept, QWidget* parent)
    : QDialog(parent), accept_(std::move(accept)), first_(masked(this)), second_(masked(this)) {
    setWindowTitle("Password Dialog");
    auto* form = new QFormLayout;
    form->addRow("New password:", first_);
    form->addRow("Retype password:", second_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewPasswordDlg::onOk);
    layout->addWidget(buttons);
}

void TNewPasswordDlg::onOk() {
    auto focusFirst = [this] {
        first_->setFocus();
        first_->selectAll();
    };
    // The check decides itself whether to refocus the first box through focusFirst; on false the
    // dialog stays open.
    if (accept_(first_->text(), second_->text(), focusFirst)) accept();
}

bool QtPasswordPrompts::askPassword(const QString& caption,
                                    const std::function<bool(const QString&)>& accept) {
    // The dialog lives only for this call and is destroyed when exec returns.
    TPasswordDlg dlg(caption, accept, parent_);
    return dlg.exec() == QDialog::Accepted;
}

bool QtPasswordPrompts::askLogin(const QString& caption, const QString& name,
                                 const TPasswordDlg::AcceptLogin& accept) {
    TPasswordDlg dlg(caption, name, accept, parent_);
    return dlg.exec() == QDialog::Accepted;
}

bool QtPasswordPrompts::askNewPassword(const TNewPasswordDlg::Accept& accept) {
    TNewPasswordDlg dlg(accept, parent_);
    return dlg.exec() == QDialog::Accepted;
}

}  // namespace horalog
