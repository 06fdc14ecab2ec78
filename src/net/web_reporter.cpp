/*
 * Serves the reporter's pages over HTTP or HTTPS through libmicrohttpd. A request passes the
 * method and body-size checks, then the credential check of WebLoginGuard, and is then parsed into
 * a PageRequest and answered as a redirect, a not-found body, the On Site page or its JSON, a
 * photo, an event stream, or a log page built by PageStream. Database pairs (att and src
 * connections) come from a small idle pool and go back to it only when healthy. Every database
 * reader holds gate_ shared, while start, stop and closeDatabases take it exclusively, so closing
 * waits for reads in progress and then aborts pages still streaming. A watcher thread runs while
 * the server does, polls the newest read id whenever an event stream is open, and resumes
 * suspended connections with a new list or a keep-alive line; stop ends the watcher and the event
 * streams before it stops the library.
 */
#include "net/web_reporter.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/file_limit.h"
#include "net/web_login_guard.h"
#include "net/web_pages.h"
#include "people/login.h"
#include "people/on_site.h"
#include "storage/database_choice.h"
#include "storage/postgres_driver.h"
#include "storage/settings.h"
#include "storage/staff_table.h"
#include "storage/store.h"

namespace horalog {

namespace {

// Used when the WebTitle setting is absent.
constexpr const char* kDefaultTitle = "Web Attendance Reporter";
// A stored WebPassword starting with this is taken as already hashed; any other non-empty value is
// hashed by ReadWebAccess.
constexpr const char* kHashPrefix = "pbkdf2-sha256$";
// Fixed answers stay string literals: queueFixed hands them to the library as persistent memory,
// so they must outlive every response made from them.
constexpr const char* kUnauthorized = "Unauthorized\n";
constexpr const char* kTooLarge = "Request body too large\n";
constexpr const char* kHtml = "text/html; charset=utf-8";
// The error text a page or the On Site answer carries once closeDatabases has run.
constexpr const char* kClosed = "the databases are closed";
// The browser waits this long before it opens a stream again.
constexpr const char* kEventsStart = "retry: 1000\n\n";
// A comment line of the event stream format, which the browser ignores; the watcher appends it
// when a stream has had nothing written for kEventsKeepAlive.
constexpr const char* kKeepAliveLine = ": keep-alive\n\n";

// The platform text of an errno value, in the local 8-bit encoding; start also uses it with EINVAL
// for a port outside 0..65535.
QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The listening socket, made here so that a failure has the platform's reason and the queue
// of waiting connections has a LAN's size.
int listenOn(const QString& bind, int port, QString& error) {
    // All interfaces unless bind is given; a given bind must be a dotted IPv4 address, so an IPv6
    // text is refused here. Port 0 lets the system choose, and boundPort reads the choice back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!bind.isEmpty() && inet_pton(AF_INET, bind.toLatin1().constData(), &a.sin_addr) != 1) {
        error = QString("WebBind is not an IPv4 address: %1").arg(bind);
        return -1;
    }
    // SOCK_CLOEXEC keeps the socket out of any program the process starts later.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errnoText(errno);
        return -1;
    }
    // Address reuse only: a second server on the same port must fail, not share it.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // A failing bind or listen closes the socket so it does not leak; errno is read before close,
    // which could change it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, WebReporter::kListenBacklog) != 0) {
        error = errnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The port the socket actually has, which differs from the requested one when 0 asked the system
// to pick; 0 when it cannot be read.
int boundPort(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

// The raw target of a request ("/logs?30"), as the client sent it, and how far its
// credentials are checked.
enum AuthState { kAuthUnchecked, kAuthChecking, kAuthPassed, kAuthFailed };
// Made by onUri before the first request callback and freed by onCompleted; auth survives the
// repeated onRequest calls the library makes for one request, including the call after a suspended
// check resumes it.
struct RequestState {
    std::string target;
    int auth = kAuthUnchecked;
};

// The answer to a TooMany verdict, sent with Retry-After: 60.
constexpr const char* kTooManyFailures = "Too many failed logins; try again in a minute\n";

// The client's address as text, handed to the login guard with the credentials; empty when the
// library gives none or the family is neither IPv4 nor IPv6.
QString ClientAddress(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text,
                  sizeof text);
    return QString::fromLatin1(text);
}

// text must live as long as the program (persistent memory). An empty text gets no Content-Type,
// which suits the bodiless 302 and 405 answers. The response is destroyed right after queueing;
// the queued connection keeps its own reference.
MHD_Result queueFixed(MHD_Connection* c, unsigned status, const char* text,
                      const char* header = nullptr, const char* value = nullptr) {
    MHD_Response* r = MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text),
                                                      MHD_RESPMEM_PERSISTENT);
    if (*text) MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    if (header) MHD_add_response_header(r, header, value);
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
}

