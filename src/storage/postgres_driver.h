#pragma once
// The database server engine (PostgreSQL through libpq) behind Connection and Statement. The
// log and the system tables live in one server database; its schema is the embedded one,
// translated by ServerSql (server_dialect.h).

#include <QString>
#include <memory>

#include "storage/database.h"

namespace horalog {

// Connects to the server at url ("postgresql://user@host:port/db" or a libpq connection
// string; the password from ~/.pgpass or a service file, never from the settings). An
// unreachable server fails within timeoutMs (connect_timeout in the url wins). A link whose
// server stops answering fails within a quarter second (tcp_user_timeout in the url wins).
// Fails with DbError whose text begins with the plain words of ServerProblem when it knows
// them, followed by the server's own text.
// A url may name several hosts ("postgresql://u@h1:p1,h2:p2/db"): a reader takes the one the
// url's target_session_attrs asks for (prefer-standby reads from a standby); a writer always
// looks for the primary among them, and one that lands on a standby is refused with
// "<host> is a standby (read-only)".
// Under a short lock wait (Connection::setLockWait) each answer is waited for a quarter second
// past the lock wait at most: a commit held on the server (a synchronous standby gone) then
// fails as an unreachable server does, its outcome unknown, and the link is given up.
inline constexpr int kServerConnectTimeoutMs = 3000;
std::unique_ptr<Connection> OpenServerDatabase(const QString& url, OpenMode mode,
                                               int timeoutMs = kServerConnectTimeoutMs);

// A connection to the server at url that is not linked yet: ServerLinkLost until RelinkServer
// links it (a start while the server is down). Every statement fails at once meanwhile.
std::unique_ptr<Connection> UnlinkedServerDatabase(const QString& url, OpenMode mode);

// Whether the link of a server connection is gone: every statement then fails at once until
// RelinkServer succeeds. False for an embedded file.
bool ServerLinkLost(const Connection& c);
// Links a server connection again to the same server within timeoutMs, with its session's
// settings; throws DbError when it cannot. Nothing for an embedded file.
void RelinkServer(Connection& c, int timeoutMs);
// The host that answered a server connection, "host:port"; empty for an embedded file or a
// link that is gone.
QString ServerLinkHost(const Connection& c);
// Every answer on a server connection is waited for at most ms from now on (0: as long as it
// takes); past it the link is given up as by DropServerLink. Nothing for an embedded file.
void SetServerAnswerWait(Connection& c, int ms);
// Gives up the link of a server connection: a statement still running is cancelled on the
// server, and every statement fails at once until RelinkServer succeeds.
void DropServerLink(Connection& c);
// The url a server connection was opened with (password included: never shown); empty for
// an embedded file.
QString ServerLinkUrl(const Connection& c);

// Begins a transaction whose statements wait at most lockWaitMs for a lock another writer
// holds, in one round trip; the wait ends with the transaction.
void BeginServerTransaction(Connection& c, int lockWaitMs);

// The channel on which a server database tells of changed holders, groups, time profiles or
// holidays (any station's, any program's).
inline constexpr const char* kHoldersChannel = "horalog_holders";
// Asks the server to tell this connection of word on channel, again after each relink.
void ListenServer(Connection& c, const QString& channel);
// Whether word came on a channel listened to since the last call, or the link was made again
// meanwhile (word may have been missed); never waits. False for an embedded file.
bool ServerNotified(Connection& c);

// What went wrong, in the words a user understands, for the failures users meet when
// connecting: "Database server unreachable", "Authentication failed", "Database does not
// exist". Empty for anything else.
QString ServerProblem(const QString& serverText);

// The url as it may be shown or logged: without a password.
QString UrlWithoutPassword(const QString& url);

// Creates the tables of both sections (log and system) in an empty server database, or
// applies the steps it lacks, in one transaction; two stations starting together do it once.
// Answers the number of steps applied (a new database counts its sections as steps).
int UpgradeServerSchema(Connection& c);

// The schema version of one section in a server database; 0 when it has none.
int ServerSchemaVersion(Connection& c, const QString& file);

}  // namespace horalog
