#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

// An error a handler lets out of an event is told in a run-time error box, and the event loop
// goes on to its normal end (never the runtime's abort, exit status 134).
TEST(GuardedApplication, AnErrorOutOfAHandlerIsToldAndTheLoopGoesOn)
{
    const QString probe = QStringLiteral(QUILLET_TEST_PROGRAM_DIR) + "/guarded_app_probe";
    ASSERT_TRUE(QFileInfo(probe).isExecutable()) << probe.toStdString();
    QProcess p;
    p.start(probe, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(said, QStringLiteral("box: 実行時エラー\r\nコレクションにアイテムが見つかりません。\nwent on\n")) << said.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("terminate"))) << err.toStdString();
}