// The body is copied by the library, so a temporary QByteArray may be passed. cache, when given,
// becomes the Cache-Control header.
MHD_Result queueBody(MHD_Connection* c, unsigned status, const QByteArray& body, const char* type,
                     const char* cache = nullptr) {
    MHD_Response* r = MHD_create_response_from_buffer(
        size_t(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    if (cache) MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, cache);
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
}

}  // namespace

// An event stream of the On Site page. Every member is guarded by the reporter's eventsMutex_.
struct WebReporter::EventStream {
    WebReporter* owner = nullptr;
    MHD_Connection* connection = nullptr;
    // Bytes not yet handed to the library, with offset the part already sent; readEvents clears
    // both once all is sent, so pending never keeps sent bytes.
    QByteArray pending;
    qsizetype offset = 0;
    qint64 shown = -1;  // the newest read id of the list the browser shows; -1 unknown
    // When the watcher last appended to pending; the keep-alive line is due kEventsKeepAlive after
    // it.
    std::chrono::steady_clock::time_point lastWrite;
    bool ended = false;  // ends once pending is sent
    // Suspending: the read is suspending the connection with the mutex let go; a wake-up
    // meanwhile leaves ResumeWanted, and the read resumes it itself.
    enum class State { Running, Suspending, Suspended, ResumeWanted } state = State::Running;
};

// A page going out piece by piece. Its mutex is held while a piece is made and while
// closeDatabases ends it.
struct WebReporter::Stream {
    WebReporter* owner = nullptr;
    std::mutex m;
    // Null once finish has run; the read callback then ends the response.
    std::unique_ptr<PageStream> page;
    // The connections the page reads, returned to the pool by finish only after the page (and its
    // statements) is gone.
    std::unique_ptr<Pair> pair;
    // The piece being sent and how far; answer puts the first, already built part here.
    QByteArray pending;
    qsizetype offset = 0;
};

struct WebReporterCallbacks {
    // The URI log callback sees the whole target with its query, while the request callback's url
    // is the path alone; the positional parameters are taken from this copy. A null uri is kept as
    // an empty target.
    static void* onUri(void*, const char* uri, MHD_Connection*) {
        return new RequestState{uri ? uri : ""};
    }

    // Runs once per request however it ended, so every RequestState made by onUri is freed here.
    static void onCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        delete static_cast<RequestState*>(*state);
        *state = nullptr;
    }

    // Without a RequestState the raw url stands in as the target and a local unchecked state as
    // auth.
    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char*, const char*, size_t*, void** state) {
        auto* self = static_cast<WebReporter*>(cls);
        auto* request = static_cast<RequestState*>(*state);
        int noState = kAuthUnchecked;
        return MHD_Result(self->answer(c, url, method, request ? request->target : url,
                                       request ? request->auth : noState));
    }

    // Loops because a piece may be fully sent: each pass fetches the next one. An empty piece
    // means the document is complete, so the page and pair are released at once rather than when
    // the connection is freed.
    static ssize_t read(void* cls, uint64_t, char* buf, size_t max) {
        auto* s = static_cast<WebReporter::Stream*>(cls);
        std::lock_guard lock(s->m);
        while (s->offset >= s->pending.size()) {
            if (!s->page) return MHD_CONTENT_READER_END_OF_STREAM;
            s->pending = s->page->next();
            s->offset = 0;
            if (s->pending.isEmpty()) {
                // Read before finish, which drops the page; a broken JSON document ends the
                // transfer with an error so the client cannot take the cut body for a whole one.
                const bool broken = s->page->broken();
                s->owner->finish(s);
                return broken ? MHD_CONTENT_READER_END_WITH_ERROR
                              : MHD_CONTENT_READER_END_OF_STREAM;
            }
        }
        // At most max bytes per call; the rest stays in pending for the next call.
        const size_t n = std::min(max, size_t(s->pending.size() - s->offset));
        std::memcpy(buf, s->pending.constData() + s->offset, n);
        s->offset += qsizetype(n);
        return ssize_t(n);
    }

    // Forwards to the reporter, which holds the locks the event stream needs.
    static ssize_t readEvents(void* cls, uint64_t, char* buf, size_t max) {
        auto* e = static_cast<WebReporter::EventStream*>(cls);
        return e->owner->readEvents(e, buf, max);
    }

    // Unregistered before it is deleted, under eventsMutex_, so the watcher, which walks events_
    // under the same mutex, never touches a freed stream.
    static void freeEvents(void* cls) {
        auto* e = static_cast<WebReporter::EventStream*>(cls);
        e->owner->forgetEvents(e);
        delete e;
    }

    // Removed from streams_ first, so closeDatabases can no longer reach it; then finish, under
    // the stream's mutex, returns the pair if the page was not complete (for example a client that
    // went away mid-page).
    static void freeStream(void* cls) {
        auto* s = static_cast<WebReporter::Stream*>(cls);
        s->owner->forget(s);
        {
            std::lock_guard lock(s->m);
            s->owner->finish(s);
        }
        delete s;
    }
};

