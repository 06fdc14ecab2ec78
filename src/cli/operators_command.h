#pragma once
// `horalog operators list|add|set|passwd|disable|enable|remove`: the operators without a
// window. A password is read from the terminal without echo (typed twice), or as one line of
// standard input when that is not a terminal; never from the command line.

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

namespace horalog {

// Asks for a password with prompt; nothing when none could be read (end of input).
using PasswordReader = std::function<std::optional<QString>(const QString& prompt)>;

// The terminal without echo when standard input is one, else a line of standard input.
PasswordReader StandardPasswordReader();
// Whether standard input is a terminal (a password is then typed twice).
bool PasswordFromTerminal();

// words: "operators" first, less --data and --database. Exit status: 0 done, 1 a failure of the
// store or a refused change, 2 a bad command line.
int RunOperatorsCommand(const QStringList& words, const QString& folder, QTextStream& out,
                        QTextStream& err, const PasswordReader& readPassword, bool retype);

}  // namespace horalog
