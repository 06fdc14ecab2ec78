#pragma once
// Who may see the web pages, checked without starving them: HTTP basic credentials are
// verified on a thread of their own (the password hash is slow on purpose), a credential that
// passed is remembered by its digest so that a known client never waits for a hash, and each
// client address may fail only a few times a minute; after that it is answered 429 at once,
// without hashing, and a warning says so once.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace horalog {

class WebLoginGuard {
public:
    // The stored hash of an enabled operator's password; nothing for an unknown or disabled
    // name or one without a password. Called from the guard's thread and from page threads.
    using OperatorHash = std::function<std::optional<QString>(const QString& name)>;

    // passwordHash: the one page password (WebPassword); operators: any enabled operator by
    // name and password instead. Neither: no credentials asked.
    WebLoginGuard(QString passwordHash, bool operators, OperatorHash operatorHash);
    ~WebLoginGuard();
    WebLoginGuard(const WebLoginGuard&) = delete;
    WebLoginGuard& operator=(const WebLoginGuard&) = delete;

    bool open() const { return passwordHash_.isEmpty() && !operators_; }

    enum class Verdict {
        Pass,     // known credentials, or none needed
        Refuse,   // 401: none given, or they failed
        TooMany,  // 429: this address failed too often lately, or too many wait for a check
        Check,    // to be checked: the caller hands the ticket to submit
    };
    struct Ticket {
        QByteArray digest;
        QString address;
        QString user, password;
    };
    // The Authorization header (nullptr: none) of a request from address. Check reserves the
    // address's place: the ticket must go to submit.
    Verdict check(const char* authorization, const QString& address, Ticket& ticket);
    // Checks the ticket on the guard's thread; done gets whether the credentials are right,
    // from that thread (false at once when stopping).
    void submit(Ticket ticket, std::function<void(bool)> done);

    // Ends the checks still waiting (each done gets false) and the thread.
    void stop();

    // Failures of one address within kWindow before it is answered 429.
    static constexpr int kFailuresAllowed = 5;
    static constexpr std::chrono::seconds kWindow{60};
    // Checks waiting at once, from every address.
    static constexpr std::size_t kQueueLimit = 64;
    static constexpr std::size_t kRememberedLimit = 1024;

    // Slow hashes run so far (tests and the benchmark count them).
    long hashesRun() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Ticket ticket;
        std::function<void(bool)> done;
    };
    struct Remembered {
        QString user;
        QString storedHash;  // as it was when checked: a changed one is checked again
    };
    struct Address {
        std::deque<Clock::time_point> failures;
        int waiting = 0;
        bool warned = false;
    };
    void run();
    bool verify(const Ticket& t, QString& storedHash);
    void forgetOld(Address& a, Clock::time_point now);

    const QString passwordHash_;
    const bool operators_;
    OperatorHash operatorHash_;

    mutable std::mutex m_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::map<QByteArray, Remembered> remembered_;
    std::map<QString, Address> addresses_;
    long hashes_ = 0;
    std::thread thread_;
};

}  // namespace horalog
