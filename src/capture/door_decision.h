#pragma once
// The door's decision at a card read, from what the handler gathered: no port, no database.

#include <functional>
#include <optional>

#include "common/datetime.h"
#include "people/time_profiles.h"
#include "storage/decision.h"
#include "storage/staff_table.h"

namespace horalog {

struct DoorInputs {
    int port = 0;                          // the reading reader
    int readerMode = 0;                    // its mode: 0 CLOCK, 1 IN, 2 OUT
    bool clockRead = false;                // a CLOCK reader's read that carried no mode of its own
    int lockPort = 0;                      // the lock the reader releases; 0 none
    bool lockApb = false;                  // that lock's reader keeps anti-passback
    const HolderRecord* holder = nullptr;  // the card's holder; null when none
    const ScheduleBook* schedules = nullptr;  // null: every profile admits
    DateTime now;
};

enum class PassageCheck { Passes, Refused, Unknown };

struct DoorOutcome {
    Decision decision = Decision::Unknown;
    bool acceptFirst = false;  // a CLOCK reader acknowledges a known holder before all else
    bool release = false;      // release the lock (the row's LOCK is the lock port)
    bool reject = false;       // answer the reader with a refusal
};

// takePassage is asked only when everything else admits at an anti-passback door; it moves
// the holder's passage state on when it answers Passes.
DoorOutcome DecideAtDoor(const DoorInputs& in, const std::function<PassageCheck()>& takePassage);

}  // namespace horalog
