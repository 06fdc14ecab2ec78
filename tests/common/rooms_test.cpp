// The rooms of the source tree include each other in one direction only: the order of the
// layout table of docs/developing.md, so that a newcomer can trust it.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "support/temp_data.h"

using namespace horalog::testing;

namespace {

// The rooms of the layout table, top first.
QStringList RoomOrder() {
    QFile readme(SourcePath("docs/developing.md"));
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly));
    QStringList rooms;
    // A table row starts with "src/", a lowercase room name and "/ ". The rooms are collected in
    // table order, top first.
    static const QRegularExpression row("^src/([a-z]+)/ ");
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n'))
        if (const auto m = row.match(line); m.hasMatch()) rooms << m.captured(1);
    return rooms;
}

TEST(Rooms, IncludeOnlyTheRoomsAboveThem) {
    const QStringList order = RoomOrder();
    // Fewer than ten rows means the table was not found, so the check stops before judging files
    // against it.
    ASSERT_GE(order.size(), 10) << "no layout table in docs/developing.md";
    // Only quoted includes whose first path segment is lowercase letters are matched. Group 1 is
    // the room and group 2 the rest of the path.
    static const QRegularExpression include("^#include \"([a-z]+)/([^\"]+)\"",
                                            QRegularExpression::MultilineOption);
    QStringList wrong;
    const QDir src(SourcePath("src"));
    QDirIterator it(src.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = src.relativeFilePath(it.next());
        const QStringList parts = path.split('/');
        // Files directly under src are neither checked nor counted.
        if (parts.size() < 2) continue;  // main.cpp joins everything
        ++files;
        const QString room = parts[0];
        const bool ui = parts.size() > 2 && parts[1] == "ui";
        EXPECT_TRUE(order.contains(room)) << room.toStdString() << " is not in the table";
        QFile f(it.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto matches = include.globalMatch(QString::fromUtf8(f.readAll()));
        while (matches.hasNext()) {
            const auto m = matches.next();
            const QString other = m.captured(1);
            const bool otherUi = m.captured(2).startsWith("ui/");
            // Included names that are not rooms of the table are ignored.
            if (!order.contains(other)) continue;
            // A file outside ui may include its own room or a room listed before it, but no room's
            // ui headers. A ui file may include anything in its own room, and any other room
            // except cli and shell's ui headers.
            const bool fine =
                ui ? other == room || (other != "cli" && !(other == "shell" && otherUi))
                   : !otherUi && order.indexOf(other) <= order.indexOf(room);
            if (!fine) wrong << path + " includes " + m.captured(0);
        }
    }
    // Over 100 files guards against walking an empty or wrong folder.
    EXPECT_GT(files, 100);
    EXPECT_EQ(wrong, QStringList());
}

}  // namespace