// error is set only for an unknown WebLogin word or an unreadable certificate or key, and the
// settings read are still returned; the certificate and key are read only when both settings are
// given.
WebAccess ReadWebAccess(QString* error) {
    WebAccess a;
    a.bind = ReadSettingText("WebBind", "").trimmed();
    a.passwordHash = ReadSettingText("WebPassword", "");
    // Any other word than the two fails closed: a typing error must not open the pages.
    const QString login = ReadSettingText("WebLogin", "password").trimmed().toLower();
    // Empty or "password" means one shared password; every other word means operators mode. For
    // example " Operators" trims and lowers to "operators" without error, while "pasword" also
    // selects operators mode but sets the error.
    a.operators = login != "password" && !login.isEmpty();
    if (a.operators && login != "operators" && error)
        *error = QString("WebLogin is password or operators, not %1").arg(login);
    // The plain text is replaced in memory and in the settings file by its hash carrying
    // kHashPrefix.
    if (!a.passwordHash.isEmpty() && !a.passwordHash.startsWith(kHashPrefix)) {
        // Typed into the settings file by hand: from now on only its hash is kept.
        a.passwordHash = HashPassword(a.passwordHash);
        WriteSettingText("WebPassword", a.passwordHash);
    }
    const QString cert = ReadSettingText("WebCertificate", "");
    const QString key = ReadSettingText("WebKey", "");
    if (!cert.isEmpty() && !key.isEmpty()) {
        // The certificate and the key are read in turn; a failure on either clears both, so no
        // half pair is kept.
        for (auto [path, target] : {std::pair{cert, &a.certificate}, std::pair{key, &a.key}}) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                if (error) *error = QString("%1: %2").arg(path, f.errorString());
                a.certificate.clear();
                a.key.clear();
                break;
            }
            *target = f.readAll();
        }
    }
    return a;
}

// Reader names default to COM1 to COM8 until setReaderNames replaces them.
WebReporter::WebReporter(Clock clock) : clock_(std::move(clock)) {
    for (int i = 0; i < 8; ++i) names_[i] = QString("COM%1").arg(i + 1);
}

WebReporter::~WebReporter() {
    stop();
}

// A negative fileLimit (unknown) gives kMaxConnections. Otherwise the files still free, less
// kFilesKeptFree, bounded to 1..kMaxConnections: with a limit of 100 and 95 files open the result
// is 1, never zero.
int WebReporter::ConnectionLimit(long fileLimit, int open) {
    // Accepting a connection the process cannot hold a file for would fail over and over and
    // slow every page; under the limit, a surplus waits in the listen queue instead.
    if (fileLimit < 0) return kMaxConnections;
    return int(std::clamp<long>(fileLimit - open - kFilesKeptFree, 1, kMaxConnections));
}

// Stops a running server first, so start also restarts; the databases count as open again and the
// pool is emptied, since folder_ may now name other files.
QString WebReporter::start(int port, const QString& dataFolder, const WebAccess& access) {
    stop();
    if (port < 0 || port > 65535) return errnoText(EINVAL);
    QString error;
    const int fd = listenOn(access.bind, port, error);
    if (fd < 0) return error;
    {
        // Exclusive: no request reads a database while the folder changes.
        std::unique_lock gate(gate_);
        folder_ = dataFolder;
        closed_ = false;
        std::lock_guard lock(poolMutex_);
        idle_.clear();
    }
    // In password mode the guard gets the shared hash; in operators mode it gets none and asks
    // operatorHash for the hash of each name, on its own thread.
    guard_ = std::make_unique<WebLoginGuard>(
        access.operators ? QString() : access.passwordHash, access.operators,
        [this](const QString& name) { return operatorHash(name); });
    // The library reads them as C strings for as long as the server runs.
    certificate_ = access.certificate + '\0';
    key_ = access.key + '\0';
    // https_ decides both the TLS flag and whether the key and certificate options are passed
    // below.
    https_ = access.https();
    // Suspension lets an idle event stream wait without a thread and without polling.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (https_) flags |= MHD_USE_TLS;
    // The library takes over the socket made by listenOn, serving it with a pool of kServerThreads
    // threads; the connection limit follows the process's open-file limit at this moment.
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &WebReporterCallbacks::onRequest, this,
        MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE, unsigned(kServerThreads),
        MHD_OPTION_CONNECTION_LIMIT, unsigned(ConnectionLimit(OpenFileLimit(), OpenFileCount())),
        MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        size_t(32 * 1024), MHD_OPTION_URI_LOG_CALLBACK, &WebReporterCallbacks::onUri, this,
        MHD_OPTION_NOTIFY_COMPLETED, &WebReporterCallbacks::onCompleted, this,
        // Without a certificate the list ends here.
        https_ ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, key_.constData(),
        MHD_OPTION_HTTPS_MEM_CERT, certificate_.constData(), MHD_OPTION_END);
    // The library did not take the socket, so it is closed here, and the guard made above is
    // dropped.
    if (!daemon_) {
        guard_.reset();
        ::close(fd);
        return https_ ? QString("The certificate or key of the web reporter cannot be used")
                      : QString("Cannot listen on port %1").arg(port);
    }
    // Read from the socket, so a request for port 0 reports the port the system chose.
    port_ = boundPort(fd);
    bind_ = access.bind;
    {
        // Opened before the watcher starts, so its first loop sees eventsOpen_ and watchStop_ in
        // their running state.
        std::lock_guard lock(eventsMutex_);
        eventsOpen_ = true;
        watchStop_ = false;
    }
    watcher_ = std::thread([this] { watch(); });
    return {};
}

