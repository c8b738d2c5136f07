// Find through the board list holding 100,000 messages of one board, without a match: plain
// text and regular expression, forwards from the newest and backwards from the oldest. Each
// figure beside its baseline: every body read with one statement and searched with the same
// CRegExp, the floor a search through the list stands on. Goal for plain text: <= 1 s.
#include "common/CIniFile.h"
#include "common/CRegExp.h"
#include "common/mdlApp.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/MessageListModel.h"
#include "mainwindow/frmView.h"
#include "platform/Interaction.h"
#include "platform/dao/Recordset.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>

#include "BenchLog.h"

#include <cstdio>
#include <functional>

namespace {

constexpr int kMessages = 100000;
volatile int g_sink = 0;

void MakeLog(const QString& file)
{
    BenchLog::Make(file, kMessages, [](int id) -> QVariantList {
        const QString body = QStringLiteral("> %1番目の書き込みを読みました。\r\n").arg(id - 1) +
                             QString(QStringLiteral("本文の一行目です。Some text in English, too.\r\n")).repeated(6);
        return {1, id, -1, QStringLiteral("話題その%1").arg(id), QString(), QString(),
                QStringLiteral("投稿者%1").arg(id % 13), 45000.0 + id / 1000.0, 0, body, id, 0};
    });
}

using BenchLog::Ms;

// Every body of the board read by one statement and searched as the find does.
double Baseline(const QString& pattern, bool regExp)
{
    return Ms([&] {
        CRegExp re;
        re.setRegExpMode(regExp);
        re.setIgnoreCase(true);
        re.setPattern(pattern);
        auto rs = mdlMain::gDB->OpenRecordset(QStringLiteral("SELECT Body FROM Message WHERE BBS_ID = 1 ORDER BY ID DESC"),
                                              dao::dbOpenSnapshot);
        int n = 0;
        while (!rs->isEOF()) {
            n += re.Search(rs->Fields(0).Value().toString());
            rs->MoveNext();
        }
        rs->Close();
        g_sink = n;
    });
}

// Answers the not-found message.
class Boxes : public Interaction::Handler {
public:
    int shown = 0;
    int msgBox(const QString&, int, const QString&) override
    {
        ++shown;
        return 1;
    }
    QString inputBox(const QString&, const QString&, const QString& d, bool* cancelled) override
    {
        if (cancelled)
            *cancelled = false;
        return d;
    }
    bool shellOpen(const QString&, const QString&, const QString&, const QString&) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Boxes boxes;
    Interaction::SetHandler(&boxes);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillet-bench-XXXXXX"));
    mdlApp::SetAppPathForTest(dir.path());
    for (const char* sub : {"image", "cache", "errorlog"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    const QString file = dir.path() + QStringLiteral("/log.mdb");
    std::printf("making a log of %d messages...\n", kMessages);
    MakeLog(file);

    mdlMain::gDB = mdlMakeDB::OpenLogDatabase(file);
    mdlMain::gIni = std::make_unique<CIniFile>();
    mdlMain::gIni->Load(dir.path() + QStringLiteral("/quillet.ini"));
    mdlMain::LoadOption();
    mdlMain::gBBS_ID = 1;
    mdlMain::CheckFolders();
    mdlMain::AddMax = kMessages;

    auto* w = new frmView;
    w->Form_Load();
    w->show();
    w->mnuBBSViewSub_Click(4); // every message of the board, newest first
    QCoreApplication::processEvents();
    const int rows = w->ListModel(0)->count();
    std::printf("board list: %d messages\n", rows);

    struct Case {
        const char* name;
        const char* pattern;
        bool regExp;
        bool forward;
        double goal; // ms; 0 = none
    };
    const Case cases[] = {
        {"plain, forwards", "見つからない文字列", false, true, 1000},
        {"plain, backwards", "見つからない文字列", false, false, 1000},
        {"regexp, forwards", "見つから.い[0-9]+", true, true, 0},
        {"regexp, backwards", "見つから.い[0-9]+", true, false, 0},
    };
    for (const Case& c : cases) {
        mdlMain::UseRegExp = c.regExp;
        mdlMain::IgnoreCase = true;
        const double base = Baseline(QString::fromUtf8(c.pattern), c.regExp);
        // From the first item forwards, from the last backwards.
        const int start = c.forward ? 0 : rows - 1;
        w->UnselectAll(0);
        w->ShowMessage(0, start, false);
        QTextCursor top(w->rtbView->document());
        w->rtbView->setTextCursor(top);
        const int before = boxes.shown;
        const double ms = Ms([&] { w->FindMessage(QString::fromUtf8(c.pattern), c.forward); });
        const bool notFound = boxes.shown == before + 1;
        char goal[32] = "";
        if (c.goal > 0)
            std::snprintf(goal, sizeof goal, " (goal %4.0f ms, %s)", c.goal, ms <= c.goal ? "met" : "MISSED");
        std::printf("%-18s %8.1f ms%-24s baseline read+search %8.1f ms%s\n", c.name, ms, goal, base,
                    notFound ? "" : "  UNEXPECTED MATCH");
    }

    w->close();
    QCoreApplication::processEvents();
    delete frmView::Instance();
    mdlMain::EndApplication();
    Interaction::SetHandler(nullptr);
    return 0;
}
