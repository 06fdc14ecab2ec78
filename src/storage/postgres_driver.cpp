// PostgreSQL driver (libpq). Statements are sent with their parameters as text of no declared
// type, so that the server infers each from its place, as loosely as the embedded engine
// takes them; photos go as bytea. Rows come back one at a time (libpq's single-row mode), so
// that a walk over the log never holds the log in memory; when another statement runs on the
// connection meanwhile, the rest of the walk's rows are read ahead and kept. Values are read
// as the types the embedded driver gives: integers as qint64, reals as double, text as
// QString, bytea as QByteArray, booleans as 0 or 1.
#include "storage/postgres_driver.h"

#include <errno.h>
#include <libpq-fe.h>
#include <poll.h>

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <deque>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "storage/decision.h"
#include "storage/schema_upgrade.h"
#include "storage/server_dialect.h"
#include "storage/statement_impl.h"

namespace horalog {

namespace {

// Type numbers of the server's built-in types (pg_type.oid); they never change.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

// A server that has gone away is noticed within this time: unacknowledged data on a TCP link
// older than this fails the link (the url may say otherwise).
constexpr const char* kUserTimeoutMs = "250";
constexpr int kAnswerGraceMs = 250;

// The connect_timeout the url asks for, in ms; 0 when none.
int UrlConnectTimeoutMs(PGconn* conn) {
    int ms = 0;
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (o->val && *o->val && QByteArray(o->keyword) == "connect_timeout")
                ms = QByteArray(o->val).toInt() * 1000;
        PQconninfoFree(options);
    }
    return ms;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The url's own words, as libpq reads them (several hosts, a service, a connection string).
std::vector<std::pair<QByteArray, QByteArray>> UrlWords(const QString& url) {
    std::vector<std::pair<QByteArray, QByteArray>> words;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.toUtf8().constData(), &error);
    if (!options) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QString("out of memory");
        PQfreemem(error);
        throw DbError("This is no server address: " + why);
    }
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val) words.emplace_back(o->keyword, o->val);
    PQconninfoFree(options);
    return words;
}

// The server a link answers on: "host:port" (a socket folder stands for the host).
QString AnsweringHost(PGconn* conn) {
    return QString("%1:%2").arg(QString::fromUtf8(PQhost(conn)), QString::fromUtf8(PQport(conn)));
}

// libpq's words for a host that only takes reads, in ours: "<host> is a standby (read-only)".
QString NamedStandbys(QString text) {
    static const QRegularExpression tcp(
        "connection to server at \"([^\"]*)\"(?: \\([^)]*\\))?, port (\\d+) failed: "
        "(?:session is read-only|server is in hot standby mode)");
    static const QRegularExpression socket(
        "connection to server on socket \"([^\"]*)/\\.s\\.PGSQL\\.(\\d+)\" failed: "
        "(?:session is read-only|server is in hot standby mode)");
    for (const QRegularExpression* r : {&tcp, &socket})
        text.replace(*r, "\\1:\\2 is a standby (read-only)");
    return text;
}

QString Trimmed(const char* text) {
    return QString::fromUtf8(text).trimmed();
}

// Drives a connect (or a reset) that libpq began without blocking, under a deadline of our
// own: libpq's connect_timeout cannot go below 2 s. Answers an empty text when linked, else
// why not.
QString PollLink(PGconn* conn, const QDeadlineTimer& deadline, bool reset) {
    PostgresPollingStatusType status =
        PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED || PQsocket(conn) < 0)
            return Trimmed(PQerrorMessage(conn));
        pollfd p{PQsocket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        int ready = 0;
        do {
            const qint64 left = deadline.remainingTime();
            ready = left > 0 ? ::poll(&p, 1, int(left)) : 0;
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return "timeout expired";
        status = reset ? PQresetPoll(conn) : PQconnectPoll(conn);
    }
    return QString();
}

QString WithWords(const QString& serverText) {
    const QString words = ServerProblem(serverText);
    return words.isEmpty() ? serverText : words + ": " + serverText;
}

// Checks a result; throws DbError with the server's text on failure.
Result Checked(PGresult* r, PGconn* conn) {
    Result result(r, &PQclear);
    if (!r) throw DbError(WithWords(Trimmed(PQerrorMessage(conn))));
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throw DbError(WithWords(Trimmed(PQresultErrorMessage(r))));
    return result;
}

class PgConnection;

// The table an INSERT writes into, lower case; empty for any other statement.
QString InsertTable(const QString& sql);

// What a statement's text becomes on the server, worked out once per connection: the
// translation, the table it inserts into, and the name it is prepared under in the session.
struct ServerText {
    ServerStatementText text;
    QString insertTable;
    QByteArray name;         // empty: never prepared (not a plain query, or the cache is full)
    std::vector<Oid> types;  // the parameter types it was prepared with
    quint64 session = 0;     // the session it was prepared in; 0 not yet
};