// Order matters: the watcher is joined, suspended event streams and credential checks are resumed,
// and only then is the library stopped; the watcher's pair and the pool are dropped last, with the
// watcher gone as dropWatcherDatabase needs.
void WebReporter::stop() {
    // Does nothing when not running, which the destructor and start rely on.
    if (!daemon_) return;
    {
        std::lock_guard lock(eventsMutex_);
        eventsOpen_ = false;
        watchStop_ = true;
    }
    eventsWake_.notify_all();
    watcher_.join();
    // The library must not be stopped with a connection suspended.
    endEventStreams();
    guard_->stop();  // resumes the requests whose credentials wait for a check
    MHD_stop_daemon(daemon_);
    guard_.reset();
    daemon_ = nullptr;
    port_ = 0;
    // Exclusive, so no request still holds a pair while the pool is emptied.
    std::unique_lock gate(gate_);
    dropWatcherDatabase();
    std::lock_guard lock(poolMutex_);
    idle_.clear();
}

QString WebReporter::listenAddress() const {
    if (!daemon_) return {};
    return QString("%1://%2:%3/")
        .arg(https_ ? "https" : "http", bind_.isEmpty() ? QString("0.0.0.0") : bind_)
        .arg(port_.load());
}

bool WebReporter::running() const {
    return daemon_ != nullptr;
}

// Guarded because requests and the watcher read the names from server threads.
void WebReporter::setReaderNames(const ReaderNames& names) {
    std::lock_guard lock(namesMutex_);
    names_ = names;
}

ReaderNames WebReporter::readerNames() const {
    std::lock_guard lock(namesMutex_);
    return names_;
}

// The exclusive gate waits for every request reading a database now and keeps new ones out;
// afterwards, every page still streaming is cut and every pair and pool entry closed, so the
// database files are free.
void WebReporter::closeDatabases() {
    {
        std::unique_lock gate(gate_);
        closed_ = true;
        dropWatcherDatabase();
        {
            std::lock_guard streams(streamsMutex_);
            for (Stream* s : streams_) {
                // Taking the stream's mutex waits for a piece being made; abort drops the page's
                // statements before the pair, whose connections they run on, is reset.
                std::lock_guard lock(s->m);
                if (s->page) s->page->abort(kClosed);
                s->pair.reset();
            }
        }
        std::lock_guard lock(poolMutex_);
        idle_.clear();
    }
    // Outside the gate, since it resumes connections; the event streams end once their pending
    // bytes are sent.
    endEventStreams();
}

// Ends the closed state begun by closeDatabases; pairs open again on demand.
void WebReporter::reopenDatabases() {
    {
        std::unique_lock gate(gate_);
        closed_ = false;
    }
    {
        // The files may hold other data now: every stream gets the list afresh.
        std::lock_guard lock(eventsMutex_);
        for (EventStream* e : events_) e->shown = -1;
        // Wakes the watcher now rather than after kEventsPoll, so open On Site pages get the
        // reopened list at once.
        nudged_ = true;
    }
    eventsWake_.notify_all();
}

// With gate_ held alone (or the watcher stopped).
void WebReporter::dropWatcherDatabase() {
    // lastList_ is cleared with the pair, so the next look reads the list again from the new
    // connections.
    std::lock_guard lock(watchMutex_);
    watchPair_.reset();
    lastList_ = {};
}

