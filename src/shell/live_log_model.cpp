/*
 * Serves the attendance log to a view in windows of kBlockRows rows, ordered by SYSTIME, CARDNO,
 * ID. row() finds a window in a small most-recently-used deque, or else queries it: by key range
 * when that window's anchor key is known, by offset from the nearer end when not. reload() clears
 * every cache and counts afresh, then a zero-interval timer builds anchors a slice at a time.
 * refreshAppended() extends the count for live reads or falls back to reload().
 */
#include "shell/live_log_model.h"

#include <algorithm>

#include "common/format.h"
#include "storage/decision.h"
#include "storage/staff_table.h"
#include "storage/store.h"

namespace horalog {

namespace {

// True when a sorts strictly after b in the log's order: SYSTIME, then CARDNO, then ID.
bool sortsAfter(const LogRecord& a, const LogRecord& b) {
    if (a.systime != b.systime) return a.systime > b.systime;
    if (a.cardno != b.cardno) return a.cardno > b.cardno;
    return a.id > b.id;
}

}  // namespace

LiveLogModel::LiveLogModel(Tdsrc& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {
    // Zero interval: a slice runs whenever the event loop is idle, so anchors build up without
    // blocking the grid.
    anchorTimer_.setInterval(0);
    connect(&anchorTimer_, &QTimer::timeout, this, [this] {
        // 64 windows per slice; the timer stops once a slice reports nothing left.
        if (!anchorSlice(64)) anchorTimer_.stop();
    });
}

bool LiveLogModel::anchorsComplete() const {
    // One anchor per window, rounded up: with 600 rows, (600 + 255) / 256 = 3 anchors, for rows 0,
    // 256 and 512.
    return qint64(anchors_.size()) >= (count_ + kBlockRows - 1) / kBlockRows;
}

void LiveLogModel::completeAnchors() {
    while (anchorSlice(1024)) {
    }
    anchorTimer_.stop();
}

// Finds the keys of up to count more windows, each one short index walk from the last;
// false when there is nothing left to do.
bool LiveLogModel::anchorSlice(int count) {
    if (!attached_ || anchorsComplete()) return false;
    try {
        Connection& c = store_.att();
        // The first anchor is the oldest row's key; each later one is found from the one before.
        if (anchors_.empty()) {
            auto q = c.prepare(
                "SELECT SYSTIME, CARDNO, ID FROM recorder ORDER BY SYSTIME, CARDNO, ID LIMIT 1");
            if (!q.next()) return false;
            anchors_.push_back(
                {q.value(0).toDouble(), q.value(1).toInt(), q.value(2).toLongLong()});
        }
        // Rows at or after the key in log order; OFFSET kBlockRows skips one window, landing on
        // the next window's first row.
        auto q = c.prepare(
            "SELECT SYSTIME, CARDNO, ID FROM recorder WHERE SYSTIME >= ?1 AND (SYSTIME > ?1 OR "
            "CARDNO > ?2 OR (CARDNO = ?2 AND ID >= ?3)) ORDER BY SYSTIME, CARDNO, ID "
            "LIMIT 1 OFFSET ?4");
        for (int i = 0; i < count && !anchorsComplete(); ++i) {
            const Key& k = anchors_.back();
            q.reset();
            q.bindAll(k.systime, k.cardno, k.id, kBlockRows);
            // No such row: the log is shorter than count_ says, so anchoring stops.
            if (!q.next()) return false;
            anchors_.push_back(
                {q.value(0).toDouble(), q.value(1).toInt(), q.value(2).toLongLong()});
        }
    } catch (const DbError&) {
        return false;
    }
    return !anchorsComplete();
}

QString LiveLogModel::timeText(DateTime t) {
    return FormatDateTime("mmm d, yyyy (ddd) - AM/PM hh:mm:ss", t);
}

int LiveLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(count_);
}

int LiveLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const QColor LiveLogModel::kRefusedBackground(0xfc, 0xe4, 0xe4);
const QColor LiveLogModel::kRefusedText(0x9c, 0x00, 0x06);

QVariant LiveLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* titles[] = {"Date and Time", "Card Information", "Mode", "Reader", "Lock",
                                   "Door"};
    return section >= 0 && section < ColumnCount ? QString(titles[section]) : QVariant();
}

