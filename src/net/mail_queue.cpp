/*
 * Runs the outgoing mail queue. tick stops the timer, marks a run active and sends the oldest row
 * of emails on a worker thread. The result comes back to the event loop through a queued call to
 * onSent, which deletes the sent row and sends the next one. The run ends when the table is empty,
 * a send fails or a query throws; finish then re-arms the timer and emits runFinished. A
 * generation counter, bumped by stop, makes onSent drop results of an abandoned run. At most one
 * worker thread exists at a time, and it is joined before the next one starts.
 */
#include "net/mail_queue.h"

#include "net/mail_sender.h"
#include "net/mail_settings.h"
#include "storage/settings.h"
#include "storage/store.h"

namespace horalog {

int MailTimerInterval(int minutes) {
    // Example: 5 gives 300000 ms; 0 or a negative value gives 1000 ms.
    return minutes > 0 ? minutes * 60000 : 1000;
}

MailQueue::MailQueue(Tdsrc& store, StatusLine status, QObject* parent)
    : QObject(parent), store_(store), status_(std::move(status)) {
    timer_.setObjectName("emailtimer");
    connect(&timer_, &QTimer::timeout, this, &MailQueue::tick);
}

MailQueue::~MailQueue() {
    stop();
}

void MailQueue::arm() {
    timer_.stop();
    timer_.setInterval(MailTimerInterval(ReadSettingInt("EmailIntervals", 0)));
    if (ReadSettingBool("EmailEnabled", false)) timer_.start();
}

void MailQueue::armAtStart() {
    arm();
    WriteSettingBool("EmailEnabled", false);
}

void MailQueue::stop() {
    timer_.stop();
    ++generation_;  // a result still on its way is dropped
    cancel_ = true;
    // cancel_ makes SendMail's progress callback end the exchange, so the join is short; the
    // result the worker posts then carries an old generation and is ignored.
    joinWorker();
    cancel_ = false;
    active_ = false;
}

void MailQueue::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

void MailQueue::tick() {
    // The timer stays stopped for the whole run; only arm(), through finish or new settings,
    // starts it again.
    timer_.stop();
    if (active_) return;
    active_ = true;
    sendHead();
}

void MailQueue::sendHead() {
    qint64 seq;
    QString title, msg, attach;
    try {
        auto q =
            store_.src().prepare("SELECT SEQ, TITLE, MSG, ATTACH FROM emails ORDER BY SEQ LIMIT 1");
        if (!q.next()) return finish();
        seq = q.int64("SEQ");
        title = q.text("TITLE");
        msg = q.text("MSG");
        attach = q.text("ATTACH");
    } catch (const std::exception&) {
        return finish();
    }
    if (status_) status_(kEmailSending + title);
    const QString sender = ReadSettingText("EmailSender", "");
    const QString recipients = StoredMailRecipients();
    const QString server = ReadSettingText("EmailSmtpServer", "");
    // worker_ must not be assigned while joinable; here the previous worker has already posted its
    // result, so the join returns at once.
    joinWorker();
    const int generation = generation_;
    worker_ = std::thread([=, this] {
        const MailResult result =
            SendMail(server, kSmtpPort, attach, msg, title, recipients, sender, &cancel_);
        QMetaObject::invokeMethod(
            this, [=, this] { onSent(generation, seq, title, result); }, Qt::QueuedConnection);
    });
}

void MailQueue::onSent(int generation, qint64 seq, const QString& title, const MailResult& result) {
    if (generation != generation_) return;
    joinWorker();
    // No arm() here, so the timer stays stopped until new settings call arm().
    if (result.setupError) {
        if (status_) status_(kEmailSentError);
        active_ = false;
        emit setupProblem(result.reason);
        emit runFinished();
        return;
    }
    emit mailDone(title, result.sent, result.reason);
    if (!result.sent) {
        // The row stays at the head of the queue and is tried first at the next tick.
        if (status_) status_(kEmailSentError);
        return finish();
    }
    try {
        auto q = store_.src().prepare("DELETE FROM emails WHERE SEQ = ?");
        q.bindAll(seq);
        q.exec();
    } catch (const std::exception&) {
        return finish();
    }
    if (status_) status_(QString());
    sendHead();
}

void MailQueue::finish() {
    active_ = false;
    arm();
    emit runFinished();
}

}  // namespace horalog
