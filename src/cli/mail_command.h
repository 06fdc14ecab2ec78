#pragma once
// `horalog mail test [ADDRESS]`: one test mail through the stored mail settings.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace horalog {

// words: "mail" first, less --data and --database. Exit status: 0 the server took the mail,
// 1 it did not (the reason on err), 2 a bad command line.
int RunMailCommand(const QStringList& words, const QString& folder, QTextStream& out,
                   QTextStream& err);

}  // namespace horalog