QVariant LiveLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
        const LogRecord* r = row(index.row());
        if (!r || !Refused(r->decision)) return {};
        return role == Qt::BackgroundRole ? kRefusedBackground : kRefusedText;
    }
    if (role != Qt::DisplayRole) return {};
    const LogRecord* r = row(index.row());
    if (!r) return {};
    try {
        switch (index.column()) {
            case ColTime:
                return timeText(r->systime);
            case ColCard:
                return cardInformation(r->cardno);
            case ColMode:
                return ModeName(r->mode);
            case ColDoor:
                // Reads from before decisions were kept: nothing to say, rather than a column
                // of "unknown".
                if (DecisionOf(r->decision) == Decision::Unknown) return QString();
                return DecisionText(r->decision, r->lock);
            case ColReader:
            case ColLock:
                // Reader and station names load once, on first need, and stay until reload or
                // detach clears readers_.
                if (!readers_) {
                    readers_ = ReaderDescriptions(store_.src());
                    stations_ = StationReaderNames::Load(store_.src());
                }
                // One lookup serves both columns: ColReader passes the reader number, ColLock the
                // lock number.
                return stations_.name(r->station, index.column() == ColReader ? r->reader : r->lock,
                                      *readers_);
        }
    } catch (const DbError&) {
    }
    return {};
}

QString LiveLogModel::cardInformation(int card) const {
    auto hit = cards_.constFind(card);
    if (hit != cards_.constEnd()) return *hit;
    QString text = "[" + QString::number(card) + "]";
    if (attached_) {
        try {
            if (auto h = StaffTable(store_.src()).byCard(card)) {
                auto g = groups_.constFind(h->workgrp);
                // Group names are cached separately, so many holders of one group cost one lookup.
                if (g == groups_.constEnd())
                    g = groups_.insert(h->workgrp, GroupName(store_.src(), h->workgrp));
                text = h->name + ", " + *g;
            }
        } catch (const DbError&) {
            return text;  // not kept: the next look may succeed
        }
    }
    // At kMaxCards entries the whole cache is dropped rather than single entries evicted.
    if (cards_.size() >= kMaxCards) cards_.clear();
    cards_.insert(card, text);
    return text;
}

std::optional<LogRecord> LiveLogModel::record(int r) const {
    const LogRecord* p = row(r);
    if (!p) return std::nullopt;
    return *p;
}

const LogRecord* LiveLogModel::row(qint64 r) const {
    if (!attached_ || r < 0 || r >= count_) return nullptr;
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (r >= it->first && r < it->first + qint64(it->rows.size())) {
            // A hit moves to the front, keeping the deque in most-recently-used order so pop_back
            // evicts the stalest.
            if (it != blocks_.begin()) {
                Block b = std::move(*it);
                blocks_.erase(it);
                blocks_.push_front(std::move(b));
            }
            return &blocks_.front().rows[r - blocks_.front().first];
        }
    }
    Block b;
    // Windows align to multiples of kBlockRows: row 600 falls in the window from 512; with count_
    // 700 it holds 188 rows.
    b.first = r - r % kBlockRows;
    const int len = int(std::min<qint64>(kBlockRows, count_ - b.first));
    try {
        LogTable log(store_.att());
        ++pageQueries_;
        const qint64 k = b.first / kBlockRows;
        // Anchors may still be building; windows past the last known anchor fall back to offset
        // paging below.
        if (k < qint64(anchors_.size())) {
            // A key range from the window's first row: as cheap deep in the log as at its ends.
            auto q = store_.att().prepare(
                QString("SELECT %1 FROM recorder WHERE SYSTIME >= ?1 "
                        "AND (SYSTIME > ?1 OR CARDNO > ?2 OR (CARDNO = ?2 AND ID >= ?3)) "
                        "ORDER BY SYSTIME, CARDNO, ID LIMIT ?4")
                    .arg(LogTable::kColumns));
            const Key& a = anchors_[k];
            q.bindAll(a.systime, a.cardno, a.id, len);
            b.rows.reserve(len);
            while (q.next()) b.rows.push_back(LogTable::fromRow(q));
        } else if (b.first < count_ / 2) {
            // Offset paging costs with the distance from the chosen end: page from the nearer.
            b.rows = log.page(b.first, len, LogOrder::OldestFirst);
        } else {
            // The offset counts rows after the window: count_ 10000, first 9984, len 16 gives
            // offset 0; rows come newest first, hence the reverse.
            b.rows = log.page(count_ - (b.first + len), len, LogOrder::NewestFirst);
            std::reverse(b.rows.begin(), b.rows.end());
        }
    } catch (const DbError&) {
        return nullptr;
    }
    if (qint64(b.rows.size()) <= r - b.first) return nullptr;  // the log shrank meanwhile
    blocks_.push_front(std::move(b));
    if (blocks_.size() > kMaxBlocks) blocks_.pop_back();
    return &blocks_.front().rows[r - blocks_.front().first];
}

