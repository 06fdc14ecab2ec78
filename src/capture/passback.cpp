#include "capture/passback.h"

namespace horalog {

namespace {

// One statement each, so the state is tested where it is changed: a second station waits for
// the first one's row and then finds the state already moved.
bool MoveState(Connection& src, int card, int mode) {
    auto u = src.prepare("UPDATE apb SET STATE = ? WHERE CARDNO = ? AND STATE <> ?");
    u.bindAll(mode, card, mode);
    u.exec();
    return src.changes() > 0;
}

// Another station making the holder's first state at the same moment leaves this one
// without effect (no error, which would end a transaction the read is part of).
bool FirstState(Connection& src, int card, int mode) {
    auto i = src.prepare("INSERT OR IGNORE INTO apb (CARDNO, STATE) VALUES (?, ?)");
    i.bindAll(card, mode);
    i.exec();
    return src.changes() > 0;
}

}  // namespace

bool TakePassage(Connection& src, int card, int mode) {
    if (MoveState(src, card, mode)) return true;
    if (FirstState(src, card, mode)) return true;
    // Another station made the holder's first state at the same moment (the card is the key):
    // its state decides, as if it had come first.
    return MoveState(src, card, mode);
}

void PassageBook::forgetUnless(quint64 generation) {
    if (generation == generation_) return;
    generation_ = generation;
    states_.clear();
    unwritten_.clear();
}

bool PassageBook::take(Connection& src, quint64 generation, int card, int mode) {
    forgetUnless(generation);
    auto state = states_.find(card);
    if (state == states_.end()) {
        auto q = src.prepare("SELECT STATE FROM apb WHERE CARDNO = ?");
        q.bindAll(card);
        state = states_.insert(card, q.next() ? q.integer("STATE") : 0);
    }
    if (*state == mode) return false;
    *state = mode;
    unwritten_[card] = mode;
    return true;
}

int PassageBook::flush(Connection& src, quint64 generation, int lockWaitMs) {
    forgetUnless(generation);
    if (unwritten_.empty()) return 0;
    ShortLockWait wait(src, lockWaitMs);
    try {
        for (auto it = unwritten_.begin(); it != unwritten_.end(); it = unwritten_.erase(it)) {
            auto u = src.prepare("UPDATE apb SET STATE = ? WHERE CARDNO = ?");
            u.bindAll(it->second, it->first);
            u.exec();
            if (src.changes() > 0) continue;
            auto i = src.prepare("INSERT INTO apb (CARDNO, STATE) VALUES (?, ?)");
            i.bindAll(it->first, it->second);
            i.exec();
        }
    } catch (const DbError&) {
        // the file is busy or gone: the rest waits for the next chance
    }
    return int(unwritten_.size());
}

}  // namespace horalog