// Connections are collected under eventsMutex_ and resumed after it is let go, as the watcher
// does.
void WebReporter::endEventStreams() {
    std::vector<MHD_Connection*> resume;
    {
        std::lock_guard lock(eventsMutex_);
        for (EventStream* e : events_) {
            e->ended = true;
            if (wakeUp(e)) resume.push_back(e->connection);
        }
    }
    for (MHD_Connection* c : resume) MHD_resume_connection(c);
}

// True only when the caller must resume the connection itself. A stream still suspending is marked
// ResumeWanted instead, and readEvents resumes it once its suspend call returns; a running stream
// needs nothing.
bool WebReporter::wakeUp(EventStream* e) {
    switch (e->state) {
        case EventStream::State::Suspended:
            e->state = EventStream::State::Running;
            return true;
        case EventStream::State::Suspending:
            e->state = EventStream::State::ResumeWanted;
            return false;
        default:
            return false;
    }
}

// Sends pending bytes first; an ended stream finishes only after they are all sent. With nothing
// to send it suspends the connection and returns 0, and the library asks again once the watcher or
// endEventStreams resumes it.
ssize_t WebReporter::readEvents(EventStream* e, char* buf, size_t max) {
    std::unique_lock lock(eventsMutex_);
    if (e->offset < e->pending.size()) {
        const size_t n = std::min(max, size_t(e->pending.size() - e->offset));
        std::memcpy(buf, e->pending.constData() + e->offset, n);
        e->offset += qsizetype(n);
        if (e->offset == e->pending.size()) {
            e->pending.clear();
            e->offset = 0;
        }
        return ssize_t(n);
    }
    if (e->ended) return MHD_CONTENT_READER_END_OF_STREAM;
    // Nothing to send: the connection waits, suspended, until the watcher has something.
    e->state = EventStream::State::Suspending;
    lock.unlock();
    MHD_suspend_connection(e->connection);
    lock.lock();
    // A wake-up came during the suspend call: the connection is resumed here, since nobody else
    // will.
    const bool again = e->state == EventStream::State::ResumeWanted;
    e->state = again ? EventStream::State::Running : EventStream::State::Suspended;
    lock.unlock();
    if (again) MHD_resume_connection(e->connection);
    return 0;
}

void WebReporter::forgetEvents(EventStream* e) {
    std::lock_guard lock(eventsMutex_);
    events_.erase(e);
}

// Answers the cached list event unless the newest read id has changed; nullopt while the databases
// are closed, within two seconds of a failure, or on a failure now.
std::optional<WebReporter::OnSiteEvent> WebReporter::currentOnSite() {
    std::shared_lock gate(gate_);
    std::lock_guard lock(watchMutex_);
    if (closed_ || std::chrono::steady_clock::now() < watchRetry_) return std::nullopt;
    try {
        if (!watchPair_) watchPair_ = acquire();
        const qint64 newest = NewestReadId(*watchPair_->att);
        // An empty cache covers the first look. For example a cached id 41 with newest read 42
        // reads the list again; a newest read of 41 answers the cached bytes.
        if (lastList_.bytes.isEmpty() || newest != lastList_.id) {
            const OnSiteList list = ReadOnSite(*watchPair_->att, *watchPair_->src, readerNames());
            lastList_.id = list.newestRead;
            // One event of the stream format; its id is what the browser sends back as
            // Last-Event-ID when it opens the stream again.
            lastList_.bytes = "id: " + QByteArray::number(list.newestRead) +
                              "\nevent: onsite\ndata: " + OnSiteJson(list) + "\n\n";
        }
        return lastList_;
    } catch (const std::exception&) {
        // Opening a pair is slow on purpose: a broken database is tried again later, not at
        // every look.
        watchPair_.reset();
        lastList_ = {};
        // Until then every look answers nullopt at once, so streams receive only keep-alive lines.
        watchRetry_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        return std::nullopt;
    }
}

