#include "capture/card_capture.h"

#include <QFile>
#include <QtDebug>
#include <algorithm>

#include "capture/door_decision.h"
#include "capture/mail_record.h"
#include "capture/passback.h"
#include "capture/speech.h"
#include "people/door_rights.h"
#include "reader/reader_ports.h"
#include "storage/audit.h"
#include "storage/postgres_driver.h"
#include "storage/server_outage.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"

namespace horalog {

QString JournalAlarmText(qint64 waiting, const QString& reason) {
    return QString(
               "The log cannot be written (%1): %2 read(s) kept in %3 until attend.mdb is "
               "repaired or restored.")
        .arg(reason)
        .arg(waiting)
        .arg(kJournalFile);
}

QString StoreAlarmText(const ServerOutage* outage, qint64 waiting, const QString& reason) {
    if (outage && outage->down()) return OutageText(outage->since(), waiting);
    return JournalAlarmText(waiting, reason);
}

CardCapture::CardCapture(Tdsrc& store, ReaderLinks& links, Clock clock, QObject* parent)
    : QObject(parent), store_(store), links_(links), clock_(std::move(clock)) {
    outage();
    repeat_.setSingleShot(false);
    connect(&repeat_, &QTimer::timeout, this, [this] { LogBypass(lastBypassPort_); });
    passageFlush_.setInterval(1000);
    connect(&passageFlush_, &QTimer::timeout, this, [this] { flushPassages(1); });
}

CardCapture::~CardCapture() {
    // Passages kept through an import reach the file before the capture ends.
    flushPassages(0);  // 0: the usual wait
}

ServerOutage* CardCapture::outage() {
    // The store may have been opened again on the other engine since.
    if (store_.serverUrl().isEmpty() || !store_.isOpen()) {
        outage_.reset();
        return nullptr;
    }
    if (!outage_) {
        outage_ = std::make_unique<ServerOutage>(store_, [this] {
            if (feedback.serverOutage) feedback.serverOutage(*outage_);
        });
        outage_->refreshCopy(true);
    }
    return outage_.get();
}

QString PassageUnknownText(int card, int port) {
    return QString("card %1 at COM%2 refused: its anti-passback state could not be read in time")
        .arg(card)
        .arg(port);
}

QString ReaderClockLostText(int port) {
    return QString(
               "COM%1 sent an invalid time stamp (logged at its arrival): set the reader's "
               "clock")
        .arg(port);
}

PortHooks CardCapture::hooks() {
    PortHooks h;
    h.onCardCode = [this](bool offline, int port, int code, DateTime stamp, int cmode) {
        HandleCardRead(offline, port, code, stamp, cmode);
    };
    h.onBypass = [this](int port, int state) { HandleBypass(port, state); };
    h.onPowerup = [this](int port) { HandlePowerup(port); };
    h.onClockLost = [this](int port) {
        qWarning().noquote() << ReaderClockLostText(port);
        if (feedback.readerClockLost) feedback.readerClockLost(port);
    };
    h.portProblem = [this](int port, const QString& problem) {
        if (feedback.portProblem) feedback.portProblem(port, problem);
    };
    return h;
}

ReaderNames CardCapture::readerNames() const {
    ReaderNames names;
    for (int port = 1; port <= 8; ++port) names[port - 1] = links_[port].Desc;
    return names;
}

void CardCapture::beep() {
    if (feedback.beep) feedback.beep();
}

void CardCapture::HandleCardRead(bool offline, int port, int code, DateTime stamp, int cmode) {
    TRfidReader* R = links_.link(port);
    if (!R) return;

    // Mode decision.
    bool clockRead = false;
    int mode;
    if (cmode == -1) {
        if (R->Mode == 0) {
            clockRead = true;
            mode = ReadSettingBool("AutoInOut", false) ? (autoIO_.state() ? 1 : 2) : 0;
        } else {
            mode = R->Mode;
        }
    } else {
        mode = cmode;
    }

    if (!offline && answerRepeat(*R, port, code, stamp)) return;

    LogRecord row{0, stamp, code, mode, port, 0};
    QString journalId;
    if (offline) {
        // A stand-alone reader decided itself; the read is acknowledged once it is kept.
        row.decision = int(Decision::StoredRead);
        try {
            bool inTransaction = false;
            commitRow(row, journalId, inTransaction);
        } catch (const std::exception& e) {
            qCritical().noquote() << "stored read on COM" << port << ":" << e.what();
            return;
        }
        R->AckStoredRead();
        if (feedback.recordLogged) feedback.recordLogged(row);
        return;
    }
    beep();

    ServerOutage* outage = this->outage();
    const GatheredRead read = gatherRead(outage, port, code);
    // On a server that answers, the passage and the row are one transaction: one commit, and
    // the reader is answered after it.
    bool inTransaction = false;
    if (outage && !outage->down() && read.ok) {
        try {
            BeginServerTransaction(store_.att(), kDoorLockWaitMs);
            inTransaction = true;
        } catch (const DbError& e) {
            endTransaction(inTransaction);
            outage->noteFailure(e.text());
        }
    }
    QString passageUnknown;  // why the anti-passback state could not be read
    DoorOutcome outcome;
    if (!read.ok) {
        outcome.decision = Decision::Failed;
        outcome.reject = true;
    } else {
        DoorInputs in;
        in.port = port;
        in.readerMode = R->Mode;
        in.clockRead = clockRead;
        in.lockPort = R->Lock;
        const TRfidReader* lockLink = links_.link(R->Lock);
        in.lockApb = lockLink && lockLink->Apb;
        in.holder = read.holder ? &*read.holder : nullptr;
        in.schedules = &schedules_;
        in.now = clock_();
        outcome = DecideAtDoor(in, [&] {
            // A state that cannot be known refuses: admitting could let a second entry in.
            try {
                return takePassage(outage, code, mode, inTransaction) ? PassageCheck::Passes
                                                                      : PassageCheck::Refused;
            } catch (const DbError& e) {
                // The row goes on alone, with no lock.
                endTransaction(inTransaction);
                passageUnknown = e.text();
                return PassageCheck::Unknown;
            }
        });
    }
    // A server that went away while deciding left the passage to the copy.
    const bool fromCopy = read.fromCopy || (outage && outage->down());
    row.decision = int(outcome.decision) | (fromCopy ? kFromLocalCopy : 0);
    if (outcome.release) row.lock = R->Lock;

    // The row, with its decision and its lock, is kept before the reader hears anything.
    bool logged = false;
    try {
        commitRow(row, journalId, inTransaction);
        logged = true;
    } catch (const std::exception& e) {
        qCritical().noquote() << "card read on COM" << port << ":" << e.what();
    }
    if (logged) {
        rememberRead(port, code, stamp, answerReader(*R, port, outcome));
        if (feedback.recordLogged) feedback.recordLogged(row);
        if (outcome.decision == Decision::OutsideSchedule && feedback.outsideSchedule)
            feedback.outsideSchedule(code, port);
    }
    if (!passageUnknown.isEmpty()) {
        qWarning().noquote() << PassageUnknownText(code, port) << "(" + passageUnknown + ")";
        if (logged && feedback.passageUnknown) feedback.passageUnknown(code, port);
    }
    const QString name = read.holder ? read.holder->name : QString::number(code);
    queueMailRecord(row, name, read.group, read.holder.has_value(), R->Lock);
    showRead(code, stamp, read.holder.has_value(), name);
}

void CardCapture::endTransaction(bool& inTransaction) {
    if (!inTransaction) return;
    inTransaction = false;
    try {
        store_.att().rollback();
    } catch (const DbError&) {
        // a link that broke ended the transaction on the server already
    }
}

void CardCapture::lookUpInBook(int code, GatheredRead& read) {
    Connection& server = store_.att();
    // A store opened again has new connections: they listen anew.
    if (bookOpening_ != store_.openings()) bookRead_ = false;
    if (!bookRead_) ListenServer(server, kHoldersChannel);
    // Read again when any station changed holders, groups or schedules (or the link was made
    // again and word may have been missed).
    if (ServerNotified(server) || !bookRead_) {
        bookRead_ = false;
        holders_.clear();
        groups_.clear();
        {
            auto q = server.prepare(QString("SELECT %1 FROM staffs").arg(StaffTable::kColumns));
            while (q.next()) {
                HolderRecord h = StaffTable::fromRow(q, false);
                holders_.emplace(h.cardno, std::move(h));
            }
        }
        {
            auto q = server.prepare("SELECT ID, DESCX FROM gid");
            while (q.next()) groups_.emplace(q.integer("ID"), q.text("DESCX"));
        }
        schedules_ = ScheduleBook();
        bookRead_ = true;
        bookOpening_ = store_.openings();
    }
    if (const auto h = holders_.find(code); h != holders_.end()) {
        read.holder = h->second;
        if (const auto g = groups_.find(h->second.workgrp); g != groups_.end())
            read.group = g->second;
    }
}

CardCapture::GatheredRead CardCapture::gatherRead(ServerOutage* outage, int port, int code) {
    // While the server is gone from the local copy; a server that goes away during the
    // lookup hands it to the copy too. On a server that answers, from memory.
    GatheredRead read;
    for (bool again = true;; again = false) {
        try {
            if (outage && !outage->down()) {
                read = GatheredRead();
                lookUpInBook(code, read);
                if (read.holder && read.holder->allowedOn(port) &&
                    read.holder->accessgrp != kAlwaysProfile)
                    schedules_.refresh(store_.att());
                read.ok = true;
                return read;
            }
            Connection& rights = outage ? outage->decisions() : store_.src();
            read.holder = StaffTable(rights).byCard(code);
            if (read.holder) read.group = GroupName(rights, read.holder->workgrp);
            // In memory: the book reads the tables again only after they changed.
            if (read.holder && read.holder->allowedOn(port) &&
                read.holder->accessgrp != kAlwaysProfile)
                schedules_.refresh(rights);
            read.ok = true;
            read.fromCopy = outage && outage->down();
            return read;
        } catch (const DbError& e) {
            if (!again || !outage || outage->down() || !outage->noteFailure(e.text())) {
                qCritical().noquote() << "card read on COM" << port << ":" << e.text();
                return read;
            }
        }
    }
}

CardCapture::Answer CardCapture::answerReader(TRfidReader& R, int port, const DoorOutcome& o) {
    Answer answer = Answer::None;
    if (o.acceptFirst) {
        R.SignalAccept();
        answer = Answer::Accept;
    }
    if (o.release) {
        ReleaseForCard(port);
        answer = Answer::Released;
    } else if (o.reject) {
        R.SignalReject();
        answer = Answer::Reject;
    }
    return answer;
}

void CardCapture::queueMailRecord(const LogRecord& row, const QString& name, const QString& group,
                                  bool known, int lockPort) {
    // A failure never stops the link or undoes the row.
    try {
        if (ReadSettingBool("EmailEnabled", false) &&
            (!ReadSettingBool("EmailStaffOnly", true) || known)) {
            if (!stations_) stations_ = StationReaderNames::Load(store_.src());
            QueueMail(store_.src(),
                      BuildMailRecord(name, row.cardno, group, row.systime, row.mode, row.reader,
                                      lockPort,
                                      stations_->placed(store_.src().station(), readerNames()),
                                      DecisionText(row.decision, row.lock)));
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "mail record:" << e.what();
    }
}

void CardCapture::showRead(int code, DateTime stamp, bool known, const QString& name) {
    if (feedback.showRecordCount) feedback.showRecordCount();
    // Looked up only for a display that shows it.
    if (feedback.showHolderPhoto) feedback.showHolderPhoto(ShowHolderPhoto(code));
    EvaluateAutoIO(clock_());
    QImage capture = ShowCapture(code, stamp);
    if (feedback.showCapture) feedback.showCapture(capture);
    if (speech_ && ReadSettingBool("SpeechEnable", false)) {
        try {
            SpeakGreeting(*speech_, known, stamp, name);
        } catch (const std::exception& e) {
            qWarning().noquote() << "speech:" << e.what();
        }
    }
}

bool CardCapture::takePassage(ServerOutage* outage, int card, int mode, bool& inTransaction) {
    // Under a short lock wait: an import or another station's transaction must not hold the
    // door.
    if (!outage) {
        bool allowed = false;
        {
            ShortLockWait wait(store_.src(), kDoorLockWaitMs);
            allowed = passages_.take(store_.src(), store_.openings(), card, mode);
        }
        // On the file before the reader is answered, unless an import holds it: then later.
        flushPassages(1);
        return allowed;
    }
    auto take = [&](Connection& c) {
        ShortLockWait wait(c, kDoorLockWaitMs);
        return TakePassage(c, card, mode);
    };
    const bool onServer = !outage->down();
    bool allowed = false;
    try {
        // In the read's transaction, whose lock wait is short already.
        allowed = inTransaction ? TakePassage(store_.att(), card, mode) : take(outage->decisions());
    } catch (const DbError& e) {
        endTransaction(inTransaction);
        if (!onServer || !outage->noteFailure(e.text())) throw;
        allowed = take(outage->decisions());
    }
    if (allowed) outage->notePassage(card, mode);
    return allowed;
}

void CardCapture::flushPassages(int lockWaitMs) {
    if (!passages_.unwritten() || !store_.isOpen()) return;
    try {
        if (passages_.flush(store_.src(), store_.openings(), lockWaitMs) == 0)
            passageFlush_.stop();
        else if (!passageFlush_.isActive())
            passageFlush_.start();
    } catch (const DbError&) {
        // the system database is closed: tried again at the next read
    }
}

void CardCapture::rememberRead(int port, int code, DateTime stamp, Answer answer) {
    lastReads_[{port, code}] = {stamp, answer};
    if (lastReads_.size() < sweepAt_) return;
    // A read older than the repeat window is never repeated: forgotten, so that a stream of new
    // card numbers (a cloner's) cannot grow the memory. Sweeping when the map has doubled keeps
    // the cost per read constant.
    const int window = ReadSettingInt(kRepeatReadSetting, 0);
    std::erase_if(lastReads_, [&](const auto& read) {
        const qint64 since = SecondsBetween(read.second.stamp, stamp);
        return since < 0 || since >= window;
    });
    sweepAt_ = std::max<size_t>(256, 2 * lastReads_.size());
}

bool CardCapture::answerRepeat(TRfidReader& R, int port, int code, DateTime stamp) {
    const int window = ReadSettingInt(kRepeatReadSetting, 0);
    if (window <= 0) return false;
    const auto last = lastReads_.find({port, code});
    if (last == lastReads_.end()) return false;
    const qint64 since = SecondsBetween(last->second.stamp, stamp);
    if (since < 0 || since >= window) return false;
    // The same decision, without a second release: the door is still open from the first.
    switch (last->second.answer) {
        case Answer::Reject:
            R.SignalReject();
            break;
        case Answer::Accept:
        case Answer::Released:
            R.SignalAccept();
            break;
        case Answer::None:
            break;
    }
    if (stamp.dayNumber() != repeatsDay_) {
        repeatsDay_ = stamp.dayNumber();
        repeatsToday_ = 0;
    }
    ++repeatsToday_;
    if (feedback.repeatIgnored) feedback.repeatIgnored(repeatsToday_);
    return true;
}

void CardCapture::ReleaseForCard(int port) {
    TRfidReader* R = links_.link(port);
    if (!R) return;
    TRfidReader* L = links_.link(R->Lock);
    if (!L) return;
    if (L->Enable && R->Lock != port) R->SignalAccept();
    L->ReleaseLock();
}

void CardCapture::HandleBypass(int port, int state) {
    if (state != 0) {
        repeat_.stop();
        return;
    }
    TRfidReader* R = links_.link(port);
    if (!R) return;
    TRfidReader* B = links_.link(R->Bypass);
    if (B && B->Enable) {
        if (R->Bypass != port) R->SignalAccept();
        B->ReleaseLock();
    }
    LogBypass(port);
}

void CardCapture::LogBypass(int port) {
    TRfidReader* R = links_.link(port);
    if (!R) {
        repeat_.stop();
        return;
    }
    lastBypassPort_ = port;
    DateTime t = clock_();
    if (R->Motion >= 0) {
        try {
            LogRecord row{0, t, -1, R->Mode, port, 0};
            row.decision = int(Decision::Bypass);
            QString journalId;
            bool inTransaction = false;
            commitRow(row, journalId, inTransaction);
            if (feedback.recordLogged) feedback.recordLogged(row);
            if (feedback.showHolderPhoto) feedback.showHolderPhoto(QImage());
            if (feedback.showCapture) feedback.showCapture(ShowCapture(0, t));
        } catch (const DbError& e) {
            qCritical().noquote() << "bypass on COM" << port << ":" << e.text();
        }
    }
    if (R->Motion > 0) {
        repeat_.setInterval(R->Motion * 1000);
        repeat_.start();
    } else {
        repeat_.stop();
    }
}

void CardCapture::commitRow(LogRecord& row, QString& journalId, bool& inTransaction) {
    QString reason = store_.logDamage();
    if (!reason.isEmpty()) reason = QString(kLogDbFile) + " is damaged: " + reason;
    // A server known to be gone is not waited for.
    ServerOutage* outage = this->outage();
    if (outage && outage->down()) reason = outage->reason();
    if (!reason.isEmpty()) endTransaction(inTransaction);
    std::optional<qint64> takenAfter;
    if (reason.isEmpty()) {
        try {
            if (inTransaction) {
                LogTable(store_.att()).append(row);
                inTransaction = false;
                store_.att().commit();
            } else {
                // A log import or an erase holding the log for seconds must not hold the door:
                // past a short wait the read goes to the journal.
                ShortLockWait wait(store_.att(), kDoorLockWaitMs);
                LogTable(store_.att()).append(row);
            }
            lastLoggedId_ = row.id;
            // The log takes rows again: the reads kept meanwhile join it.
            if (journalled_) {
                journalled_ = false;
                store_.mergeJournal();
            }
            return;
        } catch (const DbError& e) {
            endTransaction(inTransaction);
            reason = e.text();
            // A link that broke during the write leaves open whether the server took the row.
            if (outage && outage->noteFailure(reason)) takenAfter = lastLoggedId_;
        }
    }
    // The reader is still answered: the read waits in the journal until the log is mended.
    journalId = store_.journal().append(row, takenAfter);
    journalled_ = true;
    row.id = 0;
    const qint64 waiting = store_.journal().count();
    // An outage of the server is told when it begins and ends, not at every read.
    if (!outage || !outage->down())
        qCritical().noquote() << QString(
                                     "log write failed (%1): read of card %2 on COM%3 kept in %4, "
                                     "%5 read(s) waiting")
                                     .arg(reason)
                                     .arg(row.cardno)
                                     .arg(row.reader)
                                     .arg(kJournalFile)
                                     .arg(waiting);
    if (feedback.journalled) feedback.journalled(waiting, reason);
}

void CardCapture::HandlePowerup(int) {
    repeat_.stop();
}

void CardCapture::DoorOpenClick() {
    // A port outside 1 to 8 can only come from outside the program: it releases nothing.
    const int port = ReadSettingInt("DoorOpenPortNo", 1);
    if (TRfidReader* L = links_.link(port)) {
        L->ReleaseLock();
        try {
            AuditLog(store_.src()).write(audit::kDoorOpened, QString("COM%1").arg(port));
        } catch (const DbError&) {
            // the door is open; the trail row is lost without a message
        }
    }
    beep();
}

QImage CardCapture::ShowHolderPhoto(int card) {
    try {
        if (!store_.isOpen() || LogTable(store_.att()).count() == 0) return {};
        auto holder = StaffTable(store_.src()).byCard(card, true);
        if (!holder || holder->photo.isEmpty()) return {};
        return QImage::fromData(holder->photo, "JPEG");
    } catch (const DbError&) {
        return {};
    }
}

QImage CardCapture::ShowCapture(int card, DateTime t) {
    QString path = PicturePath(card, t);
    if (!QFile::exists(path)) return {};
    return QImage(path, "JPEG");
}

}  // namespace horalog
