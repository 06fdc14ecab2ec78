// Operators: the upgrade of the one password, logging in by name with the lockout, the rules
// that keep an Administrator, the Operators window, and operators shared by two stations.

#include "people/operators.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <deque>

#include "people/login.h"
#include "people/ui/operators_window.h"
#include "storage/audit.h"
#include "storage/engines.h"
#include "storage/settings.h"
#include "storage/station_stores.h"
#include "storage/store.h"
#include "support/recording_ports.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// The login dialogs as a script: each askLogin types the next name and password (until one
// is accepted or the script ends: a cancel), each askNewPassword the next new password twice.
struct ScriptedPrompts : PasswordPrompts {
    // Each entry is a name and a typed password; askPassword consumes only the password, askLogin
    // uses both.
    std::deque<std::pair<QString, QString>> logins;
    std::deque<QString> newPasswords;
    QStringList prefilled;  // the name each login dialog came up with
    // Counts every askNewPassword call, including those that find the script empty and return
    // false as a cancel.
    int newPasswordDialogs = 0;

    // Feeds queued passwords to accept until one is taken; an emptied queue ends as a cancel and
    // returns false.
    bool askPassword(const QString&, const std::function<bool(const QString&)>& accept) override {
        while (!logins.empty()) {
            const QString typed = logins.front().second;
            logins.pop_front();
            if (accept(typed)) return true;
        }
        return false;
    }
    // The prefilled name is recorded before any entry is consumed, so a dialog is counted even
    // when the script is already empty.
    bool askLogin(const QString&, const QString& name,
                  const std::function<bool(const QString&, const QString&)>& accept) override {
        prefilled << name;
        while (!logins.empty()) {
            const auto [who, typed] = logins.front();
            logins.pop_front();
            if (accept(who, typed)) return true;
        }
        return false;
    }
    // The same text goes into both fields so the confirmation always matches; the third argument
    // is passed empty.
    bool askNewPassword(const std::function<bool(const QString&, const QString&,
                                                 const std::function<void()>&)>& accept) override {
        ++newPasswordDialogs;
        if (newPasswords.empty()) return false;
        const QString p = newPasswords.front();
        newPasswords.pop_front();
        return accept(p, p, {});
    }
};

class OperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureDataFolder(data.path());
        // The remembered last operator and the audit operator name are process-wide, so both are
        // cleared here to keep one test's login from prefilling or labelling the next; TearDown
        // clears the name again.
        WriteSettingText(kLastOperatorSetting, "");
        AuditLog::setOperatorName(QString());
    }
    void TearDown() override { AuditLog::setOperatorName(QString()); }
    // The system database as a release before operators (and the audit trail) left it, with
    // these rows in its one-password table.
    void makeOnePasswordSystemDb(const QStringList& passwdRows) {
        // Opens the system database file directly and drops the tables and indexes the newer
        // schema adds, so the next open through the store meets the one-password form and has to
        // upgrade it.
        auto c = OpenDatabase(data.file(kSysDbFile), kSysDbPassword, OpenMode::ReadWrite);
        c->execute(
            "DROP TABLE audit; DROP TABLE schema_version; DROP INDEX staffs_doors; "
            "DROP TABLE timeprofile; DROP TABLE holiday; DROP INDEX staffs_profile; "
            "DROP TABLE absencetype; DROP TABLE absence; DROP TABLE periodclose; "
            "DROP TABLE operators; DELETE FROM passwd");
        // Rows go in in list order; the "only the first row counts" case relies on that order.
        for (const QString& row : passwdRows) {
            auto q = c->prepare("INSERT INTO passwd (PASSWORD) VALUES (?)");
            q.bindAll(row);
            q.exec();
        }
    }
    // Replaces any previous store, so each call opens the files anew; loops reset store_ first so
    // the old store is closed before its file is rebuilt.
    Tdsrc& open() {
        store_ = std::make_unique<Tdsrc>(data.path());
        store_->OpenStore();
        return *store_;
    }
    // Flattens each row to operator|action|subject|newText for list comparison, and checks each
    // row's station against this computer's on the way.
    QStringList auditRows(Connection& src) {
        QStringList out;
        AuditLog(src).forEach({}, [&](const AuditRecord& r) {
            out << QString("%1|%2|%3|%4").arg(r.operatorName, r.action, r.subject, r.newText);
            EXPECT_EQ(r.station, AuditLog::station());
            return true;
        });
        return out;
    }

    TempDataFolder data;
    std::unique_ptr<Tdsrc> store_;
    RecordingMessages messages;
    DateTime now = EncodeDateTime(2026, 3, 2, 8, 0, 0);
    // The clock reads the member now on every call, so tests move time just by assigning now.
    Clock clock = [this] { return now; };
};

