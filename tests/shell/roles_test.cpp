// The program's window with every room attached: what each role may use once logged in
// through the login dialog, entry by entry of the menus, the live log's pop-up menu, the
// commands on no menu and the door button, and the tooltip of an entry it may not use.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <map>

#include "people/login.h"
#include "people/operators.h"
#include "shell/menu_table.h"
#include "shell/ui/main_window.h"
#include "shell/ui/program.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "support/modal_script.h"
#include "support/recording_ports.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

constexpr Role G = Role::Guard;
constexpr Role C = Role::Clerk;
constexpr Role A = Role::Administrator;

// The lowest role for each gated command, written out apart from the menu table it checks.
const std::map<QString, Role>& LowestRoles() {
    static const std::map<QString, Role> roles{
        // "&Actions"
        {"actLogout", G},
        {"actHideToSystray", G},
        // "&Database": maintenance for the Administrator; exports, closing for the Clerk
        {"actBackupLog", A},
        {"actBackupSys", A},
        {"actRestoreLog", A},
        {"actRestoreSys", A},
        {"actExportExcel", C},
        {"actExportText", C},
        {"actEraseLog", A},
        {"actEraseStaff", A},
        {"actFormat", A},
        {"actImportLog", A},
        {"actImportStaff", A},
        {"actImportHolders", A},
        {"actClosePeriod", C},
        {"actReopenPeriod", A},
        {"actAuditTrail", A},
        // "&Setup": the Administrator's, but for groups and absence types
        {"actAutoIO", A},
        {"actEmail", A},
        {"actGroups", C},
        {"actReaders", A},
        {"actDoorOpenSetup", A},
        {"actAccessSchedules", A},
        {"actAbsenceTypes", C},
        {"actWebcam", A},
        {"actDatabaseServer", A},
        {"actWebReporter", A},
        {"actWebSettings", A},
        {"actOperators", A},
        {"actOffline", A},
        {"actHideOnStartup", A},
        {"actHideWebcam", A},
        {"actSpeech", A},
        // "Card &Manager"
        {"actCardInfo", C},
        {"actDoorAccess", C},
        {"actAbsences", C},
        {"actPrintCards", C},
        {"actPrintMembers", C},
        // "&Reports": every one the Clerk's, who is in or out also the Guard's
        {"actFilo", C},
        {"act2Session", C},
        {"actFiloOvernight", C},
        {"actTimesheet", C},
        {"actinout", C},
        {"actlogs", C},
        {"actTotalHours", C},
        {"actTotalHoursDetail", C},
        {"actwho", G},
        {"actXlsFilo", C},
        {"actXlsPairs", C},
        {"actXlsTimeLogs", C},
        {"actXlsPayroll", C},
        {"actTimeTable", C},
        {"actXlsLateEarly", C},
        // the live log's pop-up menu
        {"actAddRecord", G},
        {"actEditRecord", C},
        {"actDeleteRecord", C},
        // on no menu
        {"actDoorOpen", G},
        {"actMemberList", C},
        {"actOfflineAccess", A},
        {"actMasterPin", A},
    };
    return roles;
}

class RolesTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = std::make_unique<Program>(messages);
        QSettings(SettingsFilePath(), QSettings::IniFormat).clear();
        EnsureDataFolder(data.path());
        Tdsrc store(data.path());
        store.OpenStore();
        Operators ops(store.src());
        ops.setOwnPassword("admin", "pw-admin");
        for (Role r : {G, C}) {
            const QString name = RoleName(r).toLower();
            ops.add(name, RoleName(r) + " One", r, "given");
            ops.setOwnPassword(name, "pw-" + name);
        }
    }
    void TearDown() override {
        if (program->window()) program->window()->close();
    }
    TTimeRec& start() {
        if (!program->start(data.path()))
            throw std::runtime_error("no start: " + messages.last().toStdString());
        QObject::disconnect(program->window(), &TTimeRec::closed, qApp, nullptr);
        return *program->window();
    }
    // "Login" through the dialog: the name over the one prefilled, then the password.
    void logIn(TTimeRec& w, const QString& name) {
        ModalScript script(
            {{"Password Dialog", [name](QDialog* d) {
                  d->findChild<QLineEdit*>("operatorName")->setText(name);
                  for (QLineEdit* e : d->findChildren<QLineEdit*>())
                      if (e->echoMode() == QLineEdit::Password) e->setText("pw-" + name);
                  d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
              }}});
        w.action(kActLogin)->trigger();
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(script.unexpected.isEmpty());
    }

    TempDataFolder data;
    RecordingMessages messages;
    std::unique_ptr<Program> program;
};

