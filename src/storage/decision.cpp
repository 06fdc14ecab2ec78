/*
 * Interprets the stored DECISION numbers of the log: the low byte selects the Decision and the
 * kFromLocalCopy bit marks a decision made from the local copy.
 */
#include "storage/decision.h"

namespace horalog {

bool Refused(int stored) {
    switch (DecisionOf(stored)) {
        case Decision::UnknownCard:
        case Decision::NoRight:
        case Decision::OutsideSchedule:
        case Decision::AntiPassback:
        case Decision::NoLock:
        case Decision::PassageUnknown:
        case Decision::Failed:
            return true;
        // Unknown, Admitted, Accepted, Bypass, StoredRead and any low byte without a name are not
        // refusals.
        default:
            return false;
    }
}

bool LetThrough(int stored) {
    // For example, 0x101 (Admitted from the local copy) is let through, 8 (Bypass) is not, and 0
    // (Unknown) is.
    return !Refused(stored) && DecisionOf(stored) != Decision::Bypass;
}

QString DecisionText(int stored, int lock) {
    QString text;
    switch (DecisionOf(stored)) {
        case Decision::Unknown:
            return "unknown";
        case Decision::Admitted:
            text = QString("admitted (lock released at COM%1)").arg(lock);
            break;
        case Decision::Accepted:
            text = "accepted at a CLOCK reader";
            break;
        case Decision::UnknownCard:
            text = "refused: unknown card";
            break;
        case Decision::NoRight:
            text = "refused: no right at this reader";
            break;
        case Decision::OutsideSchedule:
            text = "refused: outside schedule";
            break;
        case Decision::AntiPassback:
            text = "refused: anti-passback";
            break;
        case Decision::NoLock:
            text = "refused: no lock set for this reader";
            break;
        case Decision::Bypass:
            // Bypass, stored reads and unknown rows return early, so they never get the local-copy
            // suffix.
            return "bypass";
        case Decision::StoredRead:
            return "stored read";
        case Decision::PassageUnknown:
            text = "refused: anti-passback state not readable in time";
            break;
        case Decision::Failed:
            text = "refused: not decided (database error)";
            break;
        default:
            // The full stored number is shown, so 0x10C (low byte 12, which has no name) gives
            // "unknown (268)".
            return QString("unknown (%1)").arg(stored);
    }
    // 0x103 gives "refused: unknown card, decided from the local copy".
    if (FromLocalCopy(stored)) text += ", decided from the local copy";
    return text;
}

}  // namespace horalog
