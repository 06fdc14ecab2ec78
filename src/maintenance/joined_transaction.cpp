/*
 * Maps each nested begin, commit and rollback onto a numbered savepoint of the outer connection;
 * depth_ counts the ones open, so each commit or rollback ends the newest.
 */
#include "maintenance/joined_transaction.h"

namespace horalog {

namespace {

QString Savepoint(int depth) {
    return QString("joined_%1").arg(depth);
}

}  // namespace

JoinedTransaction::JoinedTransaction(Connection& outer) : outer_(outer) {
    setStation(outer.station());
}

void JoinedTransaction::begin() {
    outer_.execute("SAVEPOINT " + Savepoint(++depth_));
}

void JoinedTransaction::commit() {
    outer_.execute("RELEASE SAVEPOINT " + Savepoint(depth_--));
}

void JoinedTransaction::rollback() {
    const QString name = Savepoint(depth_--);
    // ROLLBACK TO undoes the work but leaves the savepoint open, so it is then released to remove
    // it.
    outer_.execute("ROLLBACK TO SAVEPOINT " + name + "; RELEASE SAVEPOINT " + name);
}

}  // namespace horalog
