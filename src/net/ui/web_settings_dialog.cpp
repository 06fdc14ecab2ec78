/*
 * Builds the web reporter settings dialog from the stored WebSettingsForm and writes it back on
 * Confirm. The constructor loads the form once, fills the controls and keeps only whether a
 * password existed. form() reads every control into a fresh form that carries that remembered
 * flag. confirm() passes the form through CheckWebSettingsForm, copies the bind and file fields
 * back into their boxes as the check left them, and then either focuses the failing control and
 * reports the message, or saves and accepts. The controls are public so tests can drive the
 * dialog.
 */
#include "net/ui/web_settings_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/ports.h"
#include "common/ui/confirm_buttons.h"

namespace horalog {

TWebSettings::TWebSettings(Messages& messages, QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setWindowTitle("Web Reporter Settings");
    const WebSettingsForm f = LoadWebSettingsForm();
    // The stored password itself never reaches the dialog, so this flag is what tells the save
    // step that one exists while the password box is left empty.
    hadPassword_ = f.hasPassword;

    auto* where = new QGroupBox("Address");
    auto* wl = new QGridLayout(where);
    sePort = new QSpinBox;
    sePort->setRange(1, 65535);
    // A stored port outside the spin box's range is clamped before it is shown: 0 shows as 1 and
    // 70000 as 65535.
    sePort->setValue(qBound(1, f.port, 65535));
    eBind = new QLineEdit(f.bind);
    eBind->setPlaceholderText("all addresses of this machine");
    eBind->setToolTip("Listen on one IPv4 address of this machine only, e.g. 127.0.0.1.");
    wl->addWidget(new QLabel("Port"), 0, 0);
    wl->addWidget(sePort, 0, 1, Qt::AlignLeft);
    wl->addWidget(new QLabel("Listen on"), 1, 0);
    wl->addWidget(eBind, 1, 1);

    auto* who = new QGroupBox("Password");
    auto* pl = new QVBoxLayout(who);
    lPasswordState = new QLabel(f.hasPassword
                                    ? "A password is set: browsers ask for it (any user name)."
                                    : "No password: anyone on the network can read the pages.");
    lPasswordState->setWordWrap(true);
    ePassword = new QLineEdit;
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setPlaceholderText(f.hasPassword ? "type to change it" : "type to set one");
    cbNoPassword = new QCheckBox("Ask no password");
    // Clearing is offered only when there is a password to clear.
    cbNoPassword->setVisible(f.hasPassword);
    // While "Ask no password" is ticked, the new-password box cannot be edited.
    connect(cbNoPassword, &QCheckBox::toggled, ePassword, &QLineEdit::setDisabled);
    cbOperators = new QCheckBox("Operators log in with their own name and password instead");
    cbOperators->setChecked(f.operators);
    // The one password is kept, unused, while operators log in.
    auto followOperators = [this](bool on) {
        lPasswordState->setEnabled(!on);
        cbNoPassword->setEnabled(!on);
        // The password box is editable only when operators are off and clearing is not ticked, so
        // turning operators off restores whatever state the clearing box asks for.
        ePassword->setEnabled(!on && !cbNoPassword->isChecked());
    };
    connect(cbOperators, &QCheckBox::toggled, this, followOperators);
    pl->addWidget(cbOperators);
    pl->addWidget(lPasswordState);
    pl->addWidget(ePassword);
    pl->addWidget(cbNoPassword);
    // toggled fires only on a change, so the initial state is applied by hand to match the stored
    // operators setting.
    followOperators(f.operators);

    auto* https = new QGroupBox("HTTPS (PEM files; leave empty for HTTP)");
    auto* hl = new QGridLayout(https);
    // Adds a caption label, an editable path and a Browse button to one grid row and returns the
    // edit. The caption is a string literal, so the click handler can keep the pointer after the
    // constructor returns.
    auto fileRow = [&](int row, const char* caption, const QString& value) {
        auto* edit = new QLineEdit(value);
        auto* browse = new QPushButton("Browse...");
        connect(browse, &QPushButton::clicked, this, [this, edit, caption] {
            const QString path = QFileDialog::getOpenFileName(
                this, caption, edit->text(), "PEM files (*.pem *.crt *.key);;All files (*)");
            // A cancelled file dialog returns an empty path, which leaves the typed text as it
            // was.
            if (!path.isEmpty()) edit->setText(path);
        });
        hl->addWidget(new QLabel(caption), row, 0);
        hl->addWidget(edit, row, 1);
        hl->addWidget(browse, row, 2);
        return edit;
    };
    eCertificate = fileRow(0, "Certificate", f.certificate);
    eKey = fileRow(1, "Private key", f.key);

    // The Confirm button only calls confirm(), and confirm() alone decides whether the dialog
    // closes.
    auto* buttons = ConfirmCancelRow(
        this, "Store the settings; a running web reporter starts again with them.", {},
        [this] { confirm(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(where);
    layout->addWidget(who);
    layout->addWidget(https);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}

WebSettingsForm TWebSettings::form() const {
    WebSettingsForm f;
    f.port = sePort->value();
    f.bind = eBind->text();
    // The form records whether a password existed when the dialog opened, not what the boxes now
    // show; clearing and replacing are carried separately.
    f.hasPassword = hadPassword_;
    f.clearPassword = cbNoPassword->isChecked();
    f.newPassword = ePassword->text();
    f.operators = cbOperators->isChecked();
    f.certificate = eCertificate->text();
    f.key = eKey->text();
    return f;
}

void TWebSettings::confirm() {
    WebSettingsForm f = form();
    const WebSettingsCheck check = CheckWebSettingsForm(f);
    eBind->setText(f.bind);
    eCertificate->setText(f.certificate);
    eKey->setText(f.key);
    if (!check.ok()) {
        // Maps the failing field to its control; any field not named here lands on the certificate
        // box.
        QWidget* box = check.field == WebField::Port    ? static_cast<QWidget*>(sePort)
                       : check.field == WebField::Bind  ? eBind
                       : check.field == WebField::Key   ? eKey
                                                        : eCertificate;
        box->setFocus();
        messages_.error(check.message);
        // The dialog stays open with the offending control focused, so nothing is saved until a
        // check passes.
        return;
    }
    SaveWebSettingsForm(f);
    accept();
}

}  // namespace horalog