class PgStatement : public StatementImpl {
public:
    PgStatement(PgConnection& c, const QString& sql);

    void bind(int index, const QVariant& v) override {
        if (index < 1 || index > text_->text.parameterCount)
            throw DbError(QString("no parameter %1").arg(index));
        Param& p = params_[size_t(index - 1)];
        p = Param{};
        if (!v.isValid() || v.isNull()) return;
        p.null = false;
        switch (v.metaType().id()) {
            case QMetaType::Bool:
                p.bytes = v.toBool() ? "1" : "0";
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                p.bytes = QByteArray::number(v.toDouble(), 'g', 17);
                break;
            case QMetaType::QByteArray:
                p.bytes = v.toByteArray();
                p.type = kBytea;
                p.binary = true;
                break;
            default:
                p.bytes = v.toString().toUtf8();
                break;
        }
    }

    int parameterIndex(const QString& name) const override {
        const int i = text_->text.names.value(name);
        if (i == 0) throw DbError("no parameter " + name);
        return i;
    }

    ~PgStatement() override { stop(); }

    bool next() override;

    void reset() override {
        stop();
        for (Param& p : params_) p = Param{};
    }

    // Another statement is about to run on the connection: the rest of this one's results are
    // read now and kept for the following calls of next().
    void readAhead();
    // The connection closes first.
    void forget() { state_ = State::Idle; }

    int columnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }
    QString columnName(int i) const override {
        return result_ ? QString::fromUtf8(PQfname(result_.get(), i)) : QString();
    }
    bool isNull(int i) const override { return raw(i) == nullptr; }
    qint64 int64(int i) const override {
        const char* v = raw(i);
        if (!v) return 0;
        if (PQftype(result_.get(), i) == kBool) return *v == 't' ? 1 : 0;
        bool ok = false;
        const qint64 n = QByteArray(v).toLongLong(&ok);
        return ok ? n : qint64(QByteArray(v).toDouble());
    }
    double real(int i) const override {
        const char* v = raw(i);
        if (!v) return 0;
        if (PQftype(result_.get(), i) == kBool) return *v == 't' ? 1 : 0;
        return QByteArray(v).toDouble();
    }
    QString text(int i) const override {
        const char* v = raw(i);
        if (!v) return QString();
        if (PQftype(result_.get(), i) == kBytea) return QString::fromUtf8(blob(i));
        return QString::fromUtf8(v, PQgetlength(result_.get(), row_, i));
    }
    QByteArray blob(int i) const override {
        const char* v = raw(i);
        if (!v) return QByteArray();
        if (PQftype(result_.get(), i) != kBytea)
            return QByteArray(v, PQgetlength(result_.get(), row_, i));
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        if (!bytes) throw DbError("cannot read a bytea value");
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return out;
    }
    QVariant value(int i) const override {
        const char* v = raw(i);
        if (!v) return QVariant();
        switch (PQftype(result_.get(), i)) {
            case kBool:
            case kInt2:
            case kInt4:
            case kInt8:
            case kOid:
                return QVariant(int64(i));
            case kFloat4:
            case kFloat8:
                return QVariant(real(i));
            case kNumeric: {
                // sum() of integers is numeric on the server, an integer on the embedded engine
                const QByteArray b(v);
                if (b.contains('.') || b.contains('e') || b.contains('N'))
                    return QVariant(b.toDouble());
                return QVariant(b.toLongLong());
            }
            case kBytea:
                return QVariant(blob(i));
            default:
                return QVariant(text(i));
        }
    }

private:
    struct Param {
        bool null = true;
        QByteArray bytes;
        Oid type = 0;  // 0: the server infers it
        bool binary = false;
    };
    // The value at the current row; NULL when there is no row (as the embedded engine answers).
    const char* raw(int i) const {
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_.get())) return nullptr;
        if (i < 0 || i >= PQnfields(result_.get())) throw DbError(QString("no column %1").arg(i));
        return PQgetisnull(result_.get(), row_, i) ? nullptr : PQgetvalue(result_.get(), row_, i);
    }

    void start();
    void stop();
    // Takes one result of the running statement: true for a row, false at the end.
    bool take(Result r);

    enum class State { Idle, Streaming, ReadAhead };
    PgConnection& c_;
    std::shared_ptr<ServerText> text_;
    std::vector<Param> params_;
    State state_ = State::Idle;
    Result result_{nullptr, &PQclear};  // the current row (a result of one row)
    int row_ = -1;
    std::deque<Result> ahead_;  // read ahead, the end (or an error) last
};

