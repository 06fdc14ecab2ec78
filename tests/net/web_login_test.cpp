// Who may see the web pages with WebLogin=operators, and guessing over the web: it neither
// succeeds nor starves a client that logged in. Real HTTP clients against the real server.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QSettings>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "net/web_login_guard.h"
#include "net/web_reporter.h"
#include "net/web_settings.h"
#include "people/operators.h"
#include "storage/log_table.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "support/temp_data.h"

using namespace horalog;
using namespace horalog::testing;

namespace {

// Counts the warnings that say an address is turned away.
std::atomic<int> g_turnedAway{0};
void CountWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && text.contains("failed to log in")) ++g_turnedAway;
}

class WebLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureDataFolder(data.path());
        store.OpenStore();
        LogRecord r{0, EncodeDateTime(2026, 3, 2, 8, 0, 0), 5, 1, 1, 0};
        LogTable(store.att()).append(r);
        Operators ops(store.src());
        ops.setOwnPassword("admin", "root-pw");
        ops.add("gina", "Gina Gate", Role::Guard, "first");
        ops.setOwnPassword("gina", "night");
        ops.add("old", "", Role::Clerk, "first");
        ops.setOwnPassword("old", "gone");
        ops.setEnabled("old", false);
        ops.add("fresh", "", Role::Clerk, "given");  // has not chosen their own yet
    }
    void TearDown() override {
        web.stop();
        for (const char* name : {"WebLogin", "WebPassword"})
            QSettings(SettingsFilePath(), QSettings::IniFormat).remove(name);
    }
    void startWith(const QString& login, const QString& webPassword = {}) {
        WriteSettingText("WebLogin", login);
        WriteSettingText("WebPassword", webPassword);
        QString error;
        const WebAccess access = ReadWebAccess(&error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(web.start(0, data.path(), access), "");
    }
    int status(const QString& user, const QString& password) {
        httplib::Client c("127.0.0.1", web.port());
        c.set_basic_auth(user.toStdString(), password.toStdString());
        auto res = c.Get("/today");
        return res ? res->status : -1;
    }

    TempDataFolder data;
    Tdsrc store{data.path()};
    WebReporter web;
};

TEST_F(WebLoginTest, AnyEnabledOperatorInsteadOfThePagePassword) {
    startWith("operators", "page-pw");
    struct Case {
        const char* user;
        const char* password;
        int status;
    } cases[] = {
        {"gina", "night", 200},    {"GINA", "night", 200},   // names in any letter case
        {"admin", "root-pw", 200}, {"gina", "Night", 401},   // passwords exactly
        {"old", "gone", 401},                                // disabled
        {"fresh", "given", 200},                             // the first one works here too
        {"nobody", "night", 401},  {"any", "page-pw", 401},  // the page password is not asked
    };
    for (const Case& c : cases) EXPECT_EQ(status(c.user, c.password), c.status) << c.user;
    // Four failures from this address: one more try is checked, the next ones not even that,
    // while a client known already is let in.
    EXPECT_EQ(status("gina", "guess"), 401);
    const long checks = web.passwordChecks();
    EXPECT_EQ(status("fresh", "guess"), 429);
    EXPECT_EQ(web.passwordChecks(), checks);
    EXPECT_EQ(status("admin", "root-pw"), 200);
    web.stop();

    // A client that got in is looked up again at each page: disabled now, out now.
    startWith("operators");
    EXPECT_EQ(status("gina", "night"), 200);
    EXPECT_EQ(status("admin", "root-pw"), 200);
    Operators(store.src()).setEnabled("gina", false);
    EXPECT_EQ(status("gina", "night"), 401);
    Operators(store.src()).setEnabled("gina", true);
    Operators(store.src()).setOwnPassword("admin", "other");
    EXPECT_EQ(status("admin", "root-pw"), 401);
    EXPECT_EQ(status("gina", "night"), 200);
    web.stop();

    // Sites that keep the one page password: operators are not asked.
    startWith("password", "page-pw");
    EXPECT_EQ(status("anyone", "page-pw"), 200);
    EXPECT_EQ(status("gina", "night"), 401);
    web.stop();
    // The settings dialog's choice
    WebSettingsForm form = LoadWebSettingsForm();
    EXPECT_FALSE(form.operators);
    form.operators = true;
    SaveWebSettingsForm(form);
    EXPECT_TRUE(ReadWebAccess().operators);
    EXPECT_TRUE(LoadWebSettingsForm().operators);
    // A setting nobody can read shuts the pages rather than open them.
    WriteSettingText("WebLogin", "operator");
    QString error;
    EXPECT_TRUE(ReadWebAccess(&error).operators);
    EXPECT_EQ(error, "WebLogin is password or operators, not operator");
}

// 20 clients guess at once for 10 s while an operator who logged in before reads page after
// page: the guessers get 429 after a few tries (no hash is run for them then, and the warning
// is given once), the operator every page. The strict figures (every page within 100 ms) are
// measured by bench_web_guessing; here only what a loaded machine cannot make flaky.
TEST_F(WebLoginTest, GuessersAreTurnedAwayAndAKnownClientIsServed) {
    startWith("operators");
    httplib::Client known("127.0.0.1", web.port());
    known.set_keep_alive(true);
    known.set_basic_auth("gina", "night");
    ASSERT_EQ(known.Get("/today")->status, 200);  // known from now on
    const long hashesBefore = web.passwordChecks();

    g_turnedAway = 0;
    const QtMessageHandler previous = qInstallMessageHandler(CountWarnings);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0}, tooMany{0}, other{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 20; ++i)
        guessers.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", web.port());
            c.set_basic_auth("gina", ("guess" + std::to_string(i)).c_str());
            int n = 0;
            while (!stop) {
                auto res = c.Get(("/today?" + std::to_string(++n)).c_str());
                (!res                 ? other
                 : res->status == 401 ? refused
                 : res->status == 429 ? tooMany
                                      : other)++;
            }
        });
    std::vector<double> ms;
    std::vector<int> statuses;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        auto res = known.Get("/today");
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        statuses.push_back(res ? res->status : -1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (auto& t : guessers) t.join();
    qInstallMessageHandler(previous);

    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), long(statuses.size()));
    EXPECT_GE(statuses.size(), 20u);
    // At most a minute's allowance was checked; everything after was turned away unhashed.
    EXPECT_LE(refused.load(), WebLoginGuard::kFailuresAllowed);
    EXPECT_LE(web.passwordChecks() - hashesBefore, WebLoginGuard::kFailuresAllowed);
    EXPECT_GT(tooMany.load(), 100);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(g_turnedAway.load(), 1);
    std::sort(ms.begin(), ms.end());
    // Generous against a machine shared with others; before, such pages took up to 1.3 s.
    EXPECT_LT(ms.back(), 1000.0);
    std::printf(
        "known client: %zu pages, median %.1f ms, slowest %.1f ms; guessers: %d x 401, "
        "%d x 429\n",
        ms.size(), ms[ms.size() / 2], ms.back(), refused.load(), tooMany.load());
}

}  // namespace
