#include "support/ReaderFixture.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "engine/mdlMain.h"
#include "engine/mdlMakeDB.h"
#include "mainwindow/frmView.h"
#include "platform/AnsiCodePage.h"
#include "platform/VbDate.h"
#include "platform/dao/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

void frmView_SetBaseLoopLevelForTest(int level);

const ReaderFixture::Board ReaderFixture::kBoards[3] = {
    {1, "雑談掲示板", 0, 3000},
    {2, "技術&質問", 1, 1500},
    {3, "ひとこと広場", 2, 500},
};

void ReaderFixture::MakeLogDatabase(const QString& FileName)
{
    dao::DatabasePtr db = mdlMakeDB::CreateLogDatabase(FileName);
    ASSERT_TRUE(db);
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE FROM BBS"));
    for (const Board& b : kBoards) {
        const QString ident = QStringLiteral("board%1").arg(b.id);
        db->Execute(QStringLiteral("INSERT INTO BBS VALUES(?, ?, ?, ?, ?, 100, -1, True, ?, '', ?)"),
                    0, {b.id, QString::fromUtf8(b.name), QStringLiteral("B%1").arg(b.id),
                        QStringLiteral("http://127.0.0.1:9/cgi-bin/%1.cgi").arg(ident),
                        QStringLiteral("http://127.0.0.1:9/howto/%1.html").arg(ident), b.listOrder, ident});
        for (int32_t id = 1; id <= b.messages; ++id) {
            const bool reply = id > 1 && id % 7 == 0;
            const int32_t parent = reply ? id - 1 : 0;
            QString body = QStringLiteral("こんにちは、%1番目の書き込みです。\r\n").arg(id);
            if (reply)
                body = QStringLiteral("> %1番目の書き込みを読みました。\r\n>> 引用の引用\r\n").arg(parent) + body +
                       QStringLiteral("日本語の本文が正しく表示されるかの確認。");
            else
                body += QStringLiteral("今日は良い天気ですね。\r\n掲示板のテスト用の本文です。");
            const double date = 45000.0 + id / 100.0;
            db->Execute(QStringLiteral("INSERT INTO Message VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), 0,
                        {b.id, id, id <= b.messages - 40 ? -1 : 0,
                         reply ? QStringLiteral("Re: 話題その%1").arg(parent) : QStringLiteral("話題その%1").arg(id),
                         id % 11 == 0 ? QStringLiteral("http://example.com/~user%1/").arg(id % 13) : QString(),
                         id % 5 == 0 ? QStringLiteral("user%1@example.com").arg(id % 13) : QString(),
                         QStringLiteral("投稿者%1").arg(id % 13), date, parent, body,
                         reply ? parent : id, id % 50 == 0 ? 1 : 0});
        }
    }
    db->CommitTrans();
    db->Close();
}

namespace {

// One database for the whole run, copied for every test.
QString templateDatabase()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillet-reader-XXXXXX"));
    static QString path;
    if (path.isEmpty()) {
        const QString p = dir.path() + QStringLiteral("/log.mdb");
        ReaderFixture::MakeLogDatabase(p);
        path = p;
    }
    return path;
}

} // namespace

void ReaderFixture::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    mdlApp::SetAppPathForTest(tmp.path());
    const QString source = templateDatabase();
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(QFile::copy(source, tmp.file(QStringLiteral("log.mdb"))));
    QDir(tmp.path()).mkpath(QStringLiteral("image"));
    QDir(tmp.path()).mkpath(QStringLiteral("cache"));
    boxes = std::make_unique<BoxRecorder>();
    frmView_SetBaseLoopLevelForTest(0);
}

void ReaderFixture::TearDown()
{
    if (frmView* w = frmView::Instance()) {
        if (!w->IsUnloaded())
            w->close();
        Settle();
        delete frmView::Instance();
    }
    mdlMain::EndApplication();
    boxes.reset();
}

void ReaderFixture::OpenProgram()
{
    if (mdlMain::gDB)
        return;
    mdlMain::gDB = mdlMakeDB::OpenLogDatabase(tmp.file(QStringLiteral("log.mdb")));
    ASSERT_TRUE(mdlMain::gDB);
    mdlMain::gIni = std::make_unique<CIniFile>();
    mdlMain::gIni->Load(iniPath());
    mdlMain::LoadOption();
    mdlMain::InitWebSearch();
    // The folders exist: no question.
    mdlMain::CheckFolders();
}

frmView* ReaderFixture::StartWindow(bool show)
{
    OpenProgram();
    if (!mdlMain::gDB)
        return nullptr;
    auto* w = new frmView;
    w->Form_Load();
    if (w->IsUnloaded()) {
        Settle();
        return nullptr;
    }
    if (show)
        w->show();
    QCoreApplication::processEvents();
    return w;
}

void ReaderFixture::CloseWindow(frmView* w)
{
    w->close();
    Settle();
}

void ReaderFixture::Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString ReaderFixture::iniPath() const { return tmp.file(QStringLiteral("quillet.ini")); }

QString ReaderFixture::iniText() const
{
    QFile f(iniPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return AnsiCodePage::toUnicode(f.readAll());
}

void ReaderFixture::writeIni(const QByteArray& text) const
{
    QFile f(iniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}