// Holds eventsMutex_ except while it reads the database or resumes connections; ends when stop
// sets watchStop_.
void WebReporter::watch() {
    std::unique_lock lock(eventsMutex_);
    while (!watchStop_) {
        // With no stream open the pair goes back to the pool, and the thread sleeps until a stream
        // opens or stop is asked.
        if (events_.empty()) {
            // Nobody follows the list: its connections go back to the pool.
            lock.unlock();
            {
                std::shared_lock gate(gate_);
                std::lock_guard watch(watchMutex_);
                if (watchPair_) release(std::move(watchPair_), true);
                lastList_ = {};
            }
            lock.lock();
            eventsWake_.wait(lock, [this] { return watchStop_ || !events_.empty(); });
            continue;
        }
        // Wakes after kEventsPoll, or at once when nudged by a new stream or reopenDatabases.
        eventsWake_.wait_for(lock, kEventsPoll, [this] { return watchStop_ || nudged_; });
        if (watchStop_) break;
        nudged_ = false;
        lock.unlock();
        // Read without eventsMutex_, so streams keep sending while the database is read.
        const std::optional<OnSiteEvent> list = currentOnSite();
        lock.lock();
        std::vector<MHD_Connection*> resume;
        const auto now = std::chrono::steady_clock::now();
        for (EventStream* e : events_) {
            if (e->ended) continue;
            // Only streams showing another list get the new event; without a list (closed or
            // failing) a stream gets at most a keep-alive line.
            if (list && e->shown != list->id) {
                e->pending += list->bytes;
                e->shown = list->id;
            } else if (now - e->lastWrite >= kEventsKeepAlive) {
                e->pending += kKeepAliveLine;
            } else {
                continue;
            }
            // A stream whose unsent bytes exceed kEventsBacklog is ended: it still sends what it
            // has and then finishes, and the browser opens it again.
            if (e->pending.size() - e->offset > kEventsBacklog) e->ended = true;
            e->lastWrite = now;
            if (wakeUp(e)) resume.push_back(e->connection);
        }
        lock.unlock();
        for (MHD_Connection* c : resume) MHD_resume_connection(c);
        lock.lock();
    }
}

// Takes the most recently returned idle pair; otherwise opens a new one read-only, both
// connections on the chosen server when a database URL is set, or the two files in folder_.
// Opening failures throw; every caller catches std::exception.
std::unique_ptr<WebReporter::Pair> WebReporter::acquire() {
    {
        std::lock_guard lock(poolMutex_);
        if (!idle_.empty()) {
            auto pair = std::move(idle_.back());
            idle_.pop_back();
            return pair;
        }
    }
    // Never waits for a pair that a slow reader of a long page holds: a busy moment opens
    // another one.
    auto pair = std::make_unique<Pair>();
    if (const QString url = ChosenDatabaseUrl(); !url.isEmpty()) {
        pair->att = OpenServerDatabase(url, OpenMode::ReadOnly);
        pair->src = OpenServerDatabase(url, OpenMode::ReadOnly);
        return pair;
    }
    QDir dir(folder_);
    pair->att = OpenDatabase(dir.filePath(kLogDbFile), kLogDbPassword, OpenMode::ReadOnly);
    pair->src = OpenDatabase(dir.filePath(kSysDbFile), kSysDbPassword, OpenMode::ReadOnly);
    return pair;
}

// A null, failed or surplus pair is dropped, closing its connections; at most kPoolSize pairs wait
// idle.
void WebReporter::release(std::unique_ptr<Pair> pair, bool healthy) {
    std::lock_guard lock(poolMutex_);
    // A pair that failed may sit on a replaced or damaged file: open afresh next time.
    if (pair && healthy && int(idle_.size()) < kPoolSize) idle_.push_back(std::move(pair));
}

// With s->m held: the page's statements go before the connections they run on.
void WebReporter::finish(Stream* s) {
    // Does nothing once the page is gone, so read, freeStream and answer may each call it; the
    // pair counts as healthy only when the page recorded no database error.
    if (!s->page) return;
    const bool healthy = s->page->error().isEmpty();
    s->page.reset();
    release(std::move(s->pair), healthy);
}

void WebReporter::forget(Stream* s) {
    std::lock_guard lock(streamsMutex_);
    streams_.erase(s);
}

long WebReporter::passwordChecks() const {
    return guard_ ? guard_->hashesRun() : 0;
}