TEST_F(OperatorsTest, TheOnePasswordBecomesAdminsOnUpgrade) {
    struct Case {
        const char* what;
        QStringList passwdRows;
        QString typed;         // what admin then logs in with
        bool asksForPassword;  // the login dialog comes up
        bool asksForNewOne;    // and a new password is asked once in
    } cases[] = {
        {"registered", {HashPassword("Secret")}, "Secret", true, false},
        {"only the first row counts",
         {HashPassword("One"), HashPassword("Two")},
         "One",
         true,
         false},
        {"the empty password", {""}, "", true, false},
        {"none registered", {}, "", false, true},
    };
    // Each case rebuilds the old database from scratch; store_.reset() closes the previous store
    // before the file is touched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_.reset();
        makeOnePasswordSystemDb(c.passwdRows);
        Tdsrc& store = open();
        const auto admin = Operators(store.src()).find("admin");
        ASSERT_TRUE(admin);
        EXPECT_EQ(admin->role, Role::Administrator);
        // hasPassword follows whether any row existed, so an empty stored text counts as the empty
        // password, not as none.
        EXPECT_EQ(admin->hasPassword, !c.passwdRows.isEmpty());
        EXPECT_FALSE(admin->mustChange);

        ScriptedPrompts prompts;
        // The first try is always wrong, which shows up as kPasswordIncorrect when the dialog
        // opens; with no password registered the dialog never opens and the new-password flow
        // consumes the queued new password instead.
        prompts.logins = {{"admin", "wrong"}, {"admin", c.typed}};
        prompts.newPasswords = {"Chosen"};
        messages.clear();
        LoginState state;
        ASSERT_TRUE(RunLogin(store.src(), messages, prompts, state, clock));
        EXPECT_EQ(state.operatorName(), "admin");
        EXPECT_EQ(state.role(), Role::Administrator);
        // prefilled gains one entry per askLogin call, so its size is the number of login dialogs
        // shown.
        EXPECT_EQ(prompts.prefilled.size(), c.asksForPassword ? 1 : 0);
        EXPECT_EQ(prompts.newPasswordDialogs, c.asksForNewOne ? 1 : 0);
        if (c.asksForPassword) {
            EXPECT_EQ(prompts.prefilled, QStringList{"admin"});  // nobody logged in before
            EXPECT_EQ(messages.texts(), QStringList{kPasswordIncorrect});
        } else {
            EXPECT_EQ(messages.texts(),
                      QStringList({kNoPasswordYet, kPasswordRegistered}));  // as before
            EXPECT_TRUE(PasswordMatches(store.src(), "Chosen"));
        }
    }
}

