/*
 * Implements WebLoginGuard. check() runs on the calling page thread and decides using only cheap,
 * locked state: open mode, remembered header digests, each address's recent failures and the queue
 * length. Slow password hashing happens on the guard's own thread, reached through submit() and
 * run(). Every shared member (queue, remembered digests, address records, hash counter, stopping
 * flag) is guarded by m_, which is released around hashing, around operator look-ups and around
 * each done callback. A Check verdict raises the address's waiting count; run() or a stopping
 * submit() lowers it again, so each Check must be followed by submit(). stop() sets the flag,
 * wakes the thread and joins it, and the destructor calls it.
 */
#include "net/web_login_guard.h"

#include <QCryptographicHash>
#include <QDebug>

#include "people/login.h"

namespace horalog {

namespace {

// A hash nobody's password matches: an unknown name costs the same time as a known one.
const QString& DecoyHash() {
    // A function-local static, so the decoy is hashed once on first use and every unknown name is
    // verified against the same hash.
    static const QString hash = HashPassword("\x01 no operator \x01");
    return hash;
}

bool Decode(const QByteArray& value, QString& user, QString& password) {
    // 6 is the length of the "Basic " prefix; the prefix is matched case-sensitively.
    if (!value.startsWith("Basic ")) return false;
    const QByteArray decoded = QByteArray::fromBase64(value.mid(6).trimmed());
    const int colon = decoded.indexOf(':');
    // The split is at the first colon, so the password may itself contain colons: "ann:a:b" gives
    // user "ann" and password "a:b". A header with no colon is refused.
    if (colon < 0) return false;
    user = QString::fromUtf8(decoded.left(colon));
    password = QString::fromUtf8(decoded.mid(colon + 1));
    return true;
}

}  // namespace

WebLoginGuard::WebLoginGuard(QString passwordHash, bool operators, OperatorHash operatorHash)
    : passwordHash_(std::move(passwordHash)),
      operators_(operators),
      operatorHash_(std::move(operatorHash)) {
    // In open mode no thread is started; thread_ then stays unjoinable and stop() skips the join.
    if (!open()) thread_ = std::thread([this] { run(); });
}

WebLoginGuard::~WebLoginGuard() {
    stop();
}

long WebLoginGuard::hashesRun() const {
    std::lock_guard lock(m_);
    return hashes_;
}

void WebLoginGuard::forgetOld(Address& a, Clock::time_point now) {
    while (!a.failures.empty() && now - a.failures.front() > kWindow) a.failures.pop_front();
    if (int(a.failures.size()) < kFailuresAllowed) a.warned = false;
}

WebLoginGuard::Verdict WebLoginGuard::check(const char* authorization, const QString& address,
                                            Ticket& ticket) {
    if (open()) return Verdict::Pass;
    if (!authorization) return Verdict::Refuse;
    const QByteArray value(authorization);
    // The SHA-256 of the whole header is the key for remembered credentials, so a repeat client is
    // recognised without any slow hash.
    const QByteArray digest = QCryptographicHash::hash(value, QCryptographicHash::Sha256);
    std::optional<Remembered> known;
    {
        std::lock_guard lock(m_);
        if (auto it = remembered_.find(digest); it != remembered_.end()) {
            // In single-password mode a remembered digest passes outright; with operators it is
            // re-checked below, outside the lock.
            if (!operators_) return Verdict::Pass;
            known = it->second;
        }
    }
    if (known) {
        // An operator disabled, removed or given another password since is checked afresh:
        // a look-up by name, no hash.
        const auto now = operatorHash_(known->user);
        if (now && *now == known->storedHash) return Verdict::Pass;
        std::lock_guard lock(m_);
        // The remembered entry is stale, so it is dropped and the header goes through the full
        // check as if new.
        remembered_.erase(digest);
    }
    if (!Decode(value, ticket.user, ticket.password)) return Verdict::Refuse;
    ticket.digest = digest;
    ticket.address = address;
    {
        std::lock_guard lock(m_);
        // After stop() no new check is reserved, because the thread may already be gone.
        if (stopping_) return Verdict::Refuse;
        const auto now = Clock::now();
        // Pruning runs only once the map exceeds kRememberedLimit. It removes addresses that have
        // no failures left in the window and no checks waiting.
        if (addresses_.size() > kRememberedLimit) {
            for (auto it = addresses_.begin(); it != addresses_.end();) {
                forgetOld(it->second, now);
                it = it->second.failures.empty() && it->second.waiting == 0 ? addresses_.erase(it)
                                                                            : std::next(it);
            }
        }
        Address& a = addresses_[address];
        forgetOld(a, now);
        // Waiting checks count as possible failures, so parallel tries cannot overshoot the limit:
        // 3 recent failures plus 2 waiting reach kFailuresAllowed (5) and give TooMany.
        if (int(a.failures.size()) + a.waiting >= kFailuresAllowed) {
            // The warning fires only when real failures, not waiting checks, reach the limit, and
            // then only once until forgetOld clears warned.
            if (!a.warned && int(a.failures.size()) >= kFailuresAllowed) {
                a.warned = true;
                qWarning().noquote() << QString(
                                            "web reporter: %1 failed to log in %2 times within "
                                            "%3 s; its further tries are answered 429 unchecked")
                                            .arg(address)
                                            .arg(a.failures.size())
                                            .arg(kWindow.count());
            }
            return Verdict::TooMany;
        }
        // The queue cap is shared by all addresses; this address's waiting count is not raised
        // here.
        if (queue_.size() >= kQueueLimit) return Verdict::TooMany;
        ++a.waiting;
    }
    return Verdict::Check;
}

void WebLoginGuard::submit(Ticket ticket, std::function<void(bool)> done) {
    {
        std::lock_guard lock(m_);
        if (!stopping_) {
            queue_.push_back({std::move(ticket), std::move(done)});
            wake_.notify_one();
            return;
        }
        // The stopping path undoes the reservation made in check(); done runs only after the lock
        // is released.
        --addresses_[ticket.address].waiting;
    }
    done(false);
}

bool WebLoginGuard::verify(const Ticket& job, QString& storedHash) {
    {
        std::lock_guard lock(m_);
        // Counted before hashing, so decoy hashes for unknown names are included.
        ++hashes_;
    }
    if (!operators_) {
        storedHash = passwordHash_;
        return VerifyPassword(job.password, passwordHash_);
    }
    std::optional<QString> hash;
    try {
        hash = operatorHash_(job.user);
    } catch (const std::exception&) {
        hash.reset();
    }
    if (!hash) {
        // The result is discarded; the hash only makes an unknown name take about as long as a
        // known one.
        VerifyPassword(job.password, DecoyHash());
        return false;
    }
    storedHash = *hash;
    return VerifyPassword(job.password, *hash);
}

void WebLoginGuard::run() {
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // When stopping, the queue is still drained first, so every waiting job gets its done
        // call.
        if (queue_.empty()) return;  // stopping with nothing left
        Job job = std::move(queue_.front());
        queue_.pop_front();
        bool ok = false;
        QString storedHash;
        // Jobs taken after stop() skip hashing and report false.
        if (!stopping_) {
            lock.unlock();
            ok = verify(job.ticket, storedHash);
            lock.lock();
        }
        Address& a = addresses_[job.ticket.address];
        --a.waiting;
        if (ok) {
            // When the map is full it is emptied entirely rather than trimmed, so each client
            // passes through one slow check again.
            if (remembered_.size() >= kRememberedLimit) remembered_.clear();
            remembered_[job.ticket.digest] = {job.ticket.user, storedHash};
        } else if (!stopping_) {
            // Failures are not recorded during a stop, so shutting down does not count against any
            // address.
            a.failures.push_back(Clock::now());
        }
        lock.unlock();
        // The callback runs without the lock, so it may call back into the guard.
        job.done(ok);
        lock.lock();
    }
}

void WebLoginGuard::stop() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joining waits for run() to finish the queue, each remaining job completing with false.
    if (thread_.joinable()) thread_.join();
}

}  // namespace horalog