class PgConnection : public Connection {
public:
    // timeoutMs < 0: not linked now (lost() until reconnect links it).
    PgConnection(const QString& url, OpenMode mode, int timeoutMs)
        : url_(url), readOnly_(mode == OpenMode::ReadOnly) {
        // Ours first; the url's own words come after and win.
        std::vector<std::pair<QByteArray, QByteArray>> words = {
            {"tcp_user_timeout", kUserTimeoutMs},
            {"application_name", "horalog"},
            {"client_encoding", "UTF8"}};
        for (auto& w : UrlWords(url)) words.push_back(std::move(w));
        if (!readOnly_) {
            // A writer needs the primary: among several hosts libpq looks for it, whatever a
            // url meant for readers (prefer-standby) says.
            bool several = false;
            for (const auto& [key, value] : words)
                if ((key == "host" || key == "hostaddr") && value.contains(',')) several = true;
            if (several) {
                std::erase_if(words,
                              [](const auto& w) { return w.first == "target_session_attrs"; });
                words.emplace_back("target_session_attrs", "read-write");
            }
        }
        std::vector<const char*> keys, values;
        for (const auto& [key, value] : words) {
            keys.push_back(key.constData());
            values.push_back(value.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn_ = PQconnectStartParams(keys.data(), values.data(), 0);
        if (!conn_) throw DbError("Database server unreachable: out of memory");
        if (timeoutMs < 0) {
            unlinked_ = true;
            return;
        }
        if (const int asked = UrlConnectTimeoutMs(conn_)) timeoutMs = asked;
        if (const QString failed = PollLink(conn_, QDeadlineTimer(timeoutMs), false);
            !failed.isEmpty()) {
            PQfinish(conn_);
            conn_ = nullptr;
            throw DbError(WithWords(NamedStandbys(failed)));
        }
        // Notices (such as "already exists, skipping") are not for the user's terminal.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        try {
            refuseStandby();
            applySession();
        } catch (...) {
            PQfinish(conn_);
            conn_ = nullptr;
            throw;
        }
    }

    bool lost() const { return unlinked_ || broken_ || PQstatus(conn_) != CONNECTION_OK; }

    void reconnect(int timeoutMs) {
        // The prepared statements went with the old session.
        ++session_;
        if (streaming_) streaming_->forget();
        streaming_ = nullptr;
        lastInsertTable_.clear();
        lastInsertId_.reset();
        broken_ = true;
        if (!PQresetStart(conn_)) throw DbError(WithWords(Trimmed(PQerrorMessage(conn_))));
        if (const QString failed = PollLink(conn_, QDeadlineTimer(timeoutMs), true);
            !failed.isEmpty()) {
            // Left half linked: every statement keeps failing at once until the next try.
            throw DbError(WithWords(NamedStandbys(failed)));
        }
        unlinked_ = false;
        // A writer linked to a standby stays broken until the primary answers.
        refuseStandby();
        broken_ = false;
        applySession();
    }

    // The host that answered, "host:port".
    QString host() const { return AnsweringHost(conn_); }

    // Waits at most ms for each answer from now on (0: as long as it takes).
    void setAnswerWait(int ms) { answerMs_ = ms; }

    // Gives up the link at once: a statement still waiting is cancelled on the server (on a
    // thread of its own: a server gone from the network would hold the cancel), and every
    // statement fails at once until the link is made again.
    void abandon() {
        if (broken_) return;
        broken_ = true;
        if (streaming_) streaming_->forget();
        streaming_ = nullptr;
        if (PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_ACTIVE)
            return;
        if (PGcancel* cancel = PQgetCancel(conn_)) {
            std::thread([cancel] {
                char why[256];
                PQcancel(cancel, why, sizeof why);
                PQfreeCancel(cancel);
            }).detach();
        }
    }

    ~PgConnection() override {
        if (streaming_) streaming_->forget();
        if (conn_) PQfinish(conn_);
    }

    Statement prepare(const QString& sql) override {
        return Statement(std::make_unique<PgStatement>(*this, sql));
    }

    void execute(const QString& sql) override {
        settle();
        Result r = run(ServerSql(sql).toUtf8());
        noteCommand(r.get(), QString());
    }

    // The statement's server text, translated once per connection; a plain query is
    // prepared under a name of its own at its first run.
    std::shared_ptr<ServerText> serverText(const QString& sql) {
        if (auto it = texts_.find(sql); it != texts_.end()) return it->second;
        auto t = std::make_shared<ServerText>();
        t->text = ServerStatementSql(sql);
        t->insertTable = InsertTable(sql);
        static const QRegularExpression plain("^\\s*(SELECT|INSERT|UPDATE|DELETE|WITH)\\b",
                                              QRegularExpression::CaseInsensitiveOption);
        // Texts made with values in them would each take a slot: the cache stops growing.
        if (texts_.size() >= kCachedTexts) return t;
        if (plain.match(sql).hasMatch()) t->name = "h" + QByteArray::number(texts_.size() + 1);
        texts_.emplace(sql, t);
        return t;
    }

    // Sends one statement with its parameters (nullptr values are NULL); its results are
    // then read one by one with nextResult.
    void send(PgStatement* s, ServerText& t, const std::vector<const char*>& values,
              const std::vector<int>& lengths, const std::vector<Oid>& types,
              const std::vector<int>& formats) {
        settle();
        usable();
        const int n = int(values.size());
        if (!t.name.isEmpty() && (t.session != session_ || t.types != types)) {
            if (t.session == session_) {
                // Prepared with other types (a bytea where text was): prepared again.
                t.session = 0;
                run("DEALLOCATE " + t.name);
            }
            // Sent and awaited like any statement, so that an answer wait holds here too.
            if (!PQsendPrepare(conn_, t.name.constData(), t.text.sql.toUtf8().constData(), n,
                               types.data()))
                throw DbError(WithWords(Trimmed(PQerrorMessage(conn_))));
            Result prepared(nullptr, &PQclear);
            for (PGresult* r = awaitResult(); r; r = awaitResult()) prepared.reset(r);
            Checked(prepared.release(), conn_);
            t.session = session_;
            t.types = types;
        }
        const int sent =
            t.name.isEmpty()
                ? PQsendQueryParams(conn_, t.text.sql.toUtf8().constData(), n, types.data(),
                                    values.data(), lengths.data(), formats.data(), 0)
                : PQsendQueryPrepared(conn_, t.name.constData(), n, values.data(), lengths.data(),
                                      formats.data(), 0);
        if (!sent) throw DbError(WithWords(Trimmed(PQerrorMessage(conn_))));
        PQsetSingleRowMode(conn_);
        streaming_ = s;
    }
    // The next result of the statement sent; nullptr once all are read (the statement is
    // then no longer the connection's).
    Result nextResult() {
        Result r(awaitResult(), &PQclear);
        if (!r) streaming_ = nullptr;
        return r;
    }
    QString errorText(PGresult* r) const {
        const char* text = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
        return WithWords(Trimmed(text));
    }

    // The embedded engine answers the row id of the last insert. Here: the last value of a
    // sequence in this session, asked only after an insert into a table with an identity.
    qint64 lastInsertId() const override {
        if (lastInsertTable_.isEmpty()) return 0;
        if (lastInsertId_) return *lastInsertId_;
        const_cast<PgConnection*>(this)->settle();
        lastInsertId_ = 0;
        try {
            if (!identity_.contains(lastInsertTable_)) {
                auto q = const_cast<PgConnection*>(this)->prepare(
                    "SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass(?) AND "
                    "attidentity <> '' AND NOT attisdropped");
                q.bind(1, lastInsertTable_);
                identity_.insert(lastInsertTable_, q.next());
            }
            if (identity_.value(lastInsertTable_)) {
                Result r = const_cast<PgConnection*>(this)->run("SELECT lastval()");
                lastInsertId_ = QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
            }
        } catch (const DbError&) {
        }
        return *lastInsertId_;
    }
    int changes() const override { return changes_; }
    void begin() override { execute("BEGIN"); }
    void commit() override {
        settle();
        const DoorTransactionEnds ends{*this};
        Result r = run("COMMIT");
        // A transaction in which a statement failed ends rolled back, without an error.
        if (QByteArray(PQcmdStatus(r.get())) == "ROLLBACK")
            throw DbError("the transaction was rolled back after an earlier error");
    }
    void rollback() override {
        const DoorTransactionEnds ends{*this};
        execute("ROLLBACK");
    }
    bool inTransaction() const override {
        const_cast<PgConnection*>(this)->settle();
        const PGTransactionStatusType s = PQtransactionStatus(conn_);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    QString path() const override { return UrlWithoutPassword(url_); }
    const QString& url() const { return url_; }
    bool hasTable(const QString& name) override {
        auto q = prepare(
            "SELECT 1 FROM pg_class WHERE relname = lower(?) AND relkind IN ('r', 'v', 'p') "
            "AND pg_table_is_visible(oid)");
        q.bind(1, name);
        return q.next();
    }
    // The server writes its own checkpoints.
    void checkpoint() override {}
    // A commit the server answered is on its disk already (synchronous_commit on).
    void flush() override {}
    // A copy of a server database is made on the server (pg_dump), not by this program.
    void backupTo(const QString&) override {
        throw DbError("a server database is backed up on the server (pg_dump), not here");
    }
    // Off: the server answers a commit before its log reaches the disk, as the embedded
    // engine does between flushes.
    void setDurable(bool on) override {
        durable_ = on;
        // Applied when linked.
        if (lost()) return;
        execute(on ? "SET synchronous_commit TO on" : "SET synchronous_commit TO off");
    }
    // A door's statement: past its lock wait a quarter second more for the answer, as for a
    // server gone from the network. A commit the server holds for a synchronous standby that
    // is gone would otherwise hold the door for as long as the standby is away.
    void setLockWait(int ms) override {
        if (ms <= 0) answerMs_ = 0;
        // Each change is a round trip: none when the wait is already so.
        if (ms != lockWait_) {
            execute(ms > 0 ? QString("SET lock_timeout = %1").arg(ms)
                           : QString("RESET lock_timeout"));
            lockWait_ = ms;
        }
        if (ms > 0) answerMs_ = ms + kAnswerGraceMs;
    }
    // A door's transaction: its statements and its commit are waited for as a door's
    // statement is (setLockWait); the wait ends with the transaction.
    void beginDoorTransaction(int lockWaitMs) {
        // The BEGIN too: a server gone from the network must not hold the door at its start.
        const int before = answerMs_;
        answerMs_ = lockWaitMs + kAnswerGraceMs;
        try {
            execute(QString("BEGIN; SET LOCAL lock_timeout = %1").arg(lockWaitMs));
        } catch (...) {
            answerMs_ = before;
            throw;
        }
        doorTransaction_ = true;
    }

    void listen(const QString& channel) {
        if (channels_.contains(channel)) return;
        execute("LISTEN " + channel);
        channels_ << channel;
    }
    bool notified() {
        if (!streaming_ && conn_) PQconsumeInput(conn_);
        while (PGnotify* n = PQnotifies(conn_)) {
            notified_ = true;
            PQfreemem(n);
        }
        const bool was = notified_;
        notified_ = false;
        return was;
    }
    // The server checks its own pages (checksums, amcheck by its administrator); here only
    // that it answers.
    std::optional<QStringList> quickCheck(int, const std::function<bool()>&) override {
        execute("SELECT 1");
        return QStringList();
    }

    void noteCommand(PGresult* r, const QString& insertTable) {
        const QByteArray status(PQcmdStatus(r));
        if (status.startsWith("INSERT") || status.startsWith("UPDATE") ||
            status.startsWith("DELETE") || status.startsWith("MERGE"))
            changes_ = QByteArray(PQcmdTuples(r)).toInt();
        if (status.startsWith("INSERT") && !insertTable.isEmpty()) {
            lastInsertTable_ = insertTable;
            lastInsertId_.reset();
        }
    }

private:
    // Whatever the end of a door's transaction, later statements are not held to its wait.
    struct DoorTransactionEnds {
        PgConnection& c;
        ~DoorTransactionEnds() {
            if (!c.doorTransaction_) return;
            c.doorTransaction_ = false;
            c.answerMs_ = 0;
        }
    };

    void usable() const {
        if (broken_)
            throw DbError(
                "Database server unreachable: the link was given up after an answer "
                "came too late");
    }

    // The next result of what was sent, within the answer wait when one is set: past it the
    // link is given up (whether the server did what was asked is then unknown).
    PGresult* awaitResult() {
        if (answerMs_ > 0) {
            const QDeadlineTimer deadline(answerMs_);
            while (PQconsumeInput(conn_) && PQisBusy(conn_)) {
                pollfd p{PQsocket(conn_), POLLIN, 0};
                const qint64 left = deadline.remainingTime();
                const int ready = left > 0 ? ::poll(&p, 1, int(left)) : 0;
                if (ready == 0) {
                    abandon();
                    throw DbError(QString("Database server unreachable: no answer within %1 ms")
                                      .arg(answerMs_));
                }
                if (ready < 0 && errno != EINTR) break;
            }
        }
        return PQgetResult(conn_);
    }

    // One text of statements, as PQexec runs it: the first failure, else the last result.
    Result run(const QByteArray& sql) {
        usable();
        if (answerMs_ <= 0) return Checked(PQexec(conn_, sql.constData()), conn_);
        if (!PQsendQuery(conn_, sql.constData()))
            throw DbError(WithWords(Trimmed(PQerrorMessage(conn_))));
        Result last(nullptr, &PQclear), failed(nullptr, &PQclear);
        for (PGresult* r = awaitResult(); r; r = awaitResult()) {
            const ExecStatusType status = PQresultStatus(r);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failed)
                failed.reset(r);
            else
                last.reset(r);
        }
        return Checked(failed ? failed.release() : last.release(), conn_);
    }

    // A writer must not land on a standby: it is refused by name.
    void refuseStandby() {
        if (readOnly_) return;
        const char* standby = PQparameterStatus(conn_, "in_hot_standby");
        if (standby && QByteArray(standby) == "on")
            throw DbError(host() + " is a standby (read-only)");
    }

    // The session's settings, again after a reconnect.
    void applySession() {
        // Prepared statements save the parsing; each run is still planned for its values, as
        // before (a report's range must not get a plan made for another one).
        execute("SET plan_cache_mode = force_custom_plan");
        // A reader's transaction sees one snapshot throughout, as on the embedded engine
        // (a page's count and its rows agree).
        if (readOnly_)
            execute(
                "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, "
                "READ ONLY");
        if (durable_) setDurable(*durable_);
        lockWait_ = 0;
        for (const QString& channel : channels_) execute("LISTEN " + channel);
        // Word sent while the link was gone is lost: whoever listens looks again.
        if (!channels_.isEmpty()) notified_ = true;
    }

    // Before anything else runs on the connection, a statement still being read reads ahead.
    void settle() {
        if (PgStatement* s = streaming_) s->readAhead();
    }

    PGconn* conn_ = nullptr;
    bool unlinked_ = false;
    bool broken_ = false;  // given up (abandon) or linked to a standby: nothing runs
    int answerMs_ = 0;
    bool doorTransaction_ = false;  // answerMs_ ends with the transaction
    PgStatement* streaming_ = nullptr;
    QString url_;
    bool readOnly_ = false;
    std::optional<bool> durable_;
    int lockWait_ = 0;
    QStringList channels_;
    bool notified_ = false;
    int changes_ = 0;
    QString lastInsertTable_;
    mutable std::optional<qint64> lastInsertId_;
    mutable QHash<QString, bool> identity_;
    static constexpr size_t kCachedTexts = 400;
    std::unordered_map<QString, std::shared_ptr<ServerText>> texts_;
    quint64 session_ = 1;
};

QString InsertTable(const QString& sql) {
    static const QRegularExpression insert(
        "^\\s*INSERT\\s+(?:OR\\s+\\w+\\s+)?INTO\\s+(\"?[\\w.]+\"?)",
        QRegularExpression::CaseInsensitiveOption);
    auto m = insert.match(sql);
    if (!m.hasMatch()) return QString();
    QString t = m.captured(1).toLower();
    t.remove('"');
    if (t.startsWith("main.")) t = t.mid(5);
    return t;
}

PgStatement::PgStatement(PgConnection& c, const QString& sql)
    : c_(c), text_(c.serverText(sql)), params_(size_t(text_->text.parameterCount)) {}

void PgStatement::start() {
    const size_t n = params_.size();
    std::vector<const char*> values(n);
    std::vector<int> lengths(n), formats(n);
    std::vector<Oid> types(n);
    for (size_t i = 0; i < n; ++i) {
        const Param& p = params_[i];
        values[i] = p.null ? nullptr : p.bytes.constData();
        lengths[i] = int(p.bytes.size());
        formats[i] = p.binary ? 1 : 0;
        types[i] = p.type;
    }
    c_.send(this, *text_, values, lengths, types, formats);
    state_ = State::Streaming;
}

bool PgStatement::take(Result r) {
    result_.reset();
    row_ = -1;
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_TUPLES_OK;
    if (status == PGRES_SINGLE_TUPLE) {
        result_ = std::move(r);
        row_ = 0;
        return true;
    }
    if (r && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const QString error = c_.errorText(r.get());
        stop();
        throw DbError(error);
    }
    if (r) c_.noteCommand(r.get(), text_->insertTable);
    // Done: the next call runs the statement again, as the embedded engine does.
    stop();
    return false;
}

bool PgStatement::next() {
    if (state_ == State::Idle) start();
    if (state_ == State::ReadAhead) {
        Result r{nullptr, &PQclear};
        if (!ahead_.empty()) {
            r = std::move(ahead_.front());
            ahead_.pop_front();
        }
        return take(std::move(r));
    }
    return take(c_.nextResult());
}

void PgStatement::readAhead() {
    if (state_ != State::Streaming) return;
    for (Result r = c_.nextResult(); r; r = c_.nextResult()) ahead_.push_back(std::move(r));
    state_ = State::ReadAhead;
}

void PgStatement::stop() {
    if (state_ == State::Streaming) {
        // The rest of a walk left early is read and dropped: the connection must be free.
        // nextResult frees the connection at the end.
        while (c_.nextResult()) {
        }
    }
    ahead_.clear();
    state_ = State::Idle;
    result_.reset();
    row_ = -1;
}

}  // namespace