TEST_F(OperatorsTest, FiveWrongPasswordsLockANameForFiveMinutes) {
    Tdsrc& store = open();
    Operators ops(store.src(), clock);
    ops.add("gate", "Gina Gate", Role::Guard, "first");
    ops.setOwnPassword("gate", "right");
    using R = LoginAttempt::Result;
    struct Step {
        int minutesLater;
        const char* typed;
        R result;
    } steps[] = {
        {0, "a", R::Wrong},        {0, "b", R::Wrong},  {1, "c", R::Wrong},
        {1, "d", R::Wrong},        {1, "e", R::Locked},  // the fifth locks until 08:06:00
        {2, "right", R::Locked},                         // not even the right one gets in
        {6, "right", R::LoggedIn},                       // released after five minutes
        {6, "f", R::Wrong},                              // and counting from zero again
    };
    // now is set before each try. Trace: wrong tries at +0, +0, +1, +1, and the fifth at +1
    // (08:01) locks for five minutes, until 08:06; at +2 even the right password is refused; at +6
    // the lock has run out.
    for (const Step& s : steps) {
        now = EncodeDateTime(2026, 3, 2, 8, s.minutesLater, 0);
        SCOPED_TRACE(QString("%1 at +%2 min").arg(s.typed).arg(s.minutesLater).toStdString());
        const LoginAttempt a = ops.logIn("gate", s.typed);
        EXPECT_EQ(a.result, s.result);
        if (s.result == R::Locked) {
            EXPECT_EQ(a.until, EncodeDateTime(2026, 3, 2, 8, 6, 0));
        }
    }
    // The success at +6 restarts the count, and the one wrong try after it leaves 1; lastLogin is
    // the time of that successful login.
    EXPECT_EQ(ops.find("gate")->failed, 1);
    EXPECT_EQ(ops.find("gate")->lastLogin, EncodeDateTime(2026, 3, 2, 8, 6, 0));
    EXPECT_EQ(LockedText("gate", EncodeDateTime(2026, 3, 2, 8, 6, 0)),
              "Operator gate is locked until 08:06:00 after five wrong passwords.");

    // Every try is in the trail under the name tried, with this station; an unknown name too.
    ops.logIn("nobody", "x");
    const QStringList rows = auditRows(store.src());
    // The last nine rows are the eight tries on gate plus the unknown name; earlier rows from the
    // add and the password set are skipped.
    const QStringList tail = rows.mid(rows.size() - 9);
    EXPECT_EQ(
        tail,
        QStringList(
            {"gate|Login failed|gate|wrong password", "gate|Login failed|gate|wrong password",
             "gate|Login failed|gate|wrong password", "gate|Login failed|gate|wrong password",
             "gate|Login failed|gate|wrong password, locked until "
             "2026-03-02 08:06:00",
             "gate|Login failed|gate|locked until 2026-03-02 08:06:00", "gate|Login|gate|",
             "gate|Login failed|gate|wrong password", "nobody|Login failed|nobody|unknown name"}));

    // The dialog tells until when, and stays up for another try.
    now = EncodeDateTime(2026, 3, 2, 9, 0, 0);
    // Three wrong tries at 09:00 plus the dialog's first wrong one make five, locking until 09:05;
    // the right password that follows is refused as locked, and the script ends, so RunLogin
    // returns false.
    for (int i = 0; i < 3; ++i) ops.logIn("gate", "x");
    ScriptedPrompts prompts;
    prompts.logins = {{"gate", "y"}, {"gate", "right"}};  // the fifth wrong one, then too late
    LoginState state;
    EXPECT_FALSE(RunLogin(store.src(), messages, prompts, state, clock));
    const QString locked = "Operator gate is locked until 09:05:00 after five wrong passwords.";
    // Both dialog attempts report the lock text: the fifth wrong one that locks and the right one
    // that comes too late.
    EXPECT_EQ(messages.texts(), QStringList({locked, locked}));
    EXPECT_FALSE(state.loggedIn());
}

TEST_F(OperatorsTest, ThereIsAlwaysAnEnabledAdministrator) {
    Tdsrc& store = open();
    Operators ops(store.src(), clock);
    ops.setOwnPassword("admin", "a");
    using Change = std::function<void(Operators&)>;
    // Each change would leave no enabled Administrator; the upper-case name in the disable case is
    // still found, since the refusal it gets is the last-administrator one.
    const std::pair<const char*, Change> lastAdminChanges[] = {
        {"remove", [](Operators& o) { o.remove("admin"); }},
        {"disable", [](Operators& o) { o.setEnabled("ADMIN", false); }},
        {"demote", [](Operators& o) { o.setRole("admin", Role::Clerk); }},
    };
    for (const auto& [what, change] : lastAdminChanges) {
        SCOPED_TRACE(what);
        // A missing throw is reported through ADD_FAILURE; a throw must carry the
        // last-administrator message.
        try {
            change(ops);
            ADD_FAILURE() << "not refused";
        } catch (const OperatorRefused& refused) {
            EXPECT_EQ(refused.message, kLastAdministrator);
        }
        // After each refusal the operator is unchanged: still enabled and still an Administrator.
        EXPECT_TRUE(ops.find("admin")->enabled);
        EXPECT_EQ(ops.find("admin")->role, Role::Administrator);
    }
    // A disabled Administrator does not count; a second enabled one does.
    ops.add("boss", "", Role::Administrator, "b");
    ops.setEnabled("boss", false);
    // With boss disabled, demoting admin would leave no enabled Administrator; once boss is
    // enabled the demotion goes through, which makes boss the last one and its removal refused.
    EXPECT_THROW(ops.setRole("admin", Role::Guard), OperatorRefused);
    ops.setEnabled("boss", true);
    ops.setRole("admin", Role::Guard);
    EXPECT_THROW(ops.remove("boss"), OperatorRefused);
    // Refusals of the rules of names
    EXPECT_THROW(ops.add("Boss", "", Role::Guard, "x"), OperatorRefused);  // letter case
    // Names with a space and empty names are refused, and so is removing a name that does not
    // exist.
    EXPECT_THROW(ops.add("two words", "", Role::Guard, "x"), OperatorRefused);
    EXPECT_THROW(ops.add("", "", Role::Guard, "x"), OperatorRefused);
    EXPECT_THROW(ops.remove("ghost"), OperatorRefused);
}

