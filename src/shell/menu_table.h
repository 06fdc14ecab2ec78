#pragma once
// Every command of the main window in one table: menu bar order, the live log's pop-up menu,
// the notification icon's menu and the commands on no menu, each with its gate: the lowest
// role that may use it (each role may use what the roles below it may).
// A command shows on its menu only once a handler is attached to it (see TTimeRec).

#include <QString>
#include <optional>
#include <vector>

#include "people/operators.h"

namespace horalog {

enum class Gate {
    Always,         // never disabled
    LoggedOut,      // enabled only while logged out (the login entries)
    Guard,          // any operator logged in
    Clerk,          // a Clerk or an Administrator
    Administrator,  // an Administrator only
};

// Pseudo menu paths of the places that are not in the menu bar.
inline constexpr const char* kLiveLogMenu = "#livelog";
inline constexpr const char* kTrayMenu = "#tray";
inline constexpr const char* kNoMenu = "#none";

struct MenuRow {
    const char* menu;     // "&Reports>Attendance": menu bar entry and sub-menus
    const char* name;     // action name; nullptr for a separator
    const char* caption;  // with "&" before the accelerator
    Gate gate = Gate::Administrator;
    bool checkable = false;
    bool hidden = false;  // never shown in this system; gated all the same
};

const std::vector<MenuRow>& MenuTable();
// The row that defines an action (its first appearance), or nullptr.
const MenuRow* FindCommand(const QString& name);
// Whether the gate lets through an operator of role (none: logged out).
bool EnabledFor(Gate gate, std::optional<Role> role);
// Logged in as an Administrator, or logged out.
bool EnabledWhen(Gate gate, bool loggedIn);
// The lowest role a gate lets through; nothing for Always and LoggedOut.
std::optional<Role> GateRole(Gate gate);
// The tooltip of an entry the gate keeps disabled for role: who may use it.
QString GateTip(Gate gate);

// Names of the commands of the shell itself, always shown.
inline constexpr const char* kActLogin = "actLogin";
inline constexpr const char* kActLogout = "actLogout";
inline constexpr const char* kActSetPassword = "actsetpasswd";
inline constexpr const char* kActHideToSystray = "actHideToSystray";
inline constexpr const char* kActExit = "actExit";
inline constexpr const char* kActAbout = "actAbout";
inline constexpr const char* kActHideOnStartup = "actHideOnStartup";
inline constexpr const char* kActTrayLogin = "actTrayLogin";
inline constexpr const char* kActShowMe = "actShowMe";
// Commands whose check mark the window sets at start.
inline constexpr const char* kActSpeech = "actSpeech";
inline constexpr const char* kActWebReporter = "actWebReporter";
inline constexpr const char* kActWebSettings = "actWebSettings";
inline constexpr const char* kActHideWebcam = "actHideWebcam";
// The command of the "Offline Reader" button.
inline constexpr const char* kActOffline = "actOffline";
// The main window's "DOOR OPEN" button follows this command.
inline constexpr const char* kActDoorOpen = "actDoorOpen";
inline constexpr const char* kActOperators = "actOperators";

}  // namespace horalog