QString ServerProblem(const QString& text) {
    static const QRegularExpression missing("database \"[^\"]*\" does not exist");
    if (missing.match(text).hasMatch()) return "Database does not exist";
    static const QRegularExpression auth(
        "authentication failed|role \"[^\"]*\" does not exist|no password supplied|"
        "pg_hba\\.conf|password is required|permission denied for database");
    if (auth.match(text).hasMatch()) return "Authentication failed";
    static const QRegularExpression unreachable(
        "could not connect|Connection refused|No such file or directory|timeout expired|"
        "could not translate host name|No route to host|Network is unreachable|"
        "Is the server running|server closed the connection|Connection timed out|"
        "no connection to the server|no answer within",
        QRegularExpression::CaseInsensitiveOption);
    if (unreachable.match(text).hasMatch()) return "Database server unreachable";
    return QString();
}

QString UrlWithoutPassword(const QString& url) {
    // Read as text, not as a web address: "host1:port1,host2:port2" is no single authority.
    static const QRegularExpression uri(
        "^(postgres(?:ql)?://)([^/?#]*)([^?#]*)(?:\\?([^#]*))?(.*)$",
        QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = uri.match(url.trimmed()); m.hasMatch()) {
        QString authority = m.captured(2);
        if (const int at = authority.lastIndexOf('@'); at >= 0) {
            const QString user = authority.left(at).section(':', 0, 0);
            authority = (user.isEmpty() ? QString() : user + "@") + authority.mid(at + 1);
        }
        QStringList kept;
        for (const QString& item : m.captured(4).split('&', Qt::SkipEmptyParts))
            if (item.section('=', 0, 0).compare("password", Qt::CaseInsensitive) != 0) kept << item;
        return m.captured(1) + authority + m.captured(3) +
               (kept.isEmpty() ? QString() : "?" + kept.join('&')) + m.captured(5);
    }
    QString out = url;
    static const QRegularExpression password(
        "\\bpassword\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'|\\S+)\\s*");
    out.remove(password);
    return out.trimmed();
}

