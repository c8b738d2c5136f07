#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>

class CBBSProperty;
class Inet;
class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

// One board's web page in the progress dialog. The page comes from outside: it is fetched
// through the transfer layer (with the board's cookie) or read from the page cache, shown with
// the limited rich text of QTextBrowser, never loads anything it refers to (images, style
// sheets, local files) and hands clicked links to the desktop only as http, https or mailto.
class frmLoadDlgPage : public QTextBrowser {
    Q_OBJECT
public:
    explicit frmLoadDlgPage(int32_t Index, QWidget* parent = nullptr);
    ~frmLoadDlgPage() override;

    int32_t Index() const { return index_; }
    // Starts fetching an http or https address; a page already being fetched is dropped.
    void NavigateUrl(const QString& url);
    // Shows a page text read from a file (the page cache) as if it came from Address.
    void ShowDocument(const QString& markup, const QString& address, const QUrl& base);
    // Drops a running fetch; nothing of it arrives afterwards.
    void Abandon();
    bool IsFetching() const;

    // The address of the document shown last, and its whole text.
    QString LocationURL() const { return location_; }
    QString OuterHTML() const { return markup_; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // A document has finished loading: a page fetched with a successful answer, or a file.
    void DocumentComplete(int32_t Index, const QString& URL);

private:
    void onStateChanged(int state);
    void finishFetch(const QString& url, const QString& statusLine, const QString& text);
    void showText(const QString& text);
    void openLink(const QUrl& link);

    int32_t index_;
    Inet* inet_ = nullptr;
    // Counts fetches started and dropped: a late answer of an earlier one is left alone.
    unsigned generation_ = 0;
    QString requested_;
    QString location_;
    QString markup_;
    QUrl base_;
};

// The modeless progress window of the receive and import runs: up to four status rows, the
// log of every status line marked for logging, one tab per board with the board's page and
// the one button ("キャンセル" while a run goes, "OK" afterwards). One instance lives for the
// whole program and is reused by every run; it is never exec()'d: the runs pump events
// themselves.
//
// Closing it in any way (the button, Esc, the close box, close() from a caller) takes one path:
// while the run is going it cancels the owner's board engine and, when another board follows,
// asks whether to go on with it. A caller that must close it without that question (the main
// window closing during a run) sets IsNextBBS to false first.
//
// IsLoad and IsNextBBS work while the window is closed; every other member needs it open, so
// callers test IsLoad first.
class frmLoadDlg : public QDialog {
    Q_OBJECT
public:
    explicit frmLoadDlg(QWidget* parent = nullptr);
    ~frmLoadDlg() override;

    // Opens and shows the window for a new run. OwnerForm is the main window: its board engine
    // (a CBBS child) is what a cancel stops, its splitter control "sep" gives the default place.
    void ShowDialog(const QString& HeadCaption, QWidget* OwnerForm);
    // Sets status row `row` (from 1; 0: the last row there is) and logs a non-empty Message.
    void UpdateInfo(const QString& Message, int16_t row = 0, bool flgAddLog = true);
    // Adds the board's tab and page and announces the board in row 1.
    void InitNewBBS(const CBBSProperty& bbsprop, bool flgNextBBS);

    bool IsNextBBS() const { return m_IsNextBBS; }
    void setIsNextBBS(bool NewIsNextBBS) { m_IsNextBBS = NewIsNextBBS; }
    // The status rows joined by CR LF.
    QString Infomation() const;
    bool ButtonEnabled() const;
    void setButtonEnabled(bool NewButtonEnabled);
    // 0: "OK", 1: "キャンセル"; other values change nothing.
    int32_t ButtonMode() const;
    void setButtonMode(int32_t NewButtonMode);
    bool IsLoad() const { return m_IsLoad; }
    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& NewCaption) { setWindowTitle(NewCaption); }

    // The board page of board number Index (0 always exists); nullptr when there is none.
    frmLoadDlgPage* WebBrowser(int32_t Index) const;

    // Writes a page to the cache file FileName in the ANSI code page, replacing the old one.
    // 0 when it was written, else the run-time error number of the failure (53, 61, 70, 75,
    // 76) with its description in *Description. A file that could not be written whole is
    // removed again, so that no half page is shown as the cache later.
    static int SaveCacheFile(const QString& FileName, const QString& Markup, QString* Description = nullptr);

    QLabel* lblInfo = nullptr;
    QPushButton* cmdOK = nullptr;
    QTabBar* TabStrip = nullptr;
    QPlainTextEdit* txtLog = nullptr;

public slots:
    void cmdOK_Click();
    void TabStrip_Click();
    void WebBrowser_DocumentComplete(int32_t Index, const QString& URL);

    // Esc and a dialog's own accept/reject end up here: they close through closeEvent.
    void reject() override;
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    // False when the window stays open.
    bool Form_Unload();
    void Form_Resize();
    // Rows as UpdateInfo splits them: an empty info text is no row at all.
    void SetInfomation(QStringList rows);
    void AddLog(const QString& text);
    frmLoadDlgPage* createPage(int32_t Index);
    void ClearBoardPages();
    void NavigateBoard(frmLoadDlgPage* page, const CBBSProperty& bbsprop);
    void placePage(QWidget* page);
    int twipsX(int pixels) const;
    int twipsY(int pixels) const;
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;

    QPointer<QWidget> m_Owner;
    QStringList m_Rows;
    bool m_IsNextBBS = false;
    bool m_IsLoad = false;
    bool m_InUnload = false;
    bool m_CancelRole = false;

    QStackedWidget* pages_ = nullptr;
    int stripBottom_ = 0;
    std::map<int32_t, frmLoadDlgPage*> webBrowser_;
};
