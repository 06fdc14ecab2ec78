#pragma once
// What the door decided at a read: the DECISION column of the log. The numbers are stored;
// never renumber them, only add.

#include <QString>

namespace horalog {

enum class Decision {
    Unknown = 0,          // rows written before decisions were kept
    Admitted = 1,         // the lock was released (the row's LOCK names it)
    Accepted = 2,         // a CLOCK reader took the read; no door involved
    UnknownCard = 3,      // refused: no holder has the card
    NoRight = 4,          // refused: no right at the reader (or at its lock's reader)
    OutsideSchedule = 5,  // refused: the holder's time profile does not allow the time
    AntiPassback = 6,     // refused: the holder already passed that way
    NoLock = 7,           // refused: an IN or OUT reader without a lock port
    Bypass = 8,           // a bypass switch press
    StoredRead = 9,       // read by a stand-alone reader and downloaded later
    PassageUnknown = 10,  // refused: the anti-passback state could not be read in time
    Failed = 11,          // refused: the read could not be decided (a database error)
};

// Added to the stored number when the door decided from the local copy of the server's
// tables, the server being gone.
inline constexpr int kFromLocalCopy = 0x100;

inline Decision DecisionOf(int stored) {
    return Decision(stored & 0xff);
}
inline bool FromLocalCopy(int stored) {
    return (stored & kFromLocalCopy) != 0;
}

// Refused by the door: the holder did not pass.
bool Refused(int stored);
// Counts for who is on site: everything but a refusal and a bypass press. Rows from before
// decisions were kept and reads downloaded from stand-alone readers count.
bool LetThrough(int stored);

// "admitted (lock released at COM2)", "accepted at a CLOCK reader", "refused: no right at
// this reader", ..., with ", decided from the local copy" when so; lock is the row's LOCK.
QString DecisionText(int stored, int lock);

}  // namespace horalog