bool ServerLinkLost(const Connection& c) {
    const auto* pg = dynamic_cast<const PgConnection*>(&c);
    return pg && pg->lost();
}

void RelinkServer(Connection& c, int timeoutMs) {
    if (auto* pg = dynamic_cast<PgConnection*>(&c)) pg->reconnect(timeoutMs);
}

QString ServerLinkHost(const Connection& c) {
    const auto* pg = dynamic_cast<const PgConnection*>(&c);
    return pg && !pg->lost() ? pg->host() : QString();
}

void SetServerAnswerWait(Connection& c, int ms) {
    if (auto* pg = dynamic_cast<PgConnection*>(&c)) pg->setAnswerWait(ms);
}

void DropServerLink(Connection& c) {
    if (auto* pg = dynamic_cast<PgConnection*>(&c)) pg->abandon();
}

void BeginServerTransaction(Connection& c, int lockWaitMs) {
    if (auto* pg = dynamic_cast<PgConnection*>(&c))
        pg->beginDoorTransaction(lockWaitMs);
    else
        c.begin();
}

void ListenServer(Connection& c, const QString& channel) {
    if (auto* pg = dynamic_cast<PgConnection*>(&c)) pg->listen(channel);
}

bool ServerNotified(Connection& c) {
    auto* pg = dynamic_cast<PgConnection*>(&c);
    return pg && pg->notified();
}

