#include "capture/door_decision.h"

namespace horalog {

namespace {
// Why an IN or OUT read is refused before the passage state is asked; Admitted when it is not.
Decision Refusal(const DoorInputs& in) {
    const HolderRecord& h = *in.holder;
    if (!h.allowedOn(in.port)) return Decision::NoRight;
    if (in.schedules && h.accessgrp != kAlwaysProfile &&
        !Admits(in.schedules->decide(h.accessgrp, in.now)))
        return Decision::OutsideSchedule;
    if (in.lockPort < 1 || in.lockPort > 8) return Decision::NoLock;
    if (!h.allowedOn(in.lockPort)) return Decision::NoRight;
    return Decision::Admitted;
}
}  // namespace

DoorOutcome DecideAtDoor(const DoorInputs& in, const std::function<PassageCheck()>& takePassage) {
    DoorOutcome out;
    if (!in.holder) {
        out.decision = Decision::UnknownCard;
        out.reject = true;
        return out;
    }
    const bool clockReader = in.readerMode == 0;
    out.acceptFirst = clockReader;
    if (in.clockRead) {
        out.decision = Decision::Accepted;
        return out;
    }
    Decision d = Refusal(in);
    if (d == Decision::Admitted && in.lockApb) {
        switch (takePassage()) {
            case PassageCheck::Passes:
                break;
            case PassageCheck::Refused:
                d = Decision::AntiPassback;
                break;
            case PassageCheck::Unknown:
                d = Decision::PassageUnknown;
                break;
        }
    }
    if (d == Decision::Admitted) {
        out.release = true;
    } else if (clockReader) {
        // a CLOCK reader with a mode of its own has acknowledged the read already
        d = Decision::Accepted;
    } else {
        out.reject = true;
    }
    out.decision = d;
    return out;
}

}  // namespace horalog
