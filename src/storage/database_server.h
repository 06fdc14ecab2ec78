#pragma once
// The "Database Server" dialog's model: the setting DatabaseUrl (empty: the database files of
// the data folder) and a test of a server address that says plainly what it found.

#include <QString>

namespace horalog {

inline constexpr const char* kEmbeddedDatabaseText =
    "No server: the program uses the database files of its data folder.";
inline constexpr const char* kDatabaseServerNextStart =
    "The program uses this database from its next start.";

// Empty when url may be stored; else why not: a password written into it (it belongs in
// ~/.pgpass or a service file), or a text that is no server address.
QString DatabaseUrlProblem(const QString& url);

struct DatabaseServerTest {
    bool ok = false;
    QString text;  // what was found, or what failed in plain words first
};

// Connects as the program would to write (the primary among several hosts, a standby refused
// by name; nothing is written, no table made) and tells the server's version, the host that
// answered as primary and whether the database already holds this program's tables.
DatabaseServerTest TestDatabaseServer(const QString& url);

// --check-db on a server: a line "URL: ok, N log records" when the database holds this
// program's tables, else what was found or what failed; then a line for each host the url
// names: whether it answers, primary or standby, and a standby's replay lag and whether the
// primary waits for it; a primary that waits for a synchronous standby none of which streams
// holds every commit, said so. False unless the tables are there, every host answers and no
// commit is held.
bool CheckServerDatabase(const QString& url, QString& report);

QString LoadDatabaseUrl();
// Stores a url that DatabaseUrlProblem accepts, trimmed.
void SaveDatabaseUrl(const QString& url);

}  // namespace horalog
