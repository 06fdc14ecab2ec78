/*
 * Builds the Email Settings dialog and fills it from LoadMailSettingsForm, and form() reads the
 * widgets back for the check, the save and the test mail. Confirm trims the texts and writes them
 * back into their boxes. It then either focuses the first empty box and shows its message, or
 * saves and accepts. OpenEmailSettings re-arms the queue after an accept, so a new interval or
 * enabled state applies at once. Send test mail uses the typed texts, trimmed, without saving
 * them.
 */
#include "net/ui/email_settings_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/ports.h"
#include "common/ui/confirm_buttons.h"
#include "net/mail_queue.h"
#include "net/test_mail.h"

namespace horalog {

TEmailSettings::TEmailSettings(Messages& messages, QWidget* parent)
    : QDialog(parent), messages_(messages) {
    setWindowTitle("Email Settings");

    auto* server = new QGroupBox("Email Server Information");
    auto* grid = new QGridLayout(server);
    // Puts a caption and an edit box on one grid row and returns the box, so it can be kept as a
    // member.
    auto line = [&](int row, const char* caption, const char* hint) {
        auto* edit = new QLineEdit;
        edit->setToolTip(hint);
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    eServer = line(0, "SMTP server", "SMTP mail server.");
    eRecipients =
        line(1, "Recipant Email", "The attendance email recipants (separated by semicolon).");
    eSender = line(2, "Sender's Email", "Your email address.");
    cbUsePassword = new QCheckBox("Use Password");
    ePassword = new QLineEdit;
    ePassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(cbUsePassword, 3, 0);
    grid->addWidget(ePassword, 3, 1);
    cbUsePassword->hide();
    ePassword->hide();
    bTestMail = new QPushButton("Send test mail");
    bTestMail->setToolTip("Send one mail with these settings and show the server's answer.");
    grid->addWidget(bTestMail, 4, 1, Qt::AlignRight);
    connect(bTestMail, &QPushButton::clicked, this, &TEmailSettings::sendTestMail);

    cbEnable = new QCheckBox("Enable automatic email sending");
    cbEnable->setToolTip("Enable the attendance email system.");

    auto* interval = new QGroupBox("Email Sending Interval");
    auto* il = new QGridLayout(interval);
    rbEachRecord = new QRadioButton("Each record");
    rbEachRecord->setToolTip("Send email immediately.");
    rbRegular = new QRadioButton("Regular intervals");
    rbRegular->setToolTip("Send email on a regular intervals.");
    seMinutes = new QSpinBox;
    seMinutes->setRange(kMailMinutesMin, kMailMinutesMax);
    seMinutes->setSingleStep(kMailMinutesStep);
    seMinutes->setValue(kMailMinutesDefault);
    il->addWidget(rbEachRecord, 0, 0);
    il->addWidget(rbRegular, 1, 0);
    il->addWidget(seMinutes, 1, 1);
    il->addWidget(new QLabel("Minutes"), 1, 2);
    // The spin box is enabled only while Regular intervals is chosen.
    connect(rbRegular, &QRadioButton::toggled, seMinutes, &QSpinBox::setEnabled);

    auto* options = new QGroupBox("Options");
    auto* ol = new QVBoxLayout(options);
    cbSendCapture = new QCheckBox("Send captured photo");
    cbStaffOnly = new QCheckBox("Email registered card only");
    cbStaffOnly->setToolTip("Send email only when the card is registered.");
    ol->addWidget(cbSendCapture);
    ol->addWidget(cbStaffOnly);

    auto* buttons = ConfirmCancelRow(this, "Confirm the settings and exit.",
                                     "Cancel operation and quit.", [this] { confirm(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addWidget(cbEnable);
    layout->addWidget(interval);
    layout->addWidget(options);
    layout->addLayout(buttons);

    showForm(LoadMailSettingsForm());
}

void TEmailSettings::showForm(const MailSettingsForm& f) {
    eServer->setText(f.server);
    eRecipients->setText(f.recipients);
    eSender->setText(f.sender);
    cbEnable->setChecked(f.enabled);
    cbStaffOnly->setChecked(f.staffOnly);
    cbSendCapture->setChecked(f.sendCapture);
    seMinutes->setValue(f.minutes);
    // Both buttons are set, not just one, so the unchosen one is cleared even when the other was
    // already checked.
    rbEachRecord->setChecked(f.eachRecord);
    rbRegular->setChecked(!f.eachRecord);
    // Set directly because toggled fires only on a change. If rbRegular was already unchecked and
    // the form says Each record, no signal arrives.
    seMinutes->setEnabled(!f.eachRecord);
}

MailSettingsForm TEmailSettings::form() const {
    MailSettingsForm f;
    f.server = eServer->text();
    f.recipients = eRecipients->text();
    f.sender = eSender->text();
    f.enabled = cbEnable->isChecked();
    f.staffOnly = cbStaffOnly->isChecked();
    f.sendCapture = cbSendCapture->isChecked();
    f.eachRecord = rbEachRecord->isChecked();
    f.minutes = seMinutes->value();
    return f;
}

void TEmailSettings::confirm() {
    MailSettingsForm f = form();
    // The check trims f in place, so f now holds the texts the next lines show and the save
    // stores.
    MailSettingsCheck check = CheckMailSettingsForm(f);
    // The trimmed texts go back into their boxes.
    eServer->setText(f.server);
    eRecipients->setText(f.recipients);
    eSender->setText(f.sender);
    if (!check.ok()) {
        // field is never None here, because ok() was false.
        QLineEdit* box = check.field == MailField::Server       ? eServer
                         : check.field == MailField::Recipients ? eRecipients
                                                                : eSender;
        box->setFocus();
        messages_.error(check.message);
        return;
    }
    SaveMailSettingsForm(f);
    accept();
}

void TEmailSettings::sendTestMail() {
    MailSettingsForm f = form();
    // SendTestMail blocks the event loop until the server answers, or until the 15-second exchange
    // limit at the latest.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const MailResult result =
        SendTestMail(f.server.trimmed(), f.recipients.trimmed(), f.sender.trimmed());
    QGuiApplication::restoreOverrideCursor();
    if (result.sent)
        messages_.information(TestMailReport(result));
    else
        messages_.error(TestMailReport(result));
}

void OpenEmailSettings(QWidget* parent, Messages& messages, MailQueue& queue) {
    TEmailSettings dialog(messages, parent);
    // A cancelled dialog leaves the timer as it was.
    if (dialog.exec() == QDialog::Accepted) queue.arm();
}

}  // namespace horalog
