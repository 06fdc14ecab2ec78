/*
 * Runs request and answer exchanges with a reader link by blocking in a local event loop until the
 * link reports a good packet or a time-out, or a safety timer fires. Exchange, WriteAccessPage and
 * TildeExchange add retries and take a busy mark on the link, which is kept in a process-wide set,
 * so a second exchange on a link that is already waiting is refused. The reader commands build a
 * frame, exchange it and then read the reply fields from the link by byte offset. Attempts,
 * exchanges and time spent waiting add up in stats_.
 */
#include "offline/offline_link.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include "reader/frames.h"
#include "reader/rfid_reader.h"

namespace horalog {

namespace {

// Links with an exchange waiting for its answer. A second exchange would replace the first
// one's packet mode and receive buffer, so it is refused instead.
QSet<const TRfidReader*>& BusyLinks() {
    // Function-local static: one set shared by every OfflineLink, keyed by the link's address.
    static QSet<const TRfidReader*> busy;
    return busy;
}

// Holds the busy mark for one scope. The destructor removes the link only when this mark inserted
// it, so a refused nested exchange leaves the outer exchange's mark in place.
class BusyMark {
public:
    explicit BusyMark(const TRfidReader& link) : link_(link) {
        taken_ = !BusyLinks().contains(&link);
        if (taken_) BusyLinks().insert(&link);
    }
    ~BusyMark() {
        if (taken_) BusyLinks().remove(&link_);
    }
    bool taken() const { return taken_; }

private:
    const TRfidReader& link_;
    bool taken_ = false;
};

// A little beyond the link's own answer timer, in case it never fires (a port that went away).
constexpr int kSafetyMarginMs = 2000;

}  // namespace

// now_ supplies the time written by WriteClock and the fallback time of ReadClock.
OfflineLink::OfflineLink(TRfidReader& link, Clock now) : link_(link), now_(std::move(now)) {}

// Lets callers see whether an exchange on this link is still waiting before they start one.
bool OfflineLink::Busy(const TRfidReader& link) {
    return BusyLinks().contains(&link);
}

// One attempt: send, then wait until an end signal arrives or the link leaves packet mode. False
// when the link flagged a time-out, else true only if the packet is good and packet mode has
// cleared.
bool OfflineLink::ExchangeOnce(const std::function<void()>& send) {
    ++stats_.attempts;
    QEventLoop loop;
    bool ended = false;
    auto end = [&] {
        ended = true;
        loop.quit();
    };
    // Connected before send(), so an answer signalled during send() still sets ended and the loop
    // below is never entered.
    auto c1 = QObject::connect(&link_, &TRfidReader::packetGood, &loop, end);
    auto c2 = QObject::connect(&link_, &TRfidReader::packetTimeout, &loop, end);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, end);

    send();
    QElapsedTimer waited;
    waited.start();
    // The link keeps its old flags when nothing could be sent: only a started exchange counts.
    if (link_.PktMode()) {
        // Every exchange uses the clear-log answer time plus the margin, because that is the
        // longest answer window used here.
        safety.start(kClearLogMs + kSafetyMarginMs);
        while (!ended && link_.PktMode()) loop.exec();
    }
    // Wait time is added even when nothing was sent and no loop ran.
    stats_.waitNs += waited.nsecsElapsed();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    // The time-out flag is tested first, so a good flag left over from an earlier packet cannot
    // make this attempt succeed.
    if (link_.PktTimeout()) return false;
    return link_.PktGood() && !link_.PktMode();
}

// Up to kPacketAttempts tries. It returns false at once when the link is busy or closed, and stops
// retrying when the link closes between tries.
bool OfflineLink::Exchange(const QByteArray& data, int ms) {
    BusyMark mark(link_);
    if (!mark.taken() || !link_.IsOpen()) return false;
    ++stats_.exchanges;
    for (int attempt = 0; attempt < kPacketAttempts; ++attempt) {
        if (ExchangeOnce([&] { link_.SendPacketWait(data, ms); })) return true;
        if (!link_.IsOpen()) return false;
    }
    return false;
}

// Like Exchange, but for commands whose answer comes as the responded signal. attempt, if set,
// gets the 1-based try number before each send, for progress display.
bool OfflineLink::TildeExchange(const std::function<void()>& send,
                                const std::function<void(int)>& attempt) {
    BusyMark mark(link_);
    if (!mark.taken() || !link_.IsOpen()) return false;
    ++stats_.exchanges;
    for (int n = 1; n <= kTildeAttempts; ++n) {
        if (attempt) attempt(n);
        ++stats_.attempts;
        QEventLoop loop;
        auto c = QObject::connect(&link_, &TRfidReader::responded, &loop, [&] { loop.quit(); });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });
        QElapsedTimer sent;
        send();
        // The clock starts after send() returns, so only the wait for the answer is measured.
        sent.start();
        // A reader behind a network converter answers later by the measured round trip.
        const int waitMs = kTildeWaitMs + link_.ExtraWaitMs();
        // For example, with a measured extra of 250 ms the limit becomes kTildeWaitMs + 250.
        limit.start(waitMs);
        // The elapsed time is tested first: an answer after the wait is a time-out.
        while (sent.elapsed() < waitMs && !link_.Responsed()) loop.exec();
        stats_.waitNs += sent.nsecsElapsed();
        QObject::disconnect(c);
        // A response seen only after the wait counts as a failed attempt. So does one whose result
        // is not OK.
        if (link_.Responsed() && sent.elapsed() <= waitMs && link_.ResultOK()) return true;
        if (!link_.IsOpen()) return false;
    }
    return false;
}

