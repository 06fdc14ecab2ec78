#pragma once
// Logging in by name and password, and the login state of the window.
//
// Each operator (operators.h) keeps a salted PBKDF2-HMAC-SHA256 hash, never the password
// itself; comparison is exact and case-sensitive. An operator without a password ("No password
// registered yet.") logs in without one and is asked to choose one; a site where nobody has a
// password logs in without the dialog, as the first Administrator.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "common/datetime.h"
#include "people/operators.h"

namespace horalog {

class Connection;
class Messages;

inline constexpr const char* kNoPasswordYet = "No password registered yet.";
inline constexpr const char* kPasswordIncorrect = "Password incorrect.";
inline constexpr const char* kPasswordInconsistent = "Password inconsistant. Please re-enter it.";
inline constexpr const char* kPasswordRegistered = "New password registered.";
inline constexpr const char* kFeatureDisabled = "Feature disabled. Please Login to use it.";
inline constexpr const char* kChooseNewPassword =
    "Your password was set by an administrator. Please choose a new one.";
// The setting that keeps the name last logged in with, prefilled in the login dialog.
inline constexpr const char* kLastOperatorSetting = "LastOperator";
// Minutes without a key or mouse in the program after which the window logs the operator out;
// 0 (the default): never.
inline constexpr const char* kIdleLogoutSetting = "IdleLogoutMinutes";

// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>" with a fresh random salt.
QString HashPassword(const QString& password);
// Whether typed is the password of the stored form. A stored empty text stands for the empty
// password; a form this program does not write matches nothing.
bool VerifyPassword(const QString& typed, const QString& stored);

// Whether any enabled operator has a password registered.
bool PasswordRegistered(Connection& src);
// Compares with the password of the operator name; false when none is registered.
bool PasswordMatches(Connection& src, const QString& typed, const QString& name = kDefaultOperator);
// The operator's own new password. Throws DbError (the old password then stays) or
// OperatorRefused for an unknown name.
void StorePassword(Connection& src, const QString& password,
                   const QString& name = kDefaultOperator);

// Logged in or out, and as whom: one state for the whole window, consulted by every gated
// action.
class LoginState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool loggedIn() const { return role_.has_value(); }
    std::optional<Role> role() const { return role_; }
    QString operatorName() const { return name_; }
    void logIn(const QString& name, Role role);
    void logOut();
    // In as the default Administrator, or out.
    void setLoggedIn(bool in);

signals:
    void changed(bool loggedIn);

private:
    std::optional<Role> role_;
    QString name_;
};

// The password dialogs, as the flows below need them. accept is called at each "OK" and
// answers whether the dialog may close; the call answers true when it closed by "OK".
class PasswordPrompts {
public:
    virtual ~PasswordPrompts() = default;
    // "Password Dialog" (or "Old password"): one masked box.
    virtual bool askPassword(const QString& caption,
                             const std::function<bool(const QString&)>& accept) = 0;
    // The login dialog: "Name:" prefilled with name, and the masked password box. By default
    // the name stays as prefilled.
    virtual bool askLogin(
        const QString& caption, const QString& name,
        const std::function<bool(const QString& name, const QString& password)>& accept) {
        return askPassword(caption, [&](const QString& typed) { return accept(name, typed); });
    }
    // "Password Dialog" with "New password:" and "Retype password:". accept gets both texts
    // and a function that puts the focus back on the first box.
    virtual bool askNewPassword(
        const std::function<bool(const QString&, const QString&,
                                 const std::function<void()>& focusFirst)>& accept) = 0;
};

// "Login": true when the state is now logged in. clock: now, for the lockout.
bool RunLogin(Connection& src, Messages& messages, PasswordPrompts& prompts, LoginState& state,
              const Clock& clock = SystemClock());
// "Set Password" of the operator logged in (of the name last used while logged out): true when
// a new password was stored. Does not change the login state.
bool RunSetPassword(Connection& src, Messages& messages, PasswordPrompts& prompts,
                    const LoginState* state = nullptr, const Clock& clock = SystemClock());

// The checks behind the dialogs' "OK" buttons. AcceptPassword checks the password of name
// (empty: the operator this process works for, else the default one), counted towards its
// lockout.
bool AcceptPassword(Connection& src, Messages& messages, const QString& typed,
                    const QString& name = {}, const Clock& clock = SystemClock());
bool AcceptNewPassword(Messages& messages, const QString& first, const QString& second,
                       const std::function<void()>& focusFirst);

}  // namespace horalog