TEST_F(OperatorsTest, AResetPasswordIsReplacedAtTheNextLogin) {
    Tdsrc& store = open();
    Operators ops(store.src(), clock);
    ops.setOwnPassword("admin", "a");
    ops.add("clerk", "Carla", Role::Clerk, "given");
    ScriptedPrompts cancelled;
    cancelled.logins = {{"clerk", "given"}};
    LoginState state;
    // An operator added with a given password must choose a new one first; this script queues no
    // new password, so that dialog cancels and the login fails.
    EXPECT_FALSE(RunLogin(store.src(), messages, cancelled, state, clock));  // no own password
    EXPECT_FALSE(state.loggedIn());
    EXPECT_EQ(cancelled.newPasswordDialogs, 1);

    ScriptedPrompts prompts;
    prompts.logins = {{"clerk", "given"}};
    prompts.newPasswords = {"mine"};
    messages.clear();
    ASSERT_TRUE(RunLogin(store.src(), messages, prompts, state, clock));
    EXPECT_EQ(messages.texts(), QStringList({kChooseNewPassword, kPasswordRegistered}));
    EXPECT_EQ(state.role(), Role::Clerk);
    // A successful login sets the process-wide audit operator name and remembers the name in
    // settings; logOut clears the former but not the latter, which is why the next dialog comes up
    // with her name.
    EXPECT_EQ(AuditLog::operatorName(), "clerk");  // the window's changes are hers now
    EXPECT_FALSE(ops.find("clerk")->mustChange);
    EXPECT_TRUE(PasswordMatches(store.src(), "mine", "clerk"));
    EXPECT_EQ(ReadSettingText(kLastOperatorSetting, ""), "clerk");
    state.logOut();
    EXPECT_EQ(AuditLog::operatorName(), "");

    // The next dialog comes up with her name; a disabled operator gets in no more.
    ops.setEnabled("clerk", false);
    ScriptedPrompts again;
    again.logins = {{"clerk", "mine"}};
    messages.clear();
    // A disabled operator's correct password gets the same message as a wrong one.
    EXPECT_FALSE(RunLogin(store.src(), messages, again, state, clock));
    EXPECT_EQ(again.prefilled, QStringList{"clerk"});
    EXPECT_EQ(messages.texts(), QStringList{kPasswordIncorrect});
}

TEST_F(OperatorsTest, TheWindowKeepsTheLastAdministratorAndAuditsItsChanges) {
    Tdsrc& store = open();
    AuditLog::setOperatorName("admin");  // as the window's login sets it
    ScriptedPrompts prompts;
    TOperatorsWindow w(store.src(), messages, prompts, clock);
    // A fresh store holds only the admin operator.
    ASSERT_EQ(w.grid()->rowCount(), 1);
    w.select("admin");
    // The window reports refusals through messages rather than letting the exception escape.
    for (const char* button : {"Disable", "Remove"}) {
        messages.clear();
        w.button(button)->click();
        EXPECT_EQ(messages.last(), kLastAdministrator) << button;
    }
    EXPECT_FALSE(w.editOperator("Ada Admin", Role::Clerk));
    EXPECT_EQ(messages.last(), kLastAdministrator);
    EXPECT_EQ(w.grid()->item(0, 1)->text(), "Administrator");  // the name unchanged too

    ASSERT_TRUE(w.addOperator("gate", "Gina", Role::Guard, "g1"));
    // A name differing only in letter case counts as taken.
    EXPECT_FALSE(w.addOperator("GATE", "", Role::Guard, "g1"));
    EXPECT_EQ(messages.last(), kOperatorExists);
    ASSERT_EQ(w.grid()->rowCount(), 2);
    EXPECT_EQ(w.current()->name, "gate");
    // Column 3 shows the state: an operator added with a given password must set a new one at the
    // next login.
    EXPECT_EQ(w.grid()->item(1, 3)->text(), "new password at next login");
    ASSERT_TRUE(w.editOperator("Gina Gate", Role::Clerk));
    prompts.newPasswords = {"reset"};
    w.button("Reset Password...")->click();
    w.button("Disable")->click();
    EXPECT_EQ(w.grid()->item(1, 3)->text(), "disabled");
    ASSERT_TRUE(w.button("Enable"));
    // Declining the confirmation cancels the first removal, which writes no audit row; the second
    // removal is accepted.
    messages.answerNext(false);
    EXPECT_FALSE(w.removeOperator());  // asked first
    EXPECT_TRUE(w.removeOperator());
    EXPECT_EQ(w.grid()->rowCount(), 1);

    // The edit writes two rows, one for the role and one for the full name; the refusals against
    // admin and the cancelled removal write none.
    const QStringList rows = auditRows(store.src());
    EXPECT_EQ(
        rows,
        QStringList({"admin|Operator added|gate|Guard, Gina", "admin|Operator changed|gate|Clerk",
                     "admin|Operator changed|gate|Gina Gate",
                     "admin|Operator changed|gate|password reset",
                     "admin|Operator changed|gate|disabled", "admin|Operator removed|gate|"}));
    // "Log out after idle minutes" is this computer's setting.
    w.idleMinutes()->setValue(15);
    EXPECT_EQ(ReadSettingInt(kIdleLogoutSetting, 0), 15);
    // The setting belongs to this computer and outlives the test, so it is put back to 0.
    WriteSettingInt(kIdleLogoutSetting, 0);
}

