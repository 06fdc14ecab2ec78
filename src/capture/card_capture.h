#pragma once
// The capture spine: every card read, bypass press and power-up of the eight reader links ends
// here. It logs, decides, answers the reader, queues the mail record and produces the feedback
// that a window (or the headless service) displays.

#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "capture/auto_io.h"
#include "capture/door_decision.h"
#include "capture/passback.h"
#include "common/datetime.h"
#include "people/time_profiles.h"
#include "storage/log_table.h"
#include "storage/lookups.h"
#include "storage/staff_table.h"
#include "storage/stations.h"

namespace horalog {

class ReaderLinks;
class TRfidReader;
class Speech;
class Tdsrc;
class ServerOutage;
struct PortHooks;

// What the display side is told; every callback may be left empty.
struct CaptureFeedback {
    std::function<void()> showRecordCount;
    // A holder's photo, or a null image to hide the photo box.
    std::function<void(const QImage&)> showHolderPhoto;
    // The captured picture of a read, or a null image to hide the capture group.
    std::function<void(const QImage&)> showCapture;
    // A row was written (card read with its final LOCK, bypass press): the live log appends it.
    std::function<void(const LogRecord&)> recordLogged;
    // A reader port after its set-up: empty when fine, else why it cannot be opened.
    std::function<void(int port, const QString& problem)> portProblem;
    std::function<void()> beep;
    // A repeat read was answered and not logged: the number of the day's repeats so far.
    std::function<void(int repeatsToday)> repeatIgnored;
    // A row the log could not take went into the journal: the reads waiting there and why.
    std::function<void(qint64 waiting, const QString& reason)> journalled;
    // A holder with the right was refused because its profile does not allow the time now.
    std::function<void(int card, int port)> outsideSchedule;
    // A holder was refused because its anti-passback state could not be read in time (another
    // writer held the database): the door refuses rather than risk a second entry.
    std::function<void(int card, int port)> passageUnknown;
    // A reader sent an invalid time stamp (its clock is lost); the read was logged at arrival.
    std::function<void(int port)> readerClockLost;
    // The database server went away (outage.down()) or is back, its kept reads forwarded.
    std::function<void(const ServerOutage& outage)> serverOutage;
};

// "card 100 at COM1 refused: its anti-passback state could not be read in time"
QString PassageUnknownText(int card, int port);
// "COM3 sent an invalid time stamp (logged at its arrival): set the reader's clock"
QString ReaderClockLostText(int port);
// The alarm text while reads wait in the journal.
QString JournalAlarmText(qint64 waiting, const QString& reason);
// The same while the database server is gone (outage down), else JournalAlarmText.
QString StoreAlarmText(const ServerOutage* outage, qint64 waiting, const QString& reason);
// The same while the database server is gone, else JournalAlarmText.
QString StoreAlarmText(Tdsrc& store, qint64 waiting, const QString& reason);

// The longest a door's decision waits for a lock held by anything else.
inline constexpr int kDoorLockWaitMs = 200;

class CardCapture : public QObject {
    Q_OBJECT
public:
    CardCapture(Tdsrc& store, ReaderLinks& links, Clock clock = SystemClock(),
                QObject* parent = nullptr);

    ~CardCapture() override;

    CaptureFeedback feedback;
    AutoIO& autoIO() { return autoIO_; }
    // The watch over the database server in use; nullptr on the embedded files.
    ServerOutage* outage();
    // The speech engine used while SpeechEnable is on; none means silent.
    void setSpeech(Speech* speech) { speech_ = speech; }

    // The event handlers of every link.
    void HandleCardRead(bool offline, int port, int code, DateTime stamp, int cmode);
    void ReleaseForCard(int port);
    void HandleBypass(int port, int state);
    void LogBypass(int port);
    void HandlePowerup(int port);
    // Releases the lock of the link of DoorOpenPortNo, then beeps. Nothing is logged.
    void DoorOpenClick();
    // Stops the bypass repeats (closing the window).
    void StopRepeats() { repeat_.stop(); }
    bool repeating() const { return repeat_.isActive(); }

