// `horalog operators` on a data folder: each verb, the password typed (twice on a terminal),
// the last Administrator kept, bad words; and the audit trail naming the Unix user.

#include "cli/operators_command.h"

#include <gtest/gtest.h>

#include <deque>

#include "cli/commands.h"
#include "people/login.h"
#include "people/operators.h"
#include "storage/store.h"
#include "support/program_run.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Calls RunOperatorsCommand in-process on one data folder, and supplies passwords through a
// PasswordReader lambda that records each prompt and hands out the current case's typing queue. An
// empty queue stands for end of input. The cases run in order and build on one another: gina and
// carl are added, carl becomes Administrator and admin is removed. After that, every change that
// would leave no Administrator is refused with kLastAdministrator. The terminal flag decides
// whether the password is typed twice: g1 twice for gina, c1 once for carl. The listing and carl's
// stored password are checked at the end.
TEST(OperatorsCommand, VerbsPasswordsAndRefusals) {
    TempDataFolder data;
    EnsureDataFolder(data.path());
    {
        Tdsrc store(data.path());
        store.OpenStore();
    }
    std::deque<QString> typed;  // what the operator types at each prompt
    QStringList prompts;
    // Returning nullopt when nothing is queued models input that ends; for bob off a terminal this
    // gives "no password given".
    PasswordReader reader = [&](const QString& prompt) -> std::optional<QString> {
        prompts << prompt;
        if (typed.empty()) return std::nullopt;
        QString t = typed.front();
        typed.pop_front();
        return t;
    };
    struct Case {
        QStringList words;
        QStringList typing;
        bool terminal;
        int status;
        QString out, err;
    };
    const Case cases[] = {
        {{"add", "gina", "--role", "guard", "--full-name", "Gina Gate"},
         {"g1", "g1"},
         true,
         0,
         "Operator gina added as Guard; the first login asks for a new password.\n",
         ""},
        {{"add", "carl", "--role", "Clerk"}, {"c1"}, false, 0, "", ""},
        {{"add", "GINA", "--role", "guard"},
         {},
         true,
         1,
         "",
         "horalog operators: An operator of this name exists already.\n"},
        {{"add", "bob", "--role", "guard"},
         {"one", "two"},
         true,
         1,
         "",
         "horalog operators: Password inconsistant. Please re-enter it.\n"},
        {{"add", "bob", "--role", "guard"},
         {},
         false,
         1,
         "",
         "horalog operators: no password given\n"},
        {{"passwd", "carl"},
         {"c2"},
         false,
         0,
         "Password of carl set; the next login asks for a new one.\n",
         ""},
        {{"set", "carl", "--role", "administrator"}, {}, false, 0, "Operator carl changed.\n", ""},
        {{"disable", "gina"}, {}, false, 0, "Operator gina disabled.\n", ""},
        {{"remove", "admin"}, {}, false, 0, "Operator admin removed.\n", ""},
        {{"set", "carl", "--role", "guard"},
         {},
         false,
         1,
         "",
         QString("horalog operators: ") + kLastAdministrator + "\n"},
        {{"disable", "carl"},
         {},
         false,
         1,
         "",
         QString("horalog operators: ") + kLastAdministrator + "\n"},
        {{"remove", "carl"},
         {},
         false,
         1,
         "",
         QString("horalog operators: ") + kLastAdministrator + "\n"},
        {{"enable", "nobody"}, {}, false, 1, "", "horalog operators: No operator of this name.\n"},
        // Never a password on the command line
        {{"add", "eve", "--role", "guard", "--password", "x"}, {}, false, 2, "", ""},
        {{"add", "eve"}, {}, false, 2, "", "horalog operators: bad word \"add (no --role)\""},
        {{"add", "eve", "--role", "boss"}, {}, false, 2, "", "bad word \"boss\""},
        {{"disable"}, {}, false, 2, "", "bad word \"disable (no name)\""},
        {{"list", "gina"}, {}, false, 2, "", "bad word \"gina\""},
        {{"grant", "gina"}, {}, false, 2, "", "bad word \"grant\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        // Each case replaces the queue. The check after the run fails if a typed answer was never
        // asked for, as with a case that lists two answers when only one prompt came.
        typed.assign(c.typing.begin(), c.typing.end());
        QString out, err;
        QTextStream o(&out), e(&err);
        const int status = RunOperatorsCommand(QStringList{"operators"} + c.words, data.path(), o,
                                               e, reader, c.terminal);
        o.flush();
        e.flush();
        EXPECT_EQ(status, c.status) << err.toStdString();
        // An empty expected output means standard output is not checked; for failures only
        // standard error is checked.
        if (!c.out.isEmpty()) {
            EXPECT_EQ(out, c.out);
        }
        // Containment of an empty string always holds, so cases with no expected error check only
        // the status.
        EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        EXPECT_TRUE(typed.empty()) << "prompts left unread";
    }
    // The first prompt of the whole run comes from adding gina, the first case.
    EXPECT_EQ(prompts.first(), "New password for gina: ");

    QString out, err;
    QTextStream o(&out), e(&err);
    // With no verb the command lists operators, one line each.
    EXPECT_EQ(RunOperatorsCommand({"operators"}, data.path(), o, e, reader, false), 0);
    o.flush();
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // Two lines: admin was removed and bob and eve were refused, which leaves carl and gina.
    ASSERT_EQ(lines.size(), 2);
    // Fixed-width columns padded with spaces; carl still owes a new password because passwd set
    // one.
    EXPECT_TRUE(lines[0].startsWith("carl          Administrator  new password at next login"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("Guard          disabled")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("Gina Gate"));

    Tdsrc store(data.path());
    store.OpenStore();
    // c2 came from passwd off a terminal, typed once with no retype.
    EXPECT_TRUE(PasswordMatches(store.src(), "c2", "carl"));  // stdin: one line, no retype
}

// Runs the binary itself, so the audit entry is written under the user the command reports rather
// than a logged-in operator.
TEST(OperatorsCommand, ChangesByCommandAreAuditedUnderTheUnixUser) {
    PrivateHome home;
    const QString data = home.path() + "/data";
    auto run = [&](const QStringList& args) {
        return RunToEnd(BinaryPath("horalog"), args + QStringList{"--data", data},
                        home.environment());
    };
    ASSERT_EQ(run({"--screenshot", home.path() + "/first.png"}).status, 0);  // makes the folder
    const ProgramRun set = run({"operators", "set", "admin", "--full-name", "Ada Admin"});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    // In a fresh folder admin is the only Administrator, so removing it is refused with status 1.
    const ProgramRun refused = run({"operators", "remove", "admin"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, QString("horalog operators: ") + kLastAdministrator + "\n");

    const QString user = CommandUser();
    ASSERT_TRUE(user.startsWith("unix:"));
    // The operator filter is given in upper case and still finds the lower-case entry, so the
    // match ignores case.
    const ProgramRun audit = run({"audit", "--operator", user.toUpper()});
    EXPECT_EQ(audit.status, 0) << audit.err.toStdString();
    EXPECT_TRUE(audit.out.contains("  " + user +
                                   "  Operator changed  admin  before: "
                                   "Administrator  after: Ada Admin"))
        << audit.out.toStdString();
    // An operator with no entries gets "No record." on standard error.
    EXPECT_EQ(run({"audit", "--operator", "somebody"}).err, "No record.\n");
    const ProgramRun list = run({"operators", "list"});
    // Changing admin's full name leaves its password state as it was.
    EXPECT_TRUE(list.out.startsWith("admin         Administrator  no password yet"))
        << list.out.toStdString();
}

}  // namespace