// Runs on the login guard's thread. nullopt when the databases are closed, no pair can be opened,
// or no enabled operator of that name has a password; a DbError also returns the pair as
// unhealthy.
std::optional<QString> WebReporter::operatorHash(const QString& name) {
    std::shared_lock gate(gate_);
    if (closed_) return std::nullopt;
    std::unique_ptr<Pair> pair;
    try {
        pair = acquire();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::optional<QString> hash;
    bool healthy = true;
    try {
        auto q = pair->src->prepare(
            "SELECT PASSWORD FROM operators WHERE NAME = ? AND ENABLED = 1 AND PASSWORD IS NOT "
            "NULL");
        q.bindAll(name);
        if (q.next()) hash = q.text("PASSWORD");
    } catch (const DbError&) {
        healthy = false;
    }
    release(std::move(pair), healthy);
    return hash;
}

// -1 means go on with the request; any other value is the library result of an answer already
// queued or of a suspended check. The library calls again after a resume, and auth then holds the
// check's outcome.
int WebReporter::admit(MHD_Connection* c, int& auth) {
    if (auth == kAuthPassed) return -1;
    if (auth == kAuthUnchecked) {
        WebLoginGuard::Ticket ticket;
        const char* header =
            MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
        switch (guard_->check(header, ClientAddress(c), ticket)) {
            case WebLoginGuard::Verdict::Pass:
                auth = kAuthPassed;
                return -1;
            case WebLoginGuard::Verdict::TooMany:
                return queueFixed(c, MHD_HTTP_TOO_MANY_REQUESTS, kTooManyFailures,
                                  MHD_HTTP_HEADER_RETRY_AFTER, "60");
            case WebLoginGuard::Verdict::Check:
                // Suspended before the check is queued, so that its answer always finds the
                // request waiting; the hash runs on the guard's thread, not on this one.
                auth = kAuthChecking;
                MHD_suspend_connection(c);
                // The check's answer is written into the request's state and the connection
                // resumed; the library then calls onRequest again, which reaches the kAuthPassed
                // or kAuthFailed cases here.
                guard_->submit(std::move(ticket), [c, &auth](bool ok) {
                    auth = ok ? kAuthPassed : kAuthFailed;
                    MHD_resume_connection(c);
                });
                return MHD_YES;
            default:
                break;
        }
    }
    if (auth == kAuthChecking) return MHD_YES;  // not resumed yet
    // A failed check, or any other verdict, gets 401 with a Basic challenge so the browser asks
    // for credentials.
    return queueFixed(c, MHD_HTTP_UNAUTHORIZED, kUnauthorized, MHD_HTTP_HEADER_WWW_AUTHENTICATE,
                      "Basic realm=\"Horalog\", charset=\"UTF-8\"");
}

int WebReporter::answer(MHD_Connection* c, const char* url, const char* method,
                        const std::string& target, int& auth) {
    // Only GET and HEAD are served; any other method gets 405 with an Allow header and no body.
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return queueFixed(c, MHD_HTTP_METHOD_NOT_ALLOWED, "", MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    // A declared body over kMaxBody is refused before any is read; a value that is not a number
    // reads as 0 and passes.
    if (const char* length =
            MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        if (QByteArray(length).trimmed().toLongLong() > kMaxBody)
            return queueFixed(c, MHD_HTTP_CONTENT_TOO_LARGE, kTooLarge);
    }
    if (const int refused = admit(c, auth); refused >= 0) return refused;

    // The path comes from url, the positional parameters from the raw target recorded by onUri.
    const PageRequest request = ParsePageRequest(QString::fromUtf8(url), QueryParameters(target));
    PageSources sources;
    sources.readers = readerNames();
    sources.now = clock_();
    sources.title = ReadSettingText("WebTitle", kDefaultTitle);
    switch (request.page) {
        case WebPage::Home:
            return queueFixed(c, MHD_HTTP_FOUND, "", MHD_HTTP_HEADER_LOCATION, "/today");
        case WebPage::NotFound:
            return queueBody(c, MHD_HTTP_NOT_FOUND, NotFoundBody(request, sources.title),
                             request.json ? "application/json" : kHtml);
        case WebPage::OnSite:
            return answerOnSite(c, request.json, sources.title);
        case WebPage::Photo:
            return answerPhoto(c, request.card);
        case WebPage::OnSiteEvents:
            return answerEvents(c, request.shown);
        default:
            break;
    }

    // Registered in streams_ while the gate is still held, so a closeDatabases arriving later
    // finds and cuts the page.
    auto* s = new Stream;
    s->owner = this;
    {
        // Shared: acquiring the pair, building the head and registering the stream happen with no
        // close in between.
        std::shared_lock gate(gate_);
        // Without connections the page ends after its head, as on any database error.
        if (!closed_) {
            try {
                s->pair = acquire();
                sources.att = s->pair->att.get();
                sources.src = s->pair->src.get();
            } catch (const std::exception&) {
                s->pair.reset();
            }
        }
        // The constructor already reads the database (selection and count), so it runs under the
        // gate; a null att or src makes it end after the head.
        s->page = std::make_unique<PageStream>(request, sources);
        // Known before the gate opens, so that closeDatabases ends it too.
        std::lock_guard lock(streamsMutex_);
        streams_.insert(s);
    }

    // Most pages are small: built whole, they go out with their length and free their
    // connections at once. A larger one streams, in chunks.
    const char* type = s->page->json() ? "application/json" : kHtml;
    unsigned status = MHD_HTTP_OK;
    bool done = false;
    QByteArray first;
    {
        std::lock_guard lock(s->m);
        // Builds pieces until kWholePage bytes are reached or the document is complete.
        while (s->page && first.size() < kWholePage) {
            QByteArray piece = s->page->next();
            if (piece.isEmpty()) {
                done = true;
                break;
            }
            first += piece;
        }
        // A complete JSON document cut after its head is answered with 500, never as a whole 200.
        if (s->page) {
            status = unsigned(s->page->status());
            if (done && s->page->broken()) status = MHD_HTTP_INTERNAL_SERVER_ERROR;
        }
        // A complete page frees its pair before the response goes out.
        if (done) finish(s);
    }
    MHD_Response* r = nullptr;
    // A complete page is sent from a copied buffer, with its length known; otherwise the read
    // callback streams the rest in 32 KiB chunks, and freeStream takes over the Stream.
    if (done) {
        forget(s);
        delete s;
        r = MHD_create_response_from_buffer(size_t(first.size()), first.data(),
                                            MHD_RESPMEM_MUST_COPY);
    } else {
        s->pending = std::move(first);
        r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 32 * 1024,
                                              &WebReporterCallbacks::read, s,
                                              &WebReporterCallbacks::freeStream);
    }
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_Result ok = MHD_queue_response(c, status, r);
    MHD_destroy_response(r);
    return ok;
}

}  // namespace horalog