    // Decoded photo of the card's holder; null when the log is empty, the card has no holder
    // or the photo does not decode.
    QImage ShowHolderPhoto(int card);
    // The picture file of a read when it exists, else null.
    QImage ShowCapture(int card, DateTime t);
    void EvaluateAutoIO(DateTime t) { autoIO_.EvaluateAutoIO(store_, t); }

    // Repeat reads ignored on the day of the last one.
    int repeatsToday() const { return repeatsToday_; }
    // Reads remembered for the repeat filter: those of the repeat window, and at most as many
    // again since the last sweep.
    size_t rememberedReads() const { return lastReads_.size(); }

    // Event handlers for OpenReaderPort.
    PortHooks hooks();
    // Descriptions of the eight links (ReaderName).
    ReaderNames readerNames() const;

private:
    void beep();
    void showPhotoAndCapture(int card, DateTime t);
    // How the reading reader was answered, so that a repeat is answered the same way.
    enum class Answer { None, Accept, Reject, Released };
    bool answerRepeat(TRfidReader& R, int port, int code, DateTime stamp);
    void rememberRead(int port, int code, DateTime stamp, Answer answer);

    struct LoggedRead {
        DateTime stamp;
        Answer answer = Answer::None;
    };
    std::map<std::pair<int, int>, LoggedRead> lastReads_;  // (port, card)
    size_t sweepAt_ = 256;
    int repeatsToday_ = 0;
    int repeatsDay_ = 0;
    // What the decision needs of the database: the holder, its group, the schedules.
    struct GatheredRead {
        std::optional<HolderRecord> holder;
        QString group;
        bool ok = false;        // false: the lookup failed, the read cannot be decided
        bool fromCopy = false;  // read from the local copy, the server being gone
    };
    GatheredRead gatherRead(ServerOutage* outage, int port, int code);
    // On a server that answers: the holder and its group from memory, read again after word
    // of a change.
    void lookUpInBook(int code, GatheredRead& read);
    // Rolls back the read's transaction on the server, if one is open.
    void endTransaction(bool& inTransaction);
    Answer answerReader(TRfidReader& R, int port, const DoorOutcome& outcome);
    void queueMailRecord(const LogRecord& row, const QString& name, const QString& group,
                         bool known, int lockPort);
    // The count, the photo, the capture, the automatic IN/OUT and the greeting of a read.
    void showRead(int code, DateTime stamp, bool known, const QString& name);
    // Commits the row to the log, or when the log cannot take it to the journal (journalId
    // then names it there). Throws only when neither can. inTransaction: the read's
    // transaction is open on the server; the row commits it (it is closed on return).
    void commitRow(LogRecord& row, QString& journalId, bool& inTransaction);
    // Decides the holder's passage at an anti-passback door: from memory on the embedded files,
    // on the server (or its local copy) where every station shares the states.
    bool takePassage(ServerOutage* outage, int card, int mode, bool& inTransaction);
    void flushPassages(int lockWaitMs);

    Tdsrc& store_;
    ReaderLinks& links_;
    Clock clock_;
    AutoIO autoIO_;
    ScheduleBook schedules_;
    std::unordered_map<int, HolderRecord> holders_;  // by card, on a server
    std::unordered_map<int, QString> groups_;        // by id, on a server
    bool bookRead_ = false;
    quint64 bookOpening_ = 0;
    PassageBook passages_;  // on the embedded files
    QTimer passageFlush_;   // writes the passages an import kept from the file
    Speech* speech_ = nullptr;
    QTimer repeat_;
    int lastBypassPort_ = 0;
    bool journalled_ = false;
    qint64 lastLoggedId_ = 0;  // the id of the last row the log took from this capture
    std::unique_ptr<ServerOutage> outage_;
    std::optional<StationReaderNames> stations_;  // for the mail record, read once per run
};

}  // namespace horalog
