/*
 * Holds one static table of every command row, in menu order, and the queries the window runs over
 * it. MenuTable builds the table on its first call and returns it by reference, so row pointers
 * from FindCommand stay valid for the whole run. Rows with a null name are separators. A name may
 * appear on several menus (kActAbout and kActExit are on both the Actions and the tray menu), and
 * FindCommand returns the first such row, whose gate callers treat as the one that counts.
 * EnabledFor decides from a gate and the logged-in role whether a command is enabled, and GateTip
 * gives the tooltip for a disabled one.
 */
#include "shell/menu_table.h"

namespace horalog {

namespace {

// Short aliases keep each table row on one line; Out and Any are the two gates that no role stands
// for.
constexpr Gate Out = Gate::LoggedOut;
constexpr Gate Any = Gate::Always;
constexpr Gate G = Gate::Guard;
constexpr Gate C = Gate::Clerk;
constexpr Gate A = Gate::Administrator;

// A separator for the given menu path, with no name or caption; FindCommand skips it because its
// name is null, so its gate Always is never looked up.
MenuRow sep(const char* menu) {
    return {menu, nullptr, nullptr, Any};
}

}  // namespace

// The static local is built once on the first call and lives until the program ends. Row order is
// the order in which menus and entries are created. Rows that omit the trailing fields get
// checkable and hidden false; the Webcam row sets only hidden, and Hide Webcam sets both.
const std::vector<MenuRow>& MenuTable() {
    static const std::vector<MenuRow> rows = {
        {"&Actions", kActLogin, "&Login", Out},
        {"&Actions", kActLogout, "L&ogout", G},
        {"&Actions", kActSetPassword, "&Set Password", Any},
        sep("&Actions"),
        {"&Actions", kActHideToSystray, "Hide to Systray", G},
        {"&Actions", kActExit, "Exit", Any},
        sep("&Actions"),
        {"&Actions", kActAbout, "About Horalog", Any},

        // Maintenance is the Administrator's; exports and closing a period the Clerk's.
        {"&Database", "actBackupLog", "Backup Log Database", A},
        {"&Database", "actBackupSys", "Backup System Database", A},
        sep("&Database"),
        {"&Database", "actRestoreLog", "Restore Log Database", A},
        {"&Database", "actRestoreSys", "Restore System Database", A},
        sep("&Database"),
        {"&Database", "actExportExcel", "Export to Excel File", C},
        {"&Database", "actExportText", "Export to Text File", C},
        sep("&Database"),
        {"&Database", "actEraseLog", "Erase Log Database", A},
        {"&Database", "actEraseStaff", "Erase Staff Records", A},
        sep("&Database"),
        {"&Database", "actFormat", "Format Database", A},
        sep("&Database"),
        {"&Database", "actImportLog", "Import Log Records", A},
        {"&Database", "actImportStaff", "Import Staff Records", A},
        {"&Database", "actImportHolders", "Import Holders from CSV/Excel", A},
        sep("&Database"),
        {"&Database", "actClosePeriod", "Close Period...", C},
        {"&Database", "actReopenPeriod", "Reopen Period...", A},
        sep("&Database"),
        {"&Database", "actAuditTrail", "Audit Trail", A},

        // Set-up is the Administrator's, but for the Clerk's groups and absence types.
        {"&Setup", "actAutoIO", "Auto IN/OUT Time", A},
        {"&Setup", "actEmail", "&Email", A},
        {"&Setup", "actGroups", "Group Definition", C},
        {"&Setup", "actReaders", "Readers", A},
        {"&Setup", "actDoorOpenSetup", "Door Open Button", A},
        {"&Setup", "actAccessSchedules", "Access Schedules", A},
        {"&Setup", "actAbsenceTypes", "Absence Types", C},
        {"&Setup", "actWebcam", "Webcam", A, false, true},
        {"&Setup", "actDatabaseServer", "Database Server", A},
        {"&Setup", kActWebReporter, "We&b Reporter", A, true},
        {"&Setup", kActWebSettings, "Web Reporter Settings", A},
        {"&Setup", kActOperators, "Operators", A},
        sep("&Setup"),
        {"&Setup", kActOffline, "&Offline Reader", A},
        sep("&Setup"),
        {"&Setup", kActHideOnStartup, "Hide On Startup", A, true},
        {"&Setup", kActHideWebcam, "Hide Webcam", A, true, true},
        sep("&Setup"),
        {"&Setup", kActSpeech, "Enable Speech Feedback", A, true},

        {"Card &Manager", "actCardInfo", "Edit Card Information", C},
        {"Card &Manager", "actDoorAccess", "Door Access", C},
        {"Card &Manager", "actAbsences", "Absences", C},
        sep("Card &Manager"),
        {"Card &Manager", "actPrintCards", "Print Cards", C},
        {"Card &Manager", "actPrintMembers", "Print Member List", C},

        // Every report is the Clerk's; who is in or out also the Guard's.
        {"&Reports>Attendance", "actFilo", "First In / Last Out", C},
        {"&Reports>Attendance", "act2Session", "2-session", C},
        {"&Reports>Attendance", "actFiloOvernight", "First In / Last Out (Overnight)", C, false,
         true},
        {"&Reports>Attendance", "actTimesheet", "Monthly Timesheet", C},
        {"&Reports>P&rintouts", "actinout", "&Daily Individual", C},
        {"&Reports>P&rintouts", "actlogs", "T&ime Logs", C},
        {"&Reports>P&rintouts", "actTotalHours", "Total Hours", C},
        {"&Reports>P&rintouts", "actTotalHoursDetail", "Total Hours Detail", C},
        {"&Reports>P&rintouts", "actwho", "&Who's IN / OUT", G},
        {"&Reports>Spreadsheet", "actXlsFilo", "First IN / Last OUT", C},
        {"&Reports>Spreadsheet", "actXlsPairs", "IN/OUT Pairs", C},
        {"&Reports>Spreadsheet", "actXlsTimeLogs", "Time Logs", C},
        {"&Reports>Spreadsheet", "actXlsPayroll", "Payroll", C},
        sep("&Reports>Spreadsheet"),
        {"&Reports>Spreadsheet>IN/OUT Pairs (Late and Early Leave)", "actTimeTable",
         "Define Time Attendance Table", C},
        {"&Reports>Spreadsheet>IN/OUT Pairs (Late and Early Leave)", "actXlsLateEarly",
         "Late and Early Leave", C},

        // Who is inside, for anyone at the desk: a fire does not wait for a login.
        {"&View", "actOnSite", "On Site", Any},

        {kLiveLogMenu, "actAddRecord", "Add an Attendance Record", G},
        {kLiveLogMenu, "actEditRecord", "Edit this Attendance Record", C},
        {kLiveLogMenu, "actDeleteRecord", "Delete this Attendance Record", C},

        {kTrayMenu, kActAbout, "About Horalog", Any},
        sep(kTrayMenu),
        {kTrayMenu, kActTrayLogin, "Login", Out},
        sep(kTrayMenu),
        {kTrayMenu, kActShowMe, "Show me", Any},
        sep(kTrayMenu),
        {kTrayMenu, kActExit, "Exit", Any},

        {kNoMenu, kActDoorOpen, "Door Open", G},
        {kNoMenu, "actMemberList", "Member List", C},
        {kNoMenu, "actOfflineAccess", "Offline Access Table", A},
        {kNoMenu, "actMasterPin", "Set Master PIN", A},
    };
    // Returned by reference, so callers keep pointers into the same vector.
    return rows;
}

// A linear search over all rows that skips separators and compares exactly, case included. It
// returns the first match, so for kActAbout it returns the Actions row, not the tray row. An
// unknown or empty name gives nullptr.
const MenuRow* FindCommand(const QString& name) {
    for (const MenuRow& r : MenuTable())
        if (r.name && name == QLatin1String(r.name)) return &r;
    return nullptr;
}

// Maps the three role gates onto Role; Always and LoggedOut fall to the default and give nullopt.
std::optional<Role> GateRole(Gate gate) {
    switch (gate) {
        case Gate::Guard:
            return Role::Guard;
        case Gate::Clerk:
            return Role::Clerk;
        case Gate::Administrator:
            return Role::Administrator;
        default:
            return std::nullopt;
    }
}

// Needs Role's values ordered so that a higher role compares greater. For example, a Clerk passes
// a Guard gate because int(Clerk) >= int(Guard), but fails an Administrator gate. GateRole is
// dereferenced only for the three role gates, since Always and LoggedOut return earlier.
bool EnabledFor(Gate gate, std::optional<Role> role) {
    if (gate == Gate::Always) return true;
    // Being logged out means having no role, so the login entries turn off as soon as anyone logs
    // in.
    if (gate == Gate::LoggedOut) return !role;
    return role && int(*role) >= int(*GateRole(gate));
}

// Treats any login as the highest role, so with loggedIn true every role gate passes, and with
// false only the Always and LoggedOut gates pass.
bool EnabledWhen(Gate gate, bool loggedIn) {
    return EnabledFor(gate, loggedIn ? std::optional(Role::Administrator) : std::nullopt);
}

// Empty for Always and LoggedOut; applyLogin sets this text only on entries that it disables.
QString GateTip(Gate gate) {
    switch (gate) {
        case Gate::Guard:
            return "For the roles Guard, Clerk and Administrator: please Login.";
        case Gate::Clerk:
            return "For the roles Clerk and Administrator.";
        case Gate::Administrator:
            return "For the role Administrator.";
        default:
            return {};
    }
}

}  // namespace horalog
