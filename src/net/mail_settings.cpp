/*
 * Maps the mail settings to and from the dialog's form. Loading reads each key with its default,
 * the check trims the three texts and rejects empty ones, and saving writes every field back.
 */
#include "net/mail_settings.h"

#include "storage/settings.h"

namespace horalog {

QString StoredMailRecipients() {
    return ReadSettingTypedText("EmailRecipant", "");
}

MailSettingsForm LoadMailSettingsForm() {
    MailSettingsForm f;
    f.enabled = ReadSettingBool("EmailEnabled", false);
    f.staffOnly = ReadSettingBool("EmailStaffOnly", true);
    f.sendCapture = ReadSettingBool("EmailSendCapture", false);
    f.server = ReadSettingText("EmailSmtpServer", "");
    f.recipients = StoredMailRecipients();
    f.sender = ReadSettingText("EmailSender", "");
    const int minutes = ReadSettingInt("EmailIntervals", kMailMinutesDefault);
    f.eachRecord = minutes == 0;
    // With 0 stored, minutes keeps the form's default of 30, so the spin box holds a valid value
    // if the user switches to Regular intervals.
    if (!f.eachRecord) f.minutes = minutes;
    return f;
}

MailSettingsCheck CheckMailSettingsForm(MailSettingsForm& form) {
    struct Step {
        QString* text;
        MailField field;
        const char* message;
    };
    // The order decides which box is blamed and focused. The texts after the first empty one are
    // left untrimmed.
    const Step steps[] = {{&form.server, MailField::Server, kInvalidSmtpServer},
                          {&form.recipients, MailField::Recipients, kInvalidRecipients},
                          {&form.sender, MailField::Sender, kInvalidSender}};
    for (const Step& s : steps) {
        *s.text = s.text->trimmed();
        if (s.text->isEmpty()) return {s.field, s.message};
    }
    return {};
}

void SaveMailSettingsForm(const MailSettingsForm& form) {
    WriteSettingBool("EmailEnabled", form.enabled);
    WriteSettingBool("EmailStaffOnly", form.staffOnly);
    WriteSettingText("EmailSmtpServer", form.server);
    WriteSettingText("EmailRecipant", form.recipients);
    WriteSettingText("EmailSender", form.sender);
    // Each record is stored as 0, which MailTimerInterval turns into a one-second timer.
    WriteSettingInt("EmailIntervals", form.eachRecord ? 0 : form.minutes);
    WriteSettingBool("EmailSendCapture", form.sendCapture);
}

}  // namespace horalog