namespace horalog {

// The pair returns to the pool only after a successful read; on a failure it is dropped with the
// exception.
int WebReporter::answerOnSite(MHD_Connection* c, bool json, const QString& title) {
    OnSiteList list;
    QString error;
    {
        std::shared_lock gate(gate_);
        if (closed_) {
            error = kClosed;
        } else {
            std::unique_ptr<Pair> pair;
            try {
                pair = acquire();
                list = ReadOnSite(*pair->att, *pair->src, readerNames());
                release(std::move(pair), true);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
                list = {};
            }
        }
    }
    // JSON gets 500 with {"error":...}; HTML always gets 200, with the error text shown on the
    // page in place of the list.
    if (json) {
        if (error.isEmpty()) return queueBody(c, MHD_HTTP_OK, OnSiteJson(list), "application/json");
        QJsonObject o;
        o["error"] = error;
        return queueBody(c, MHD_HTTP_INTERNAL_SERVER_ERROR,
                         QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json");
    }
    // Only the time and title are given, as the On Site page is built from the list already read.
    PageSources sources;
    sources.now = clock_();
    sources.title = title;
    return queueBody(c, MHD_HTTP_OK, BuildOnSitePage(list, sources, error).toUtf8(), kHtml);
}

// A card of 0 is looked up like any other.
int WebReporter::answerPhoto(MHD_Connection* c, int card) {
    QByteArray photo;
    bool failed = false;
    {
        std::shared_lock gate(gate_);
        if (closed_) {
            failed = true;
        } else {
            std::unique_ptr<Pair> pair;
            try {
                pair = acquire();
                if (auto holder = StaffTable(*pair->src).byCard(card, true)) photo = holder->photo;
                release(std::move(pair), true);
            } catch (const std::exception&) {
                failed = true;
            }
        }
    }
    // A closed database or a failing read gives 503; no holder or an empty photo gives 404.
    if (failed) return queueFixed(c, MHD_HTTP_SERVICE_UNAVAILABLE, "The databases are closed\n");
    if (photo.isEmpty()) return queueFixed(c, MHD_HTTP_NOT_FOUND, "No photo\n");
    // The page keeps the pictures it shows; a changed photo shows within minutes.
    return queueBody(c, MHD_HTTP_OK, photo, "image/jpeg", "private, max-age=300");
}

// The stream is registered with the watcher and its response queued; the watcher fills pending and
// resumes the connection as lists change.
int WebReporter::answerEvents(MHD_Connection* c, qint64 shown) {
    auto* e = new EventStream;
    e->owner = this;
    e->connection = c;
    e->shown = shown;
    // A browser that opens the stream again says which list it has.
    if (const char* last = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Last-Event-ID")) {
        bool ok = false;
        const qint64 id = QByteArray(last).trimmed().toLongLong(&ok);
        // A Last-Event-ID header replaces the shown id of the query; a non-number or negative
        // value makes it -1, so the current list is sent.
        e->shown = ok && id >= 0 ? id : -1;
    }
    // The retry field goes out first, before any list.
    e->pending = kEventsStart;
    e->lastWrite = std::chrono::steady_clock::now();
    MHD_Response* r =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &WebReporterCallbacks::readEvents,
                                          e, &WebReporterCallbacks::freeEvents);
    if (!r) {
        delete e;
        return MHD_NO;
    }
    {
        std::lock_guard lock(eventsMutex_);
        // A stream opened while the server is stopping ends after the retry line.
        e->ended = !eventsOpen_;
        events_.insert(e);
        // The watcher is nudged so the new stream gets its list without waiting for a poll.
        nudged_ = true;
    }
    eventsWake_.notify_all();
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
    MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
    MHD_destroy_response(r);
    return ok;
}

}  // namespace horalog
