#pragma once
// The web reporter's HTTP server (libmicrohttpd: a few threads serve every connection, so
// idle or slow clients cost a socket, not a thread). Pages are built over private pairs of
// read-only connections, never over the event loop's connections, and go out piece by piece;
// reader names come from a snapshot the event loop hands in. The On Site page follows a stream
// of server-sent events: one watcher thread looks at the log's newest read a few times a second
// while a stream is open and sends the list again when it moved; a stream with nothing to send
// is suspended, so it holds neither a server thread nor a database connection.

#include <sys/types.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "common/datetime.h"
#include "storage/database.h"
#include "storage/lookups.h"

struct MHD_Daemon;
namespace horalog {
class WebLoginGuard;
}
struct MHD_Connection;

namespace horalog {

// Who may reach the pages and how: settings WebBind, WebPassword, WebLogin, WebCertificate,
// WebKey.
struct WebAccess {
    QString bind;              // IPv4 address to listen on; empty: every address
    QString passwordHash;      // salted hash (see HashPassword); empty: no password asked
    bool operators = false;    // WebLogin=operators: any enabled operator instead of the above
    QByteArray certificate;    // PEM; with key, the server speaks HTTPS
    QByteArray key;
    bool https() const { return !certificate.isEmpty() && !key.isEmpty(); }
};

// The access settings; a WebPassword written by hand in plain text is replaced by its hash.
// Answers an error text when a named certificate or key cannot be read.
WebAccess ReadWebAccess(QString* error = nullptr);

class WebReporter {
public:
    explicit WebReporter(Clock clock = SystemClock());
    ~WebReporter();
    WebReporter(const WebReporter&) = delete;
    WebReporter& operator=(const WebReporter&) = delete;

    // Listens at port (0: any free port, see port()) on the address and with the password
    // and certificate of access, and reads the databases of dataFolder. Answers empty on
    // success, else the platform's error text. A running server is stopped first.
    QString start(int port, const QString& dataFolder, const WebAccess& access = {});
    void stop();
    bool running() const;
    int port() const { return port_; }
    bool https() const { return https_; }
    // Where the server listens, with its scheme: "http://0.0.0.0:8080/" (every address) or
    // "https://192.168.1.5:443/"; empty when stopped.
    QString listenAddress() const;
    // Slow password hashes run since the start (the benchmark and tests count them).
    long passwordChecks() const;

    // The descriptions of the readers of ports 1 to 8, as the event loop knows them.
    void setReaderNames(const ReaderNames& names);
    ReaderNames readerNames() const;

    // Around file operations on the databases (store close and reopen hooks): waits for the
    // pages being started, ends the pages still going out after their current piece and the
    // open event streams (browsers open them again), drops the pooled connections and the
    // watcher's and, until reopened, ends every page after its head; a stream opened meanwhile
    // waits for the reopening.
    void closeDatabases();
    void reopenDatabases();

    // Pairs of read-only connections kept between requests; opening one is slow on purpose
    // (key derivation), so they are reused.
    static constexpr int kPoolSize = 4;
    // Threads that serve every connection.
    static constexpr int kServerThreads = 4;
    // Connections at once; more wait in the listen queue. Fewer when the process may not open
    // that many files: ConnectionLimit.
    static constexpr int kMaxConnections = 2000;
    // Files kept free beside the connections: databases, reader ports, pictures, mail.
    static constexpr int kFilesKeptFree = 64;
    // The connections the server takes at once under a limit of open files with `open` of them
    // open already (a limit below 0: none).
    static int ConnectionLimit(long fileLimit, int open);
    static constexpr int kListenBacklog = 1024;
    // Seconds a connection may stay silent (headers not coming, an idle keep-alive, a reader
    // that does not take the page) before it is closed.
    static constexpr unsigned kConnectionTimeout = 10;
    // The pages are read with GET and HEAD only: a larger body is refused unread.
    static constexpr qint64 kMaxBody = 1024;
    // A page up to this size is built whole and sent with its length; a larger one streams.
    static constexpr int kWholePage = 64 * 1024;
    // How often the watcher looks at the log's newest read while an event stream is open.
    static constexpr std::chrono::milliseconds kEventsPoll{300};
    // A comment line goes down a stream that has been silent this long, so that proxies and
    // browsers keep it and a client that went away is noticed.
    static constexpr std::chrono::seconds kEventsKeepAlive{15};
    // A stream whose client falls this far behind is ended; the browser opens it again.
    static constexpr qsizetype kEventsBacklog = 4 * 1024 * 1024;

    struct Pair {
        std::unique_ptr<Connection> att;
        std::unique_ptr<Connection> src;
    };
    struct Stream;
    struct EventStream;

private:
    friend struct WebReporterCallbacks;
    std::unique_ptr<Pair> acquire();
    void release(std::unique_ptr<Pair> pair, bool healthy);
    // auth: the request's state of its credentials (kept across a suspension while checked).
    int answer(MHD_Connection* c, const char* url, const char* method, const std::string& target,
               int& auth);
    int answerOnSite(MHD_Connection* c, bool json, const QString& title);
    int answerPhoto(MHD_Connection* c, int card);
    int answerEvents(MHD_Connection* c, qint64 shown);
    // Answers -1 when the request may go on, else the result of the answer queued (401, 429)
    // or of the suspension while its credentials are checked.
    int admit(MHD_Connection* c, int& auth);
    std::optional<QString> operatorHash(const QString& name);
    void finish(Stream* s);
    void forget(Stream* s);

    // The event streams (On Site page).
    struct OnSiteEvent {
        qint64 id = 0;     // the newest read id the list was read at
        QByteArray bytes;  // the whole event
    };
    void watch();
    std::optional<OnSiteEvent> currentOnSite();
    ssize_t readEvents(EventStream* e, char* buf, size_t max);
    void forgetEvents(EventStream* e);
    // With eventsMutex_ held: whether the caller must resume e's connection once it let go.
    static bool wakeUp(EventStream* e);
    void endEventStreams();
    void dropWatcherDatabase();

    Clock clock_;
    QString folder_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<int> port_{0};
    bool https_ = false;
    QString bind_;
    QByteArray certificate_, key_;  // kept alive while the daemon runs
    std::unique_ptr<WebLoginGuard> guard_;

    mutable std::mutex namesMutex_;
    ReaderNames names_;

    // Pages hold it shared while they start; closeDatabases takes it alone.
    std::shared_mutex gate_;
    bool closed_ = false;  // guarded by gate_

    std::mutex streamsMutex_;
    std::set<Stream*> streams_;

    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Pair>> idle_;

    // Lock order: gate_, watchMutex_, eventsMutex_ (and poolMutex_ last); no library call is
    // made holding eventsMutex_, so that its own locks never wait on ours.
    std::mutex eventsMutex_;
    std::condition_variable eventsWake_;
    std::set<EventStream*> events_;
    bool eventsOpen_ = false;  // new streams are kept; false while stopping
    bool watchStop_ = false;
    bool nudged_ = false;  // a stream came or the databases reopened: look now
    std::thread watcher_;
    std::mutex watchMutex_;
    std::unique_ptr<Pair> watchPair_;
    OnSiteEvent lastList_;  // empty bytes: none read since the databases opened
    std::chrono::steady_clock::time_point watchRetry_;  // after a failure, not before
};

}  // namespace horalog