QString ServerLinkUrl(const Connection& c) {
    const auto* pg = dynamic_cast<const PgConnection*>(&c);
    return pg ? pg->url() : QString();
}

std::unique_ptr<Connection> OpenServerDatabase(const QString& url, OpenMode mode, int timeoutMs) {
    return std::make_unique<PgConnection>(url, mode, std::max(0, timeoutMs));
}

std::unique_ptr<Connection> UnlinkedServerDatabase(const QString& url, OpenMode mode) {
    return std::make_unique<PgConnection>(url, mode, -1);
}

int ServerSchemaVersion(Connection& c, const QString& file) {
    if (!c.hasTable("schema_version")) return 0;
    auto q = c.prepare("SELECT VERSION FROM schema_version WHERE FILE = ?");
    q.bind(1, file);
    return q.next() ? q.integer("VERSION") : 0;
}

namespace {

// The decision column as words in the view: the log's own texts, without the lock (a column of
// its own there).
QString DecisionWords() {
    QString cases;
    for (int d = 1; d <= int(Decision::Failed); ++d) {
        const QString words =
            Decision(d) == Decision::Admitted ? QString("admitted") : DecisionText(d, 0);
        cases += QString(" WHEN %1 THEN '%2'").arg(d).arg(QString(words).replace('\'', "''"));
    }
    return "CASE r.DECISION & 255" + cases + " END";
}

// A reader's name at a station as the program shows it: its description, else "COM" and port.
QString ReaderNameSql(const QString& alias, const QString& port) {
    return QString(
               "CASE WHEN %2 BETWEEN 1 AND 8 THEN coalesce(nullif(%1.\"DESC\", ''), 'COM' || "
               "%2) END")
        .arg(alias, port);
}

// What a server database has beyond the embedded tables, made once both sections exist: views
// for those who query the server directly (payroll, BI tools), and word to every station when
// holders, groups or schedules change, so that doors decide from memory and still see the
// change at once. Statements in the server's own dialect.
QString ServerExtras() {
    const QString time =
        "(TIMESTAMP '1899-12-30' + round(r.SYSTIME * 86400000)::bigint * INTERVAL '1 "
        "millisecond') AT TIME ZONE coalesce(z.ZONE, 'UTC')";
    QString sql = QString(
                      "CREATE OR REPLACE VIEW attendance_log AS SELECT r.ID AS id, r.STATION AS "
                      "station, %1 AS reader, r.CARDNO AS card_number, s.NAME::text AS "
                      "holder_name, g.DESCX::text AS group_name, %2 AS time, coalesce(z.ZONE, "
                      "'UTC') AS time_zone, CASE r.MODE WHEN 1 THEN 'IN' WHEN 2 THEN 'OUT' ELSE "
                      "'CLOCK' END AS mode, %3 AS lock_released_at, %4 AS decision, "
                      "(r.DECISION & 256) <> 0 AS decided_from_local_copy FROM recorder r "
                      "LEFT JOIN reader rd ON rd.STATION = r.STATION AND rd.PORTNO = r.READER "
                      "LEFT JOIN reader lk ON lk.STATION = r.STATION AND lk.PORTNO = r.LOCK "
                      "LEFT JOIN staffs s ON s.CARDNO = r.CARDNO "
                      "LEFT JOIN gid g ON g.ID = s.WORKGRP "
                      "LEFT JOIN station_zone z ON z.STATION = r.STATION;")
                      .arg(ReaderNameSql("rd", "r.READER"), time, ReaderNameSql("lk", "r.LOCK"),
                           DecisionWords());
    QString doors;
    for (int port = 1; port <= 8; ++port) doors += QString(", s.COM%1 <> 0 AS com%1").arg(port);
    sql +=
        "CREATE OR REPLACE VIEW holders AS SELECT s.CARDNO AS card_number, s.NAME::text AS "
        "name, g.DESCX::text AS group_name, p.NAME::text AS time_profile, s.OFFLINE <> 0 AS "
        "offline" +
        doors +
        ", s.MEMO AS memo FROM staffs s LEFT JOIN gid g ON g.ID = s.WORKGRP "
        "LEFT JOIN timeprofile p ON p.ID = s.ACCESSGRP;";
    sql += QString(
               "CREATE OR REPLACE FUNCTION holders_changed_fn() RETURNS trigger LANGUAGE plpgsql "
               "AS $$BEGIN PERFORM pg_notify('%1', ''); RETURN NULL; END$$;")
               .arg(kHoldersChannel);
    for (const char* table : {"staffs", "gid", "timeprofile", "holiday"})
        sql += QString(
                   "DROP TRIGGER IF EXISTS %1_changed ON %1; CREATE TRIGGER %1_changed AFTER "
                   "INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE "
                   "FUNCTION holders_changed_fn();")
                   .arg(table);
    return sql;
}

// Raised when ServerExtras changes.
constexpr int kServerExtrasVersion = 1;

}  // namespace