bool OfflineLink::LockReader() {
    return Exchange(LockStateData(true));
}

bool OfflineLink::UnlockReader() {
    return Exchange(LockStateData(false));
}

bool OfflineLink::ReadClock(DateTime& clock) {
    // The reply holds BCD bytes: seconds, minutes and hours at 3 to 5, then day, month and year at
    // 7 to 9, with byte 6 skipped. For example, a month byte of 0x12 gives 12.
    if (!Exchange(ReadClockData(link_.ID))) return false;
    auto bcd = [this](int i) { return FromBcd(link_.ReplyByte(i)); };
    const int second = bcd(3), minute = bcd(4), hour = bcd(5);
    const int day = bcd(7), month = bcd(8), year = bcd(9) + 2000;
    const QDate date(year, month, day);
    const bool valid = date.isValid() && QTime::isValid(hour, minute, second);
    // An impossible date or time is replaced by now, cut to whole seconds. The call returns false
    // only when no answer came.
    clock = valid ? EncodeDateTime(year, month, day, hour, minute, second) : WholeSeconds(now_());
    return true;
}

bool OfflineLink::WriteClock() {
    return Exchange(WriteClockData(link_.ID, now_()));
}

bool OfflineLink::GetLogCapacity(LogCapacity& answer) {
    if (!Exchange(GetLogCapacityData(link_.ID))) return false;
    // Capacity is the reply word at offset 4 and the stored count is the word at offset 6.
    answer.capacity = link_.ReplyWord(4);
    answer.count = link_.ReplyWord(6);
    return true;
}

RecordRead OfflineLink::ReadLogRecord(quint16 record, LogRecordAnswer& answer) {
    // Separates a missing answer from an answer whose record could not be decoded.
    if (!Exchange(ReadLogRecordData(link_.ID, record))) return RecordRead::NoAnswer;
    return link_.ReplyLogRecord(answer.card, answer.stamp, answer.mode) ? RecordRead::Valid
                                                                        : RecordRead::Invalid;
}

bool OfflineLink::ClearLog(quint16 capacity) {
    // Erasing takes longer, so this exchange gets the kClearLogMs answer window.
    return Exchange(ClearLogData(link_.ID, capacity), kClearLogMs);
}

bool OfflineLink::ReadReaderSetting(ReaderSetting s) {
    return Exchange(ReadSettingData(link_.ID, s));
}

// The Setting* readers decode the reply of the latest ReadReaderSetting and are meaningful only
// after it succeeded.
QString OfflineLink::SettingText() const {
    return link_.ReplyText16(4);
}

int OfflineLink::SettingWord() const {
    return link_.ReplyWord(4);
}

// Three reply bytes per entry, starting at 4: a mode byte, then hour and minute. Entry 2 reads its
// mode at 10 and its time at 11. Seconds and milliseconds are dropped.
Timetable OfflineLink::SettingTimetable() const {
    Timetable table;
    for (int k = 0; k < kTimetableEntries; ++k) {
        TimetableEntry& e = table[size_t(k)];
        e.mode = link_.ReplyByte(4 + 3 * k);
        int hour, minute, second, msec;
        DecodeTime(link_.ReplyHourMinute(5 + 3 * k), hour, minute, second, msec);
        e.hour = hour;
        e.minute = minute;
    }
    return table;
}

bool OfflineLink::WriteReaderSetting(ReaderSetting s, const QByteArray& value) {
    return Exchange(WriteSettingData(link_.ID, s, value));
}

// Header first, then the page as a raw frame, both under one busy mark so no other exchange can
// come between them. A full success counts one exchange and two attempts.
bool OfflineLink::WriteAccessPage(quint16 page, const QByteArray& bytes) {
    BusyMark mark(link_);
    if (!mark.taken() || !link_.IsOpen()) return false;
    ++stats_.exchanges;
    const QByteArray header = WriteAccessPageHeader(link_.ID, page);
    for (int attempt = 0; attempt < kPacketAttempts; ++attempt) {
        // The page goes only after the header's answer; a failed attempt starts again with
        // the header.
        if (ExchangeOnce([&] { link_.SendPacketWait(header, kAnswerMs); }) &&
            ExchangeOnce([&] { link_.SendRawFrame(bytes); }))
            return true;
        if (!link_.IsOpen()) return false;
    }
    return false;
}

bool OfflineLink::CheckReader(const std::function<void(int)>& attempt) {
    // True only when the reader answered and reported exactly the model string "PX900".
    return TildeExchange([this] { link_.CheckReader(); }, attempt) &&
           link_.ModelString() == QLatin1String("PX900");
}

// Clearing the table and adding cards use the responded-style exchange with its own retries.
bool OfflineLink::ClearAccessTable() {
    return TildeExchange([this] { link_.ClearAccessTable(); });
}

bool OfflineLink::AddAccessCard(quint32 card) {
    return TildeExchange([this, card] { link_.AddAccessCard(card); });
}

}  // namespace horalog
