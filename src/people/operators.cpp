/*
 * Reads and changes the operators table. FromRow turns each row into an Operator through the
 * shared column list. Each change opens a Transaction, checks its rules inside it, and writes its
 * audit entry before commit, so the change and its trail are committed together.
 * keepAnAdministrator is called inside that transaction so that no change leaves zero enabled
 * Administrators. logIn and check both go through attempt: it reads the operator, verifies the
 * password before any transaction opens, and then either counts the failure or clears the count in
 * one short transaction.
 */
#include "people/operators.h"

#include <QRegularExpression>

#include "common/format.h"
#include "people/login.h"
#include "storage/audit.h"
#include "storage/database.h"

namespace horalog {

namespace {

// Every SELECT that feeds FromRow uses this list, and FromRow reads these columns by name, so a
// column added here must also be read there.
const char* const kColumns =
    "ID, NAME, FULLNAME, ROLE, PASSWORD, MUSTCHANGE, ENABLED, LASTLOGIN, FAILED, LOCKEDUNTIL";

// hasPassword only records whether PASSWORD is NULL; Operator has no hash field, so attempt
// fetches the hash on its own.
Operator FromRow(const Statement& q) {
    Operator o;
    o.id = q.int64("ID");
    o.name = q.text("NAME");
    o.fullName = q.text("FULLNAME");
    o.role = RoleOf(q.text("ROLE")).value_or(Role::Guard);  // an unknown role grants least
    o.hasPassword = !q.isNull("PASSWORD");
    o.mustChange = q.int64("MUSTCHANGE") != 0;
    o.enabled = q.int64("ENABLED") != 0;
    o.lastLogin = q.dateTime("LASTLOGIN");
    o.failed = q.integer("FAILED");
    o.lockedUntil = q.dateTime("LOCKEDUNTIL");
    return o;
}

// For example "j.smith" passes, while "j smith", an empty name or a 33-character name throws
// OperatorRefused. add passes the name already trimmed.
void CheckName(const QString& name) {
    static const QRegularExpression valid("^[A-Za-z0-9._-]{1,32}$");
    if (!valid.match(name).hasMatch()) throw OperatorRefused(kBadOperatorName);
}

// A hash of nothing anyone types, checked for an unknown name so that the answer takes as
// long as for a known one.
const QString& DecoyHash() {
    // A function-local static, so the hash is built on first use: the first unknown-name attempt
    // pays for two slow hashes.
    static const QString hash = HashPassword("\x01 no operator \x01");
    return hash;
}

}  // namespace

// This text is also what the ROLE column stores and what RoleOf and the ROLE = ? queries match, so
// renaming a role here changes which stored rows match. A value outside the enum gives an empty
// string.
QString RoleName(Role role) {
    switch (role) {
        case Role::Guard:
            return "Guard";
        case Role::Clerk:
            return "Clerk";
        case Role::Administrator:
            return "Administrator";
    }
    return {};
}

// Trims the text, then compares it case-insensitively with each role name in AllRoles order: "
// clerk " gives Role::Clerk, and "Admin" gives nothing.
std::optional<Role> RoleOf(const QString& text) {
    for (Role r : AllRoles())
        if (text.trimmed().compare(RoleName(r), Qt::CaseInsensitive) == 0) return r;
    return std::nullopt;
}

const std::vector<Role>& AllRoles() {
    static const std::vector<Role> roles{Role::Guard, Role::Clerk, Role::Administrator};
    return roles;
}

QString LockedText(const QString& name, DateTime until) {
    return QString("Operator %1 is locked until %2 after five wrong passwords.")
        .arg(name, FormatDateTime("hh:nn:ss", until));
}

std::vector<Operator> Operators::list() {
    auto q = src_.prepare(QString("SELECT %1 FROM operators ORDER BY NAME").arg(kColumns));
    std::vector<Operator> out;
    while (q.next()) out.push_back(FromRow(q));
    return out;
}

// Trims before the lookup, so " bob " finds the row stored as "bob".
std::optional<Operator> Operators::find(const QString& name) {
    auto q = src_.prepare(QString("SELECT %1 FROM operators WHERE NAME = ?").arg(kColumns));
    q.bindAll(name.trimmed());
    if (!q.next()) return std::nullopt;
    return FromRow(q);
}

Operator Operators::existing(const QString& name) {
    auto op = find(name);
    if (!op) throw OperatorRefused(kNoSuchOperator);
    return *op;
}

// LIMIT 1 stops at the first match. Disabled operators are not counted even when they have a
// password.
bool Operators::anyPasswordRegistered() {
    auto q =
        src_.prepare("SELECT 1 FROM operators WHERE ENABLED = 1 AND PASSWORD IS NOT NULL LIMIT 1");
    return q.next();
}

// Matches the exact stored role text, ordered by NAME.
std::optional<Operator> Operators::firstAdministrator() {
    auto q = src_.prepare(QString("SELECT %1 FROM operators WHERE ENABLED = 1 AND ROLE = ? "
                                  "ORDER BY NAME LIMIT 1")
                              .arg(kColumns));
    q.bindAll(RoleName(Role::Administrator));
    if (!q.next()) return std::nullopt;
    return FromRow(q);
}

// Does nothing unless op is an enabled Administrator. Otherwise it counts the other enabled
// Administrators: with A and B enabled, disabling A counts 1 (B) and is allowed; disabling B
// afterwards counts 0 and throws.
void Operators::keepAnAdministrator(const Operator& op) {
    if (!op.enabled || op.role != Role::Administrator) return;
    auto q =
        src_.prepare("SELECT count(*) FROM operators WHERE ENABLED = 1 AND ROLE = ? AND ID <> ?");
    q.bindAll(RoleName(Role::Administrator), op.id);
    q.next();
    if (q.value(0).toLongLong() == 0) throw OperatorRefused(kLastAdministrator);
}

// The hash is computed before the Transaction so the slow step does not keep it open. The
// duplicate check runs inside it, and MUSTCHANGE = 1 makes the operator replace this first
// password.
void Operators::add(const QString& name, const QString& fullName, Role role,
                    const QString& password) {
    const QString n = name.trimmed();
    CheckName(n);
    const QString hash = HashPassword(password);  // slow: before the transaction
    Transaction t(src_);
    if (find(n)) throw OperatorRefused(kOperatorExists);
    auto q = src_.prepare(
        "INSERT INTO operators (NAME, FULLNAME, ROLE, PASSWORD, MUSTCHANGE, ENABLED) "
        "VALUES (?, ?, ?, ?, 1, 1)");
    q.bindAll(n, fullName.trimmed(), RoleName(role), hash);
    q.exec();
    AuditLog(src_).write(audit::kOperatorAdded, n, {},
                         QString("%1, %2").arg(RoleName(role), fullName.trimmed()));
    t.commit();
}

void Operators::setFullName(const QString& name, const QString& fullName) {
    Transaction t(src_);
    const Operator op = existing(name);
    // An unchanged name returns before commit and writes no audit entry.
    if (op.fullName == fullName.trimmed()) return;
    auto q = src_.prepare("UPDATE operators SET FULLNAME = ? WHERE ID = ?");
    q.bindAll(fullName.trimmed(), op.id);
    q.exec();
    AuditLog(src_).write(audit::kOperatorChanged, op.name, op.fullName, fullName.trimmed());
    t.commit();
}

void Operators::setRole(const QString& name, Role role) {
    Transaction t(src_);
    const Operator op = existing(name);
    if (op.role == role) return;
    // Only a demotion can lower the count. keepAnAdministrator ignores operators who are not
    // Administrators, and promoting someone to Administrator skips the check.
    if (role != Role::Administrator) keepAnAdministrator(op);
    auto q = src_.prepare("UPDATE operators SET ROLE = ? WHERE ID = ?");
    q.bindAll(RoleName(role), op.id);
    q.exec();
    AuditLog(src_).write(audit::kOperatorChanged, op.name, RoleName(op.role), RoleName(role));
    t.commit();
}

void Operators::resetPassword(const QString& name, const QString& password) {
    storePassword(name, password, true);
}

void Operators::setOwnPassword(const QString& name, const QString& password) {
    storePassword(name, password, false);
}

// Writing the password also sets FAILED and LOCKEDUNTIL to zero, so a reset or an operator's own
// change ends a lockout at once.
void Operators::storePassword(const QString& name, const QString& password, bool mustChange) {
    const QString hash = HashPassword(password);
    Transaction t(src_);
    const Operator op = existing(name);
    auto q = src_.prepare(
        "UPDATE operators SET PASSWORD = ?, MUSTCHANGE = ?, FAILED = 0, LOCKEDUNTIL = 0 "
        "WHERE ID = ?");
    q.bindAll(hash, mustChange ? 1 : 0, op.id);
    q.exec();
    // Never the password itself.
    if (mustChange)
        AuditLog(src_).write(audit::kOperatorChanged, op.name, {}, "password reset");
    else
        AuditLog(src_).write(audit::kPasswordChanged, op.name);
    t.commit();
}

void Operators::setEnabled(const QString& name, bool enabled) {
    Transaction t(src_);
    const Operator op = existing(name);
    if (op.enabled == enabled) return;
    // Enabling an operator also clears the failure count and lock; only disabling can lower the
    // number of Administrators.
    if (!enabled) keepAnAdministrator(op);
    auto q =
        src_.prepare("UPDATE operators SET ENABLED = ?, FAILED = 0, LOCKEDUNTIL = 0 WHERE ID = ?");
    q.bindAll(enabled ? 1 : 0, op.id);
    q.exec();
    AuditLog(src_).write(audit::kOperatorChanged, op.name, enabled ? "disabled" : "enabled",
                         enabled ? "enabled" : "disabled");
    t.commit();
}

void Operators::remove(const QString& name) {
    Transaction t(src_);
    const Operator op = existing(name);
    // Always checked, because removing an enabled Administrator removes one from the count.
    keepAnAdministrator(op);
    auto q = src_.prepare("DELETE FROM operators WHERE ID = ?");
    q.bindAll(op.id);
    q.exec();
    AuditLog(src_).write(audit::kOperatorRemoved, op.name, RoleName(op.role), {});
    t.commit();
}

LoginAttempt Operators::logIn(const QString& name, const QString& password) {
    return attempt(name, password, true);
}

LoginAttempt Operators::check(const QString& name, const QString& password) {
    return attempt(name, password, false);
}

// Checks in order: unknown or disabled names fail without changing any count; a locked name is
// refused before its password is looked at; an operator with no password takes the success path as
// NoPasswordYet; anyone else is verified against the stored hash.
LoginAttempt Operators::attempt(const QString& name, const QString& password, bool login) {
    const DateTime now = clock_();
    LoginAttempt a;
    const QString typedName = name.trimmed();
    auto failed = [&](const QString& why) {
        // The trail names who was tried, so a guesser's names show up too.
        AuditLog(src_).writeBy(a.op ? a.op->name : typedName, audit::kLoginFailed,
                               a.op ? a.op->name : typedName, {}, why);
    };
    std::optional<Operator> op = find(typedName);
    if (!op || !op->enabled) {
        // The result is thrown away. a stays Wrong with no op; the call exists only so the answer
        // takes as long as it does for a real name.
        VerifyPassword(password, DecoyHash());
        failed(op ? "disabled" : "unknown name");
        return a;
    }
    // Even the right password is refused while the lock lasts, and the refusal neither extends the
    // lock nor adds to the count.
    if (op->lockedUntil > now) {
        a.result = LoginAttempt::Result::Locked;
        a.until = op->lockedUntil;
        AuditLog(src_).writeBy(op->name, audit::kLoginFailed, op->name, {},
                               "locked until " + AuditTimeText(op->lockedUntil));
        return a;
    }
    if (!op->hasPassword) {
        a.result = LoginAttempt::Result::NoPasswordYet;
    } else {
        QString stored;
        {
            auto q = src_.prepare("SELECT PASSWORD FROM operators WHERE ID = ?");
            q.bindAll(op->id);
            if (q.next()) stored = q.text("PASSWORD");
        }
        if (VerifyPassword(password, stored)) a.result = LoginAttempt::Result::LoggedIn;
    }
    // Opened after the slow verification, so the transaction covers only the count update and the
    // audit entry.
    Transaction t(src_);
    if (a.result == LoginAttempt::Result::Wrong) {
        // Counted in the database, so that every station of a server sees the same count.
        const int failures = op->failed + 1;
        const bool lock = failures >= kLockoutFailures;
        const DateTime until = lock ? WholeSeconds(now.addSecs(kLockoutSeconds)) : DateTime();
        auto q = src_.prepare("UPDATE operators SET FAILED = ?, LOCKEDUNTIL = ? WHERE ID = ?");
        q.bindAll(lock ? 0 : failures, until.value, op->id);
        q.exec();
        // op is set only for the duration of failed(), so the audit entry names the operator; it
        // is then reset, and the caller gets no operator back.
        a.op = op;
        failed(lock ? "wrong password, locked until " + AuditTimeText(until) : "wrong password");
        a.op.reset();
        if (lock) {
            a.result = LoginAttempt::Result::Locked;
            a.until = until;
        }
    } else {
        // A confirmation writes only when there is a count to clear.
        if (login || op->failed != 0 || op->lockedUntil.value != 0) {
            auto q = src_.prepare(login ? "UPDATE operators SET FAILED = 0, LOCKEDUNTIL = 0, "
                                          "LASTLOGIN = ? WHERE ID = ?"
                                        : "UPDATE operators SET FAILED = 0, LOCKEDUNTIL = 0 "
                                          "WHERE ID = ?");
            // The parameter positions depend on the statement: for a login, 1 is LASTLOGIN and 2
            // is the ID; for a check, 1 is the ID.
            if (login) q.bind(1, WholeSeconds(now).value);
            q.bind(login ? 2 : 1, op->id);
            q.exec();
        }
        if (login) {
            AuditLog(src_).writeBy(op->name, audit::kLogin, op->name);
        }
        // op holds the row as it was read before this update, so lastLogin is the previous login,
        // not this one.
        a.op = op;
    }
    t.commit();
    return a;
}

}  // namespace horalog