int UpgradeServerSchema(Connection& c) {
    Transaction t(c);
    // Two stations that start together on an empty database: the second waits here and then
    // finds the schema made.
    c.execute("SELECT pg_advisory_xact_lock(4711801)");
    int applied = 0;
    if (!c.hasTable("schema_version")) {
        c.execute("CREATE TABLE schema_version (FILE TEXT PRIMARY KEY, VERSION INTEGER NOT NULL)");
    }
    for (const QString file : {"attend", "sysdat"}) {
        int have = 0;
        bool known = false;
        {
            auto q = c.prepare("SELECT VERSION FROM schema_version WHERE FILE = ?");
            q.bind(1, file);
            if (q.next()) {
                have = q.integer("VERSION");
                known = true;
            }
        }
        if (!known) {
            c.execute(SchemaSection(file));
            auto i = c.prepare("INSERT INTO schema_version (FILE, VERSION) VALUES (?, 0)");
            i.bind(1, file);
            i.exec();
            ++applied;
        }
        const int version = ApplySchemaSteps(c, file, have);
        if (version == have && known) continue;
        applied += version - have;
        auto u = c.prepare("UPDATE schema_version SET VERSION = ? WHERE FILE = ?");
        u.bindAll(version, file);
        u.exec();
    }
    {
        auto q = c.prepare("SELECT VERSION FROM schema_version WHERE FILE = 'server'");
        const int have = q.next() ? q.integer("VERSION") : -1;
        q.reset();
        if (have < kServerExtrasVersion) {
            c.execute(ServerExtras());
            c.execute(have < 0 ? QString("INSERT INTO schema_version (FILE, VERSION) VALUES "
                                         "('server', %1)")
                                     .arg(kServerExtrasVersion)
                               : QString("UPDATE schema_version SET VERSION = %1 WHERE FILE = "
                                         "'server'")
                                     .arg(kServerExtrasVersion));
        }
    }
    if (applied > 0) {
        // Rows written with their ids (the templates' first group) leave the identity's
        // sequence behind: the next new row takes the number after the highest.
        c.execute(
            "DO $$DECLARE r record; BEGIN "
            "FOR r IN SELECT c.relname AS t, a.attname AS col FROM pg_attribute a "
            "JOIN pg_class c ON c.oid = a.attrelid WHERE a.attidentity <> '' "
            "AND NOT a.attisdropped AND pg_table_is_visible(c.oid) LOOP "
            "EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), "
            "greatest(m, 1), m >= 1) FROM (SELECT coalesce(max(%I), 0) AS m FROM %I) s', "
            "r.t, r.col, r.col, r.t); "
            "END LOOP; END$$");
    }
    t.commit();
    return applied;
}

}  // namespace horalog
