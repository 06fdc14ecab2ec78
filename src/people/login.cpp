/*
 * Hashes and checks operator passwords with PBKDF2-HMAC-SHA256 through OpenSSL, keeps the window's
 * login state, and runs the login and set-password flows through the PasswordPrompts dialogs.
 * RunLogin first checks whether any password exists. If none does, it logs in as the first
 * Administrator. Otherwise it loops the login dialog through Operators::logIn, which counts
 * towards the lockout. After a successful login it remembers the name, forces a new password when
 * mustChange is set, updates LoginState, and at a first passwordless login offers to choose a
 * password. RunSetPassword asks for the old password when one exists, then stores a new one.
 */
#include "people/login.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QStringList>
#include <optional>

#include "common/ports.h"
#include "common/texts.h"
#include "storage/audit.h"
#include "storage/database.h"
#include "storage/settings.h"

namespace horalog {

namespace {

// The stored form is scheme$iterations$salt$hash. VerifyPassword reads the iteration count from
// each stored string, so changing kIterations affects only hashes made afterwards.
constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kIterations = 120000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// Derives kHashBytes bytes from the UTF-8 password. An OpenSSL failure throws, so no zero-filled
// hash is ever returned.
QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

}  // namespace

// A result looks like "pbkdf2-sha256$120000$" followed by 24 base64 characters of salt, a "$" and
// 44 characters of hash (16 and 32 bytes). It throws when no random bytes are available.
QString HashPassword(const QString& password) {
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        throw std::runtime_error("no random bytes for the password salt");
    return QString("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(pbkdf2(password, salt, kIterations).toBase64()));
}

bool VerifyPassword(const QString& typed, const QString& stored) {
    // An empty stored text matches only an empty typed password.
    if (stored.isEmpty()) return typed.isEmpty();
    const QStringList parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count must lie between 1 and 10,000,000, which keeps a stored value from making one
    // check run arbitrarily long.
    if (!ok || iterations < 1 || iterations > 10000000) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray want = QByteArray::fromBase64(parts[3].toLatin1());
    // A missing salt or a hash that is not 32 bytes rejects the form before any derivation.
    if (salt.isEmpty() || want.size() != kHashBytes) return false;
    const QByteArray got = pbkdf2(typed, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, and it compares all 32 bytes.
    return CRYPTO_memcmp(got.constData(), want.constData(), kHashBytes) == 0;
}

bool PasswordRegistered(Connection& src) {
    return Operators(src).anyPasswordRegistered();
}

bool PasswordMatches(Connection& src, const QString& typed, const QString& name) {
    // Only enabled operators are found. A NULL password gives false, while an empty stored text
    // matches an empty typed password.
    auto q = src.prepare("SELECT PASSWORD FROM operators WHERE NAME = ? AND ENABLED = 1");
    q.bindAll(name);
    return q.next() && !q.isNull("PASSWORD") && VerifyPassword(typed, q.text("PASSWORD"));
}

void StorePassword(Connection& src, const QString& password, const QString& name) {
    Operators(src).setOwnPassword(name, password);
}

// changed is emitted only on the move from logged out to logged in. Switching operators while
// logged in updates the name and the audit name without a signal.
void LoginState::logIn(const QString& name, Role role) {
    const bool was = loggedIn();
    name_ = name;
    role_ = role;
    AuditLog::setOperatorName(name);
    if (!was) emit changed(true);
}

// Does nothing when already logged out, so changed(false) is never emitted twice.
void LoginState::logOut() {
    if (!loggedIn()) return;
    role_.reset();
    name_.clear();
    AuditLog::setOperatorName(QString());
    emit changed(false);
}

void LoginState::setLoggedIn(bool in) {
    if (in)
        logIn(kDefaultOperator, Role::Administrator);
    else
        logOut();
}

// The name is chosen in order: the given one, then the audit log's current operator, then the
// default operator. An operator without a password passes.
bool AcceptPassword(Connection& src, Messages& messages, const QString& typed, const QString& name,
                    const Clock& clock) {
    QString who = name;
    if (who.isEmpty()) who = AuditLog::operatorName();
    if (who.isEmpty()) who = kDefaultOperator;
    LoginAttempt a;
    try {
        a = Operators(src, clock).check(who, typed);
    } catch (const DbError&) {
        messages.error(text::kDatabaseError);
        return false;
    }
    switch (a.result) {
        case LoginAttempt::Result::LoggedIn:
        case LoginAttempt::Result::NoPasswordYet:
            return true;
        case LoginAttempt::Result::Locked:
            messages.error(LockedText(who, a.until));
            return false;
        default:
            messages.error(kPasswordIncorrect);
            return false;
    }
}

// focusFirst may be empty. Mismatched texts keep the dialog open and show the error.
bool AcceptNewPassword(Messages& messages, const QString& first, const QString& second,
                       const std::function<void()>& focusFirst) {
    if (first == second) return true;
    if (focusFirst) focusFirst();
    messages.error(kPasswordInconsistent);
    return false;
}

namespace {

// The new password dialog until it closes; the password stored for name. False when
// cancelled or refused (the message has been shown).
bool ChooseNewPassword(Connection& src, Messages& messages, PasswordPrompts& prompts,
                       const QString& name) {
    // chosen is set only when both texts match. The dialog closes on that call's true.
    QString chosen;
    if (!prompts.askNewPassword(
            [&](const QString& a, const QString& b, const std::function<void()>& focusFirst) {
                if (!AcceptNewPassword(messages, a, b, focusFirst)) return false;
                chosen = a;
                return true;
            }))
        return false;
    try {
        StorePassword(src, chosen, name);
    } catch (const DbError&) {
        messages.error(text::kUpdateFailed);
        return false;
    } catch (const OperatorRefused& refused) {
        messages.error(refused.message);
        return false;
    }
    messages.information(kPasswordRegistered);
    return true;
}

// Falls back to the default operator when the saved name is missing or blank.
QString LastName() {
    const QString last = ReadSettingText(kLastOperatorSetting, "").trimmed();
    return last.isEmpty() ? QString(kDefaultOperator) : last;
}

}  // namespace

bool RunLogin(Connection& src, Messages& messages, PasswordPrompts& prompts, LoginState& state,
              const Clock& clock) {
    Operators ops(src, clock);
    std::optional<Operator> who;
    bool noPassword = false;
    try {
        // Without any password the first Administrator logs in with an empty password. The
        // operator returned by that login replaces the one that was found.
        if (!ops.anyPasswordRegistered()) {
            // A site that never registered a password logs in as before.
            who = ops.firstAdministrator();
            if (!who) {
                messages.error(kPasswordIncorrect);
                return false;
            }
            messages.information(kNoPasswordYet);
            noPassword = true;
            auto a = ops.logIn(who->name, QString());
            who = a.op;
        }
    } catch (const DbError&) {
        messages.error(text::kDatabaseError);
        return false;
    }
    if (!who) {
        // The dialog stays open until the callback returns true. Cancelling returns false without
        // logging in.
        if (!prompts.askLogin("Password Dialog", LastName(),
                              [&](const QString& name, const QString& password) {
                                  LoginAttempt a;
                                  try {
                                      a = ops.logIn(name, password);
                                  } catch (const DbError&) {
                                      messages.error(text::kDatabaseError);
                                      return false;
                                  }
                                  switch (a.result) {
                                      case LoginAttempt::Result::Wrong:
                                          messages.error(kPasswordIncorrect);
                                          return false;
                                      case LoginAttempt::Result::Locked:
                                          messages.error(LockedText(name.trimmed(), a.until));
                                          return false;
                                      case LoginAttempt::Result::NoPasswordYet:
                                          messages.information(kNoPasswordYet);
                                          noPassword = true;
                                          break;
                                      default:
                                          break;
                                  }
                                  who = a.op;
                                  return true;
                              }))
            return false;
    }
    if (!who) return false;
    // The name is saved before the forced password change, so it is prefilled next time even if
    // that change is cancelled.
    WriteSettingText(kLastOperatorSetting, who->name);
    if (who->mustChange) {
        // Set by someone else: in only with a password of their own.
        messages.information(kChooseNewPassword);
        // A cancelled or refused change here keeps the operator logged out.
        if (!ChooseNewPassword(src, messages, prompts, who->name)) return false;
    }
    // Worked out before state.logIn. A lastLogin value of 0 counts as a first login.
    const bool firstLogin = who->lastLogin.value == 0;
    state.logIn(who->name, who->role);
    // Asked at the first login; a cancel keeps the operator in, and later logins go through
    // without a password as before.
    if (noPassword && firstLogin) ChooseNewPassword(src, messages, prompts, who->name);
    return true;
}

bool RunSetPassword(Connection& src, Messages& messages, PasswordPrompts& prompts,
                    const LoginState* state, const Clock& clock) {
    // Logged in, the current operator; logged out, the name last used.
    QString name = state && state->loggedIn() ? state->operatorName() : LastName();
    std::optional<Operator> op;
    try {
        op = Operators(src, clock).find(name);
    } catch (const DbError&) {
        messages.error(text::kDatabaseError);
        return false;
    }
    // An unknown operator, or one without a password, skips the old-password check and goes
    // straight to choosing a new password.
    if (op && op->hasPassword) {
        const bool fixed = state && state->loggedIn();
        auto accept = [&](const QString& typedName, const QString& typed) {
            if (!AcceptPassword(src, messages, typed, typedName, clock)) return false;
            // The new password goes to the name that proved the old one, trimmed as typed.
            name = typedName.trimmed();
            return true;
        };
        // Logged in, the old password is the operator's own; logged out, any name may be typed.
        if (fixed ? !prompts.askPassword("Old password",
                                         [&](const QString& typed) { return accept(name, typed); })
                  : !prompts.askLogin("Old password", name, accept))
            return false;
    }
    return ChooseNewPassword(src, messages, prompts, name);
}

}  // namespace horalog
