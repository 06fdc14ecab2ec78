#pragma once
// Named operators and their roles (table operators of the system database, shared by every
// station of a server). A role is one of three fixed sets of commands, each the one below it
// and more: Guard, Clerk, Administrator. Passwords are kept as salted slow hashes (login.h);
// five wrong passwords in a row lock a name for five minutes, for every station at once.

#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/datetime.h"

namespace horalog {

class Connection;

enum class Role { Guard = 1, Clerk = 2, Administrator = 3 };

QString RoleName(Role role);
// "guard", "Clerk", "ADMINISTRATOR" (letter case ignored); nothing for any other text.
std::optional<Role> RoleOf(const QString& text);
// Every role, lowest first.
const std::vector<Role>& AllRoles();

inline constexpr const char* kDefaultOperator = "admin";
inline constexpr int kLockoutFailures = 5;
inline constexpr int kLockoutSeconds = 5 * 60;

struct Operator {
    qint64 id = 0;
    QString name;
    QString fullName;
    Role role = Role::Guard;
    bool hasPassword = false;  // false: no password registered (the first login sets one)
    bool mustChange = false;   // the password was set by someone else: a new one at next login
    bool enabled = true;
    DateTime lastLogin;    // 0: never
    int failed = 0;        // wrong passwords in a row
    DateTime lockedUntil;  // 0: not locked
};

// A change the rules refuse; message is for the operator as it stands.
struct OperatorRefused : std::runtime_error {
    explicit OperatorRefused(const QString& text)
        : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

inline constexpr const char* kLastAdministrator =
    "The last enabled Administrator cannot be removed, disabled or demoted.";
inline constexpr const char* kOperatorExists = "An operator of this name exists already.";
inline constexpr const char* kBadOperatorName =
    "An operator name is 1 to 32 letters, digits, '.', '_' or '-'.";
inline constexpr const char* kNoSuchOperator = "No operator of this name.";

// "Operator NAME is locked until HH:MM:SS after five wrong passwords."
QString LockedText(const QString& name, DateTime until);

struct LoginAttempt {
    enum class Result {
        LoggedIn,       // the password is right
        NoPasswordYet,  // the operator has none registered: in, and asked to choose one
        Wrong,          // unknown or disabled name, or a wrong password
        Locked,         // too many wrong passwords; until says how long
    } result = Result::Wrong;
    std::optional<Operator> op;  // the operator that logged in, as before this login
    DateTime until;
};

// Every read and change of the operators table. Changes are audited in their transaction;
// refused ones throw OperatorRefused, failures of the database DbError.
class Operators {
public:
    explicit Operators(Connection& src, Clock clock = SystemClock())
        : src_(src), clock_(std::move(clock)) {}

    std::vector<Operator> list();  // by name
    std::optional<Operator> find(const QString& name);
    // Whether any enabled operator has a password: when none has, the site logs in as before.
    bool anyPasswordRegistered();
    // The first enabled Administrator by name.
    std::optional<Operator> firstAdministrator();

    // A new operator must choose their own password at the first login.
    void add(const QString& name, const QString& fullName, Role role, const QString& password);
    void setFullName(const QString& name, const QString& fullName);
    void setRole(const QString& name, Role role);
    // Someone else's reset: the operator chooses a new one at the next login; a lockout ends.
    void resetPassword(const QString& name, const QString& password);
    // The operator's own choice (Set Password, or the choice asked at login).
    void setOwnPassword(const QString& name, const QString& password);
    void setEnabled(const QString& name, bool enabled);
    void remove(const QString& name);

    // One login try, counted and audited (station and name) whatever its result.
    LoginAttempt logIn(const QString& name, const QString& password);
    // The password check of a confirmation (old password, reopening a period): counted
    // towards the lockout like a login, audited only when it fails.
    LoginAttempt check(const QString& name, const QString& password);

private:
    LoginAttempt attempt(const QString& name, const QString& password, bool login);
    Operator existing(const QString& name);
    // A reset password must be replaced at the next login; one the operator chose need not.
    void storePassword(const QString& name, const QString& password, bool mustChange);
    // Throws when the change leaves no enabled Administrator but name.
    void keepAnAdministrator(const Operator& op);
    Connection& src_;
    Clock clock_;
};

}  // namespace horalog