TEST_F(RolesTest, EachRoleMayUseItsEntriesAndIsToldWhoMayUseTheOthers) {
    // Every gated command of the window is in the table above, and nothing else is.
    std::set<QString> gated;
    for (const MenuRow& row : MenuTable())
        if (row.name && GateRole(row.gate)) gated.insert(row.name);
    std::set<QString> listed;
    for (const auto& [name, role] : LowestRoles()) listed.insert(name);
    EXPECT_EQ(gated, listed);

    TTimeRec& w = start();
    const std::optional<Role> states[] = {std::nullopt, G, C, A};
    for (const std::optional<Role> as : states) {
        const QString who = as ? RoleName(*as).toLower() : QString("logged out");
        SCOPED_TRACE(who.toStdString());
        if (as) logIn(w, who == "administrator" ? "admin" : who);
        ASSERT_EQ(w.loginState().role(), as);
        for (const auto& [name, lowest] : LowestRoles()) {
            QAction* a = w.action(name);
            ASSERT_TRUE(a) << name.toStdString();
            // A hidden action reads as disabled: look at it as it would be once shown.
            const bool visible = a->isVisible();
            a->setVisible(true);
            const bool may = as && int(*as) >= int(lowest);
            EXPECT_EQ(a->isEnabled(), may) << name.toStdString();
            if (!may) {
                EXPECT_TRUE(a->toolTip().contains(RoleName(lowest))) << name.toStdString();
            }
            a->setVisible(visible);
        }
        // Never gated, and the login entries
        for (const char* name : {kActSetPassword, kActExit, kActAbout, kActShowMe, "actOnSite"})
            EXPECT_TRUE(w.action(name)->isEnabled()) << name;
        EXPECT_EQ(w.action(kActLogin)->isEnabled(), !as);
        EXPECT_EQ(w.action(kActTrayLogin)->isEnabled(), !as);
        EXPECT_EQ(w.doorOpenButton()->isEnabled(), as.has_value());
        // The pop-up menu shows the same entries, with their tooltips.
        EXPECT_TRUE(w.liveLogMenu()->toolTipsVisible());
        EXPECT_TRUE(w.liveLogMenu()->actions().contains(w.action("actEditRecord")));
        // The live log's double click opens the holder editor: as gated as its menu entry.
        if (as == G) {
            w.liveLogDoubleClicked();
            EXPECT_EQ(messages.texts(), QStringList{"For the roles Clerk and Administrator."});
            messages.clear();
        }
        if (as) w.action(kActLogout)->trigger();
    }
    EXPECT_EQ(messages.texts(), QStringList());
}

// A window left open logs its operator out after the idle minutes of the setting; a key
// pressed meanwhile starts them again.
TEST(IdleLogout, AWindowLeftAloneLogsOut) {
    TempDataFolder data;
    EnsureDataFolder(data.path());
    Tdsrc store(data.path());
    store.OpenStore();
    RecordingMessages messages;
    DateTime now = EncodeDateTime(2026, 3, 2, 8, 0, 0);
    TTimeRec w(store, messages, nullptr, [&] { return now; });
    ASSERT_TRUE(w.start());
    w.loginState().logIn("guard", Role::Guard);
    auto after = [&](int seconds) {
        now = now.addSecs(seconds);
        w.secondTick();
        return w.loginState().loggedIn();
    };
    EXPECT_TRUE(after(3 * 3600));  // the setting is off by default
    WriteSettingInt(kIdleLogoutSetting, 2);
    EXPECT_TRUE(after(-3 * 3600 + 60));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(w.liveLog(), &key);  // 08:01: at work again
    EXPECT_TRUE(after(119));
    EXPECT_FALSE(after(1));  // two minutes after the key
    EXPECT_TRUE(w.action(kActLogin)->isEnabled());
    WriteSettingInt(kIdleLogoutSetting, 0);
    w.close();
}

}  // namespace
