#pragma once
// Anti-passback: a holder who passed IN must pass OUT before passing IN again, and back.

#include <QHash>
#include <map>

#include "storage/database.h"

namespace horalog {

// Moves the holder's passage state to mode when it is not there already and answers whether
// it moved (the holder may pass). A holder without a state passes and gets one. The test and
// the change are one step on the database, so two doors served by two stations of one server
// can never both admit the same IN. Throws DbError when the database cannot answer.
bool TakePassage(Connection& src, int card, int mode);

// The passage states of one station on the embedded files, held in memory: the station is the
// only writer of its states, so a decision never waits for the file's lock, which an import may
// hold for seconds. A change is written through at once when the file is free, else kept and
// written at the next chance (flush).
class PassageBook {
public:
    // As TakePassage; a state not yet in memory is read first (a read does not wait for a
    // writer). Throws DbError when that read fails. generation: the store's opening, so that
    // states read from a file since replaced (a restore) are forgotten.
    bool take(Connection& src, quint64 generation, int card, int mode);
    // Writes the kept changes, waiting at most lockWaitMs for the file (0: the usual wait);
    // answers how many are still waiting.
    int flush(Connection& src, quint64 generation, int lockWaitMs);
    int unwritten() const { return int(unwritten_.size()); }

private:
    void forgetUnless(quint64 generation);

    quint64 generation_ = 0;
    QHash<int, int> states_;        // card -> state, 0 before the first passage
    std::map<int, int> unwritten_;  // card -> state not yet in the file
};

}  // namespace horalog