void LiveLogModel::reload() {
    beginResetModel();
    anchorTimer_.stop();
    anchors_.clear();
    blocks_.clear();
    cards_.clear();
    groups_.clear();
    readers_.reset();
    newest_.reset();
    count_ = 0;
    // Only an open store is read; a closed one leaves an empty, detached model.
    attached_ = store_.isOpen();
    if (attached_) {
        try {
            LogTable log(store_.att());
            count_ = log.count();
            newest_ = log.last();
        } catch (const DbError&) {
            count_ = 0;
        }
    }
    endResetModel();
    // Anchors are rebuilt in the background only when there are rows to index.
    if (attached_ && count_ > 0) anchorTimer_.start();
}

void LiveLogModel::detach() {
    beginResetModel();
    anchorTimer_.stop();
    anchors_.clear();
    // With attached_ false, row(), anchorSlice(), refreshAppended() and holder lookups skip the
    // database.
    attached_ = false;
    count_ = 0;
    blocks_.clear();
    cards_.clear();
    groups_.clear();
    readers_.reset();
    newest_.reset();
    endResetModel();
}

void LiveLogModel::forgetTail(qint64 fromRow) {
    std::erase_if(blocks_, [&](const Block& b) {
        // Drops windows reaching past fromRow and any short window, which ends at the old count
        // and would miss rows added since.
        return b.first + qint64(b.rows.size()) > fromRow || qint64(b.rows.size()) < kBlockRows;
    });
}

void LiveLogModel::refreshAppended() {
    if (!attached_) return;
    qint64 now = 0;
    std::vector<LogRecord> added;
    try {
        LogTable log(store_.att());
        now = log.count();
        // New rows are fetched only when they fit in one window; otherwise added stays empty and
        // the check below forces a reload.
        if (now > count_ && now - count_ <= kBlockRows)
            added = log.page(0, int(now - count_), LogOrder::NewestFirst);
    } catch (const DbError&) {
        return;
    }
    // added is newest first, so back() is the oldest new row and must sort after the previous
    // newest; a shrinking count fails too.
    const bool inOrder =
        now > count_ && !added.empty() && (!newest_ || sortsAfter(added.back(), *newest_));
    if (now == count_) {
        // No new row: a LOCK set after the row was posted; re-read the tail in place.
        if (count_ > 0) {
            // The last window's worth of rows is dropped from the cache and redrawn.
            const qint64 from = std::max<qint64>(0, count_ - kBlockRows);
            forgetTail(from);
            emit dataChanged(index(int(from), 0), index(int(count_ - 1), ColumnCount - 1));
        }
        return;
    }
    if (!inOrder) {
        reload();
        return;
    }
    const qint64 from = std::max<qint64>(0, count_ - kBlockRows);
    forgetTail(from);
    beginInsertRows({}, int(count_), int(now - 1));
    count_ = now;
    newest_ = added.front();
    endInsertRows();
    // New rows may need new anchors, so the timer restarts if it had finished.
    if (!anchorsComplete() && !anchorTimer_.isActive()) anchorTimer_.start();
    // Refreshes only the old tail; inserted rows are new to the view. With count 1000 and 3 added:
    // from 744, inserted 1000 to 1002, changed 744 to 999.
    if (from < count_ - qint64(added.size()))
        emit dataChanged(index(int(from), 0),
                         index(int(count_ - added.size() - 1), ColumnCount - 1));
}

}  // namespace horalog