TEST_F(OperatorsTest, Picture) {
    Tdsrc& store = open();
    Operators ops(store.src(), clock);
    ops.setFullName("admin", "Ada Lindqvist");
    ops.setOwnPassword("admin", "a");
    ops.logIn("admin", "a");
    const struct {
        const char* name;
        const char* full;
        Role role;
        int state;  // 0 active, 1 new password at next login, 2 disabled, 3 locked
    } rows[] = {{"gate1", "Tomas Berg", Role::Guard, 0},
                {"gate2", "Mira Holm", Role::Guard, 3},
                {"payroll", "Jana Kovac", Role::Clerk, 0},
                {"hr", "Paul Weber", Role::Clerk, 1},
                {"night", "Omar Said", Role::Guard, 2}};
    // Builds each state in turn: active operators log in once, the locked one fails
    // kLockoutFailures times, and the must-change one keeps its given password.
    for (const auto& r : rows) {
        ops.add(r.name, r.full, r.role, "first");
        if (r.state != 1) ops.setOwnPassword(r.name, "own");
        if (r.state == 0) ops.logIn(r.name, "own");
        if (r.state == 2) ops.setEnabled(r.name, false);
        for (int i = 0; r.state == 3 && i < kLockoutFailures; ++i) ops.logIn(r.name, "guess");
    }
    ScriptedPrompts prompts;
    TOperatorsWindow w(store.src(), messages, prompts, clock);
    w.select("payroll");
    w.show();
    const QPixmap shot = w.grab();
    EXPECT_GT(shot.width(), 600);
    // The screenshot is written into the docs folder only when that environment variable is 1.
    if (qEnvironmentVariableIntValue("HORALOG_WRITE_DOCS") == 1) {
        EXPECT_TRUE(shot.save(SourcePath("docs/operators.png")));
    }
}

// Two PCs on one server database: an operator added at one logs in at the other, and the
// lockout counts the tries of both.
TEST(OperatorsOnAServer, AddedAtOneStationLogsInAtTheOther) {
    HORALOG_NEW_SERVER_DATABASE(url);
    StationStores stations;
    stations.url = url;
    auto front = stations.open("FRONT");
    auto back = stations.open("BACK");
    // One process plays both PCs: the trail's station is the setting of the moment.
    auto at = [](const char* station) { WriteSettingText("Station", station); };
    at("FRONT");
    Operators(front->src()).add("nina", "Nina Night", Role::Guard, "first");
    Operators(front->src()).setOwnPassword("nina", "night");

    RecordingMessages messages;
    ScriptedPrompts prompts;
    prompts.logins = {{"nina", "day"}, {"nina", "night"}};
    LoginState state;
    at("BACK");
    // The operator added through FRONT's store logs in through BACK's: the first try is wrong, the
    // second right.
    ASSERT_TRUE(RunLogin(back->src(), messages, prompts, state));
    EXPECT_EQ(state.role(), Role::Guard);
    // Cleared so the later tries are not attributed to the operator who just logged in.
    AuditLog::setOperatorName(QString());

    // Three failures at BACK and two at FRONT add up to five, so the lock is shared and even the
    // right password is refused.
    for (int i = 0; i < 3; ++i) Operators(back->src()).logIn("nina", "x");
    at("FRONT");
    for (int i = 0; i < 2; ++i) Operators(front->src()).logIn("nina", "x");
    EXPECT_EQ(Operators(front->src()).logIn("nina", "night").result, LoginAttempt::Result::Locked);

    // The trail of the one database names both stations.
    QStringList stationsSeen;
    // The filter's fourth field selects the rows for nina; only distinct stations are kept.
    AuditLog(front->src()).forEach({{}, {}, {}, "nina"}, [&](const AuditRecord& r) {
        if (!stationsSeen.contains(r.station)) stationsSeen << r.station;
        return true;
    });
    stationsSeen.sort();
    EXPECT_EQ(stationsSeen, QStringList({"BACK", "FRONT"}));
}

}  // namespace
