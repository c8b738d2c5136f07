/*
 * Runs the window that accompanies a receive: a few info rows, one button, and a tab strip over a
 * log page and a browser page per board. ShowDialog loads and places the window, then InitNewBBS
 * gives a board its tab and page and fills the page from a cache file or over the network, while
 * UpdateInfo and AddLog report progress. A page signals DocumentComplete once a document is in
 * place, and the dialog writes it to the cache when the address is the board's own. The button,
 * Esc and done() lead through closeEvent to Form_Unload, which can cancel the engine, keep the
 * window for the next board, or save the position and drop the board pages. Tabs and pages are
 * matched by the key stored as tab data, not by position.
 */
#include "mainwindow/frmLoadDlg.h"

#include "platform/VbFileError.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "common/mdlExecuteLite.h"
#include "controls/mdlWindow.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "platform/AnsiCodePage.h"
#include "platform/Inet.h"
#include "platform/Interaction.h"
#include "platform/VbError.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTabBar>
#include <QTextDocument>
#include <QWindow>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kLogKey = QStringLiteral("LOG");
const QString kSection = QStringLiteral("LoadDialogPosition");

// Designed places, in twips.
constexpr int kInfoLeft = 360;
constexpr int kInfoTop = 135;
constexpr int kInfoHeight = 855;
constexpr int kOKTop = 1080;
constexpr int kOKWidth = 1515;
constexpr int kOKHeight = 375;

// Callers pass errno straight in as an argument, so it is taken before any further call can
// overwrite it. The description is optional; the number is returned either way.
int fail(int error, bool reading, QString* description)
{
    const int number = VbFileError::Number(error, reading);
    if (description)
        *description = VbFileError::Description(number);
    return number;
}

QString errorLine(int number, const QString& description)
{
    // The description is filled in last, so a percent sign and digit inside it are not taken for
    // another placeholder.
    return QStringLiteral("Error(%1):%2").arg(number).arg(description);
}

// Reads a whole file; 0 or the run-time error number.
int readFile(const QString& fileName, QByteArray* bytes, QString* description)
{
    // The bytes go to the caller only after the whole file has been read; on failure the caller's
    // buffer stays as it was.
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno, true, description);
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal has delivered nothing and is simply repeated.
            if (errno == EINTR)
                continue;
            // Kept before close(), which may set errno itself.
            const int e = errno;
            ::close(fd);
            return fail(e, true, description);
        }
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    ::close(fd);
    *bytes = out;
    return 0;
}

// "#" and the board number in at least three digits.
QString boardKey(int32_t id)
{
    // 7 gives "#007", 1234 gives "#1234" and -5 gives "#-005". Widening to 64 bits first lets qAbs
    // take the lowest 32-bit value without overflow. TabStrip_Click turns the key back into the
    // number, so the two must change together.
    const QString digits = QStringLiteral("%1").arg(qAbs(static_cast<qint64>(id)), 3, 10, QLatin1Char('0'));
    return QLatin1Char('#') + (id < 0 ? QStringLiteral("-") : QString()) + digits;
}

// A text of a board shown as a tooltip: always plain.
QString plainToolTip(const QString& text)
{
    // Qt guesses whether a tooltip is markup. Wrapping the escaped text in a paragraph settles the
    // guess, and characters such as < appear as typed.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// Decodes as UTF-8 only when the content type says so; with no charset, or any other one, the ANSI
// code page is used.
QString decodePage(const QByteArray& body, const QString& contentType)
{
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // Skips the 8 characters of "charset=", cuts at the next semicolon and drops quotes: from
        // text/html; charset="UTF-8"; x=1 this leaves UTF-8.
        QString name = contentType.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        name.remove(QLatin1Char('"'));
        if (name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            return decoder.decode(body);
        }
    }
    return AnsiCodePage::toUnicode(body);
}

} // namespace

// ---- the board page ----

frmLoadDlgPage::frmLoadDlgPage(int32_t Index, QWidget* parent) : QTextBrowser(parent), index_(Index)
{
    // With both off, the browser never navigates by itself; a click arrives as anchorClicked, and
    // openLink decides what happens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &frmLoadDlgPage::openLink);
}

frmLoadDlgPage::~frmLoadDlgPage() { Abandon(); }

// Turns false as soon as the final state has been taken in, one event turn before the result is
// shown.
bool frmLoadDlgPage::IsFetching() const { return inet_ != nullptr; }

// Ends the current fetch, if there is one, and makes results already queued worthless. Can be
// called at any time, also when nothing is running.
void frmLoadDlgPage::Abandon()
{
    // Raised even without a running transfer: a finished one may still have its queued step ahead,
    // and that step compares this number.
    ++generation_;
    if (!inet_)
        return;
    // The member is cleared and the signals are cut before Cancel(), so a state change raised by
    // cancelling cannot reach onStateChanged as if it were current.
    Inet* inet = inet_;
    inet_ = nullptr;
    inet->disconnect(this);
    inet->Cancel();
    inet->deleteLater();
}

void frmLoadDlgPage::NavigateUrl(const QString& url)
{
    // Must come first: it retires the old transfer before the fields below describe the new one.
    // An empty address then just leaves an empty page.
    Abandon();
    requested_ = url;
    location_.clear();
    markup_.clear();
    base_ = QUrl(url);
    clear();
    if (url.isEmpty())
        return;
    inet_ = new Inet(this);
    inet_->SetCookieFile(CBBSProperty::CookieFileName());
    inet_->setRequestTimeout(mdlMain::Timeout);
    connect(inet_, &Inet::StateChanged, this, &frmLoadDlgPage::onStateChanged);
    try {
        inet_->Execute(url);
    } catch (const VbError& e) {
        // Execute may fail before any transfer starts; the unused object is dropped and the reason
        // takes the page's place.
        Abandon();
        showText(e.Description());
    }
}

void frmLoadDlgPage::onStateChanged(int state)
{
    if (state != Inet::icResponseCompleted && state != Inet::icError)
        return;
    // A signal from a transfer that has since been replaced does not match inet_ and is ignored.
    Inet* inet = qobject_cast<Inet*>(sender());
    if (!inet || inet != inet_)
        return;
    // The rest runs after the transfer layer has finished its own handling: what follows may
    // show the page, write the cache and update the dialog, and nothing of it should run
    // inside the transfer's signal.
    const unsigned generation = generation_;
    const QString url = requested_;
    if (state == Inet::icResponseCompleted) {
        // Header and body are copied out now, because the transfer object is given up at the end
        // of this method, before the queued step runs.
        const QString header = inet->GetHeader();
        const QString contentType = inet->GetHeader(QStringLiteral("Content-Type"));
        QByteArray body;
        for (QByteArray chunk; !(chunk = inet->GetChunk(2048)).isEmpty();)
            body += chunk;
        QMetaObject::invokeMethod(this, [this, generation, url, header, contentType, body] {
            // A new navigation or an Abandon between the signal and this turn has raised
            // generation_, so the outdated page is dropped.
            if (generation != generation_)
                return;
            const QString statusLine = header.section(kCrLf, 0, 0);
            finishFetch(url, statusLine, decodePage(body, contentType));
        }, Qt::QueuedConnection);
    } else {
        const QString info = inet->ResponseInfo();
        QMetaObject::invokeMethod(this, [this, generation, info] {
            if (generation == generation_)
                showText(info);
        }, Qt::QueuedConnection);
    }
    // Abandon() would not do here: it would raise generation_ and so discard the result just
    // queued.
    inet_ = nullptr;
    inet->disconnect(this);
    inet->deleteLater();
}

// Shows a fetched page, and announces it only when the server reported success.
void frmLoadDlgPage::finishFetch(const QString& url, const QString& statusLine, const QString& text)
{
    location_ = url;
    markup_ = text;
    base_ = QUrl(url);
    document()->setBaseUrl(base_);
    setHtml(text);
    // An answer other than success is shown but not taken as the board's page (a browser
    // shows its own error page under another address then).
    const int status = statusLine.section(QLatin1Char(' '), 1, 1).toInt();
    // "HTTP/1.1 200 OK" gives 200 and is announced. "HTTP/1.1 404 Not Found" gives 404, and a
    // missing status line gives 0: the text is shown, but no signal follows and the cache file
    // stays untouched.
    if (status >= 200 && status <= 299)
        emit DocumentComplete(index_, url);
}

// Shows markup already at hand. The address is what DocumentComplete reports, while the base
// resolves the links; for a cached page they are the file path and the board's URL. The signal is
// emitted before this returns.
void frmLoadDlgPage::ShowDocument(const QString& markup, const QString& address, const QUrl& base)
{
    Abandon();
    requested_ = address;
    location_ = address;
    markup_ = markup;
    base_ = base;
    document()->setBaseUrl(base_);
    setHtml(markup);
    emit DocumentComplete(index_, address);
}

void frmLoadDlgPage::showText(const QString& text)
{
    location_.clear();
    markup_.clear();
    // Set as plain text, so an error message containing angle brackets is not read as markup.
    setPlainText(text);
}

QVariant frmLoadDlgPage::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(name);
    // Nothing a page refers to is loaded. An empty (but not null) answer also keeps the
    // document from falling back to reading local files by itself.
    if (type == QTextDocument::ImageResource)
        return QVariant(QByteArray());
    return QVariant(QString());
}

void frmLoadDlgPage::openLink(const QUrl& link)
{
    // A link that is only a fragment stays within the page and scrolls to its anchor.
    if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    // Relative links are resolved against the page's base: page2.html on a page dir/index.html
    // becomes dir/page2.html. Without a valid base they keep no scheme and are dropped by the
    // check below.
    const QUrl target = base_.isValid() ? base_.resolved(link) : link;
    const QString scheme = target.scheme().toLower();
    // Only these schemes are passed on; a click on anything else, a file link for instance, does
    // nothing.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        mdlExecuteLite::ExecuteLite(target.toString());
}

// ---- the dialog ----

frmLoadDlg::frmLoadDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmLoadDlg"));
    setSizeGripEnabled(false);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblInfo->setWordWrap(false);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmLoadDlg::cmdOK_Click);

    TabStrip = new QTabBar(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    TabStrip->setExpanding(false);
    TabStrip->setUsesScrollButtons(true);
    // Clicking a tab leaves the keyboard focus where it was, so the button can keep it.
    TabStrip->setFocusPolicy(Qt::NoFocus);
    const int logTab = TabStrip->addTab(QStringLiteral("受信ログ"));
    TabStrip->setTabData(logTab, kLogKey);
    TabStrip->setTabToolTip(logTab, QStringLiteral("受信時のメッセージのログです。"));
    // Connected after the log tab is added: the first tab changes the current index, and
    // TabStrip_Click would then run before pages_ and txtLog exist.
    connect(TabStrip, &QTabBar::currentChanged, this, [this] { TabStrip_Click(); });

    pages_ = new QStackedWidget(this);
    txtLog = new QPlainTextEdit(pages_);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setUndoRedoEnabled(false);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("VL Gothic"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    txtLog->setFont(font);
    pages_->addWidget(txtLog);
    // Page 0 belongs to the dialog rather than to a run: ClearBoardPages empties it but never
    // deletes it.
    createPage(0);
    pages_->setCurrentWidget(txtLog);

    // Form_Resize later adjusts only the label's width and the button's x. The other values set
    // here stay, and the tab strip's place is derived from them.
    lblInfo->setGeometry(pixelsX(kInfoLeft), pixelsY(kInfoTop), pixelsX(4000), pixelsY(kInfoHeight));
    cmdOK->setGeometry(0, pixelsY(kOKTop), pixelsX(kOKWidth), pixelsY(kOKHeight));
    resize(pixelsX(6600), pixelsY(5400));
}

// The pages are child widgets, deleted only after this body has run. Their transfers are ended
// here, while the dialog they signal is still whole.
frmLoadDlg::~frmLoadDlg()
{
    for (auto& [index, page] : webBrowser_)
        page->Abandon();
}

frmLoadDlgPage* frmLoadDlg::WebBrowser(int32_t Index) const
{
    const auto it = webBrowser_.find(Index);
    return it == webBrowser_.end() ? nullptr : it->second;
}

// The map only refers to the pages; pages_ owns them as their parent. An existing entry would be
// overwritten, so InitNewBBS looks for the page first.
frmLoadDlgPage* frmLoadDlg::createPage(int32_t Index)
{
    auto* page = new frmLoadDlgPage(Index, pages_);
    page->setObjectName(QStringLiteral("WebBrowser%1").arg(Index));
    connect(page, &frmLoadDlgPage::DocumentComplete, this, &frmLoadDlg::WebBrowser_DocumentComplete);
    pages_->addWidget(page);
    webBrowser_[Index] = page;
    return page;
}

// A twip is 1/1440 inch. At 96 dpi a pixel is 15 twips, so 360 twips are 24 pixels. Saving pixels
// as twips and reading them back at the same dpi gives the same pixels.
int frmLoadDlg::twipsX(int pixels) const { return qRound(pixels * 1440.0 / logicalDpiX()); }
int frmLoadDlg::twipsY(int pixels) const { return qRound(pixels * 1440.0 / logicalDpiY()); }
int frmLoadDlg::pixelsX(double twips) const { return qRound(twips * logicalDpiX() / 1440.0); }
int frmLoadDlg::pixelsY(double twips) const { return qRound(twips * logicalDpiY() / 1440.0); }

void frmLoadDlg::Form_Load()
{
    txtLog->clear();
    cmdOK->setText(QStringLiteral("OK"));
    SetInfomation({});
    setButtonEnabled(true);
    m_IsLoad = true;
}

void frmLoadDlg::ShowDialog(const QString& HeadCaption, QWidget* OwnerForm)
{
    // Only the first showing after a close resets the log and the rows; showing a loaded dialog
    // again keeps them.
    if (!m_IsLoad)
        Form_Load();
    m_Owner = OwnerForm;

    setWindowTitle(HeadCaption + QStringLiteral("中... - ") + mdlApp::GetAppTitle());
    if (OwnerForm)
        setWindowIcon(OwnerForm->windowIcon());
    for (int i = 0; i < TabStrip->count(); ++i)
        if (TabStrip->tabData(i).toString() == kLogKey)
            TabStrip->setTabText(i, HeadCaption + QStringLiteral("ログ"));

    // Defaults: right over the owner's lists and view (its splitter control's area).
    QRect defaults = geometry();
    if (OwnerForm) {
        if (auto* sep = OwnerForm->findChild<QWidget*>(QStringLiteral("sep"))) {
            const QRect outer = OwnerForm->frameGeometry();
            const QRect inner = OwnerForm->geometry();
            // The side border is half the width difference, and what remains of the height
            // difference is the title bar. A frame of 808 x 634 around 800 x 600 gives a border of
            // 4 and 634 - 600 - 4 = 30 above the inside.
            const int border = qRound((outer.width() - inner.width()) / 2.0);
            const QPoint at = sep->mapTo(OwnerForm, QPoint(0, 0));
            defaults = QRect(outer.x() + border,
                             outer.y() + (outer.height() - inner.height() - border) + at.y(),
                             sep->width(), sep->height());
        }
    }
    int width = defaults.width(), height = defaults.height(), left = defaults.x(), top = defaults.y();
    if (CIniFile* ini = mdlMain::gIni.get()) {
        ini->setNowSection(kSection);
        if (!mdlMain::SaveLoadDialogPosition)
            ini->Clear();
        // Each value stands alone: one that is not a number leaves its default in place and the
        // others still count.
        auto value = [ini](const QString& key) -> std::optional<int32_t> {
            const QString text = ini->Data(key);
            if (!CIniFile::IsLng(text))
                return std::nullopt;
            return CIniFile::ToLng(text);
        };
        if (auto v = value(QStringLiteral("Width")))
            width = pixelsX(*v);
        if (auto v = value(QStringLiteral("Height")))
            height = pixelsY(*v);
        if (auto v = value(QStringLiteral("Left")))
            left = pixelsX(*v);
        if (auto v = value(QStringLiteral("Top")))
            top = pixelsY(*v);
    }
    // The saved place is the frame's (pos()), the size the inside's. A native window first: the
    // window system may know its frame then.
    winId();
    // The offset from the frame's corner to the inside. With the frame at (100, 100) and the
    // inside at (104, 130) it is (4, 30): added before fitting to the screen, which works on the
    // inside, and taken off again for move(), which places the frame.
    const QPoint toInside = geometry().topLeft() - frameGeometry().topLeft();
    const QRect inside =
        mdlWindow::OntoNearestScreen(this, QRect(QPoint(left, top) + toInside, QSize(qMax(width, 1), qMax(height, 1))));
    resize(inside.size());
    move(inside.topLeft() - toInside);

    if (!parentWidget() && OwnerForm) {
        // Owned without being a child: the main window keeps its own hold on this instance.
        winId();
        // winId() has made this window native, so windowHandle() exists here; the owner's may
        // still be missing and is tested.
        if (QWindow* own = OwnerForm->window()->windowHandle())
            windowHandle()->setTransientParent(own);
    }
    show();
    // A window manager need not give a new tool window the keyboard: ask for it, so that Enter
    // and Esc press the button from the first showing and never reach the main window.
    raise();
    activateWindow();
    cmdOK->setFocus(Qt::ActiveWindowFocusReason);

    // Form_Load has set the caption to OK, so the cancel role is given on each showing.
    setButtonMode(1);
    repaint();
}

QString frmLoadDlg::Infomation() const { return m_Rows.join(kCrLf); }

void frmLoadDlg::SetInfomation(QStringList rows)
{
    // One empty row and no rows look the same; they are kept as no rows.
    if (rows.size() == 1 && rows.first().isEmpty())
        rows.clear();
    m_Rows = std::move(rows);
    lblInfo->setText(m_Rows.join(QLatin1Char('\n')));
    // Painted at the next pump of the run, which comes often enough for the eye: a paint for
    // every record would cost the run more than the record itself.
    lblInfo->update();
}

void frmLoadDlg::AddLog(const QString& text)
{
    // insertPlainText writes at the text cursor and replaces a selection. The reader may have
    // clicked or selected in the log, so the cursor goes to the end first; the second move scrolls
    // to the new line.
    txtLog->moveCursor(QTextCursor::End);
    txtLog->insertPlainText(text + QLatin1Char('\n'));
    txtLog->moveCursor(QTextCursor::End);
}

// Rows count from 1; 0 or less means the last row. Missing rows are added empty: row 4 of a
// one-row text creates rows 2 and 3 as well. An empty message clears its row and is never logged.
void frmLoadDlg::UpdateInfo(const QString& Message, int16_t row, bool flgAddLog)
{
    // Kept as rows between calls: the engine writes row 2 for every record.
    QStringList rows = std::move(m_Rows);
    qsizetype target = row > 0 ? row - 1 : rows.size() - 1;
    if (target < 0)
        target = 0;
    while (rows.size() <= target)
        rows.append(QString());
    rows[target] = Message;
    // A message of several lines is as many rows.
    if (Message.contains(kCrLf))
        rows = rows.join(kCrLf).split(kCrLf);
    SetInfomation(std::move(rows));

    if (!Message.isEmpty() && flgAddLog)
        AddLog(Message);
}

void frmLoadDlg::InitNewBBS(const CBBSProperty& bbsprop, bool flgNextBBS)
{
    // Form_Unload reads this to decide whether cancelling should ask about going on.
    m_IsNextBBS = flgNextBBS;

    const int32_t id = bbsprop.ID();
    // A board met twice in one run keeps its one tab and page.
    frmLoadDlgPage* page = WebBrowser(id);
    if (!page)
        page = createPage(id);

    const QString key = boardKey(id);
    int tab = -1;
    for (int i = 0; i < TabStrip->count(); ++i)
        if (TabStrip->tabData(i).toString() == key)
            tab = i;
    if (tab < 0) {
        QString caption = bbsprop.ShortName;
        // A single & in a tab's text marks a shortcut letter; doubled, it shows as itself.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        tab = TabStrip->addTab(caption);
        TabStrip->setTabData(tab, key);
        TabStrip->setTabToolTip(tab, plainToolTip(bbsprop.Name));
    }
    // A change of tab runs TabStrip_Click, which needs both the tab's key and the page in place.
    // If the tab is already current no signal comes, so the page is also chosen explicitly below.
    TabStrip->setCurrentIndex(tab);

    placePage(pages_);
    pages_->setCurrentWidget(page);
    page->show();

    NavigateBoard(page, bbsprop);

    if (mdlWindow::IsForegroundWindow(this) && cmdOK->isVisible())
        cmdOK->setFocus();

    // Row 1 names the board now being received; row 3 is emptied of what the previous one left.
    UpdateInfo(bbsprop.Name + QStringLiteral("から受信中..."), 1);
    UpdateInfo(QString(), 3);
}

void frmLoadDlg::NavigateBoard(frmLoadDlgPage* page, const CBBSProperty& bbsprop)
{
    const QString cacheFile = bbsprop.GetCacheFileName();
    const QFileInfo info(cacheFile);
    const QDateTime modified = info.isFile() ? info.lastModified() : QDateTime();
    // Younger than a day: the cache file. A day old or older, or unreadable: the live page.
    if (modified.isValid() && modified.toUTC() > QDateTime::currentDateTimeUtc().addSecs(-24 * 60 * 60)) {
        QByteArray bytes;
        QString description;
        const int number = readFile(cacheFile, &bytes, &description);
        if (number == 0) {
            // Passing the file path as address keeps WebBrowser_DocumentComplete from writing the
            // page back. That would renew the file's time, and the cache would never grow old.
            page->ShowDocument(AnsiCodePage::toUnicode(bytes), info.absoluteFilePath(), QUrl(bbsprop.URL));
            return;
        }
        AddLog(errorLine(number, description));
    }
    page->NavigateUrl(bbsprop.GetShowURL());
}

bool frmLoadDlg::ButtonEnabled() const { return cmdOK->isEnabled(); }
void frmLoadDlg::setButtonEnabled(bool NewButtonEnabled) { cmdOK->setEnabled(NewButtonEnabled); }

// The caption is the state: anything but "OK" counts as cancel mode. A new caption therefore has
// to agree with this test.
int32_t frmLoadDlg::ButtonMode() const
{
    return cmdOK->text() == QLatin1String("OK") ? 0 : 1;
}

void frmLoadDlg::setButtonMode(int32_t NewButtonMode)
{
    switch (NewButtonMode) {
    case 0:
        cmdOK->setText(QStringLiteral("OK"));
        cmdOK->setDefault(true);
        break;
    case 1:
        cmdOK->setText(QStringLiteral("キャンセル"));
        m_CancelRole = true;
        break;
    default:
        break;
    }
}

void frmLoadDlg::cmdOK_Click() { close(); }

// QDialog would hide the window on Esc without a close event; going through the button runs
// Form_Unload. While the button is disabled Esc does nothing.
void frmLoadDlg::reject()
{
    // Esc presses the button once it has the cancel role, as any other way of closing does.
    if (m_CancelRole && cmdOK->isEnabled() && cmdOK->isVisible())
        cmdOK_Click();
}

// Also turned into a close, so that Form_Unload is not bypassed; the result code is not kept.
void frmLoadDlg::done(int r)
{
    Q_UNUSED(r);
    close();
}

// The base handler is left out on purpose of order: it would call reject(), which here leads back
// to close().
void frmLoadDlg::closeEvent(QCloseEvent* event)
{
    // A second close while the question is up is the same close.
    if (m_InUnload) {
        event->ignore();
        return;
    }
    m_InUnload = true;
    bool closes = true;
    try {
        closes = Form_Unload();
    } catch (...) {
        closes = true;
    }
    m_InUnload = false;
    if (closes)
        event->accept();
    else
        event->ignore();
}

// Answers whether the window may close. False comes only from choosing to go on with the next
// board; the current board has been cancelled by then. In OK mode nothing is cancelled or asked.
bool frmLoadDlg::Form_Unload()
{
    if (!m_IsLoad)
        return true;
    if (ButtonMode() == 1) {
        if (m_Owner) {
            if (auto* engine = m_Owner->findChild<CBBS*>())
                engine->Cancel();
        }
        if (m_IsNextBBS) {
            const int answer = Interaction::MsgBox(QStringLiteral("継続して次の掲示板から受信しますか？"),
                                                   Interaction::vbYesNo | Interaction::vbDefaultButton1,
                                                   mdlApp::GetAppTitle());
            if (answer == Interaction::vbYes) {
                m_IsNextBBS = true;
                return false;
            }
            m_IsNextBBS = false;
        }
    }

    m_Owner = nullptr;
    if (isVisible() && mdlMain::SaveLoadDialogPosition && mdlMain::gIni) {
        CIniFile& ini = *mdlMain::gIni;
        ini.setNowSection(kSection);
        // The frame's corner and the inside's size, the same pairing ShowDialog reads. At 96 dpi
        // an inside of 440 x 360 pixels is stored as 6600 and 5400.
        ini.setData(QStringLiteral("Left"), QString::number(twipsX(pos().x())));
        ini.setData(QStringLiteral("Top"), QString::number(twipsY(pos().y())));
        ini.setData(QStringLiteral("Width"), QString::number(twipsX(width())));
        ini.setData(QStringLiteral("Height"), QString::number(twipsY(height())));
        ini.Save(kSection);
    }
    // From here on WebBrowser_DocumentComplete ignores the pages, and the next ShowDialog starts
    // with Form_Load.
    m_IsLoad = false;
    ClearBoardPages();
    return true;
}

void frmLoadDlg::ClearBoardPages()
{
    // Nothing fetched for a closed window arrives any more.
    TabStrip->setCurrentIndex(0);
    // Counted downwards, because removing a tab shifts those after it.
    for (int i = TabStrip->count() - 1; i >= 0; --i)
        if (TabStrip->tabData(i).toString() != kLogKey)
            TabStrip->removeTab(i);
    pages_->setCurrentWidget(txtLog);
    for (auto it = webBrowser_.begin(); it != webBrowser_.end();) {
        frmLoadDlgPage* page = it->second;
        page->Abandon();
        if (it->first == 0) {
            page->clear();
            ++it;
            continue;
        }
        page->disconnect(this);
        pages_->removeWidget(page);
        page->hide();
        page->deleteLater();
        // erase() hands back the next entry; the erased iterator could not be advanced.
        it = webBrowser_.erase(it);
    }
}

// Runs for the user's clicks and for tab changes made by code alike.
void frmLoadDlg::TabStrip_Click()
{
    const int index = TabStrip->currentIndex();
    if (index < 0)
        return;
    const QString key = TabStrip->tabData(index).toString();
    if (key == kLogKey) {
        pages_->setCurrentWidget(txtLog);
        return;
    }
    // "#012" gives 12: toInt reads base 10, so leading zeros do no harm.
    if (frmLoadDlgPage* page = WebBrowser(key.mid(1).toInt()))
        pages_->setCurrentWidget(page);
}

// Writes a freshly fetched board page to its cache file. Page 0 is no board, and a closed dialog
// takes no more pages.
void frmLoadDlg::WebBrowser_DocumentComplete(int32_t Index, const QString& URL)
{
    if (Index == 0 || !m_IsLoad || !mdlMain::gDB)
        return;
    try {
        CBBSProperty bbs;
        bbs.GetProperty(Index, mdlMain::gDB);
        // Only the plain board address: not the cache file, not a one-line board's view.
        if (URL != bbs.URL || bbs.URL.isEmpty())
            return;
        frmLoadDlgPage* page = WebBrowser(Index);
        if (!page)
            return;
        const QString cacheFile = bbs.GetCacheFileName();
        const QString failed = bbs.Name + QStringLiteral("をキャッシュに保存できませんでした。");
        // A missing cache directory is reported, not created.
        if (!QFileInfo(cacheFile).dir().exists()) {
            UpdateInfo(failed, 4);
            return;
        }
        QString description;
        const int number = SaveCacheFile(cacheFile, page->OuterHTML(), &description);
        if (number == 0) {
            UpdateInfo(bbs.Name + QStringLiteral("をキャッシュに保存しました。"), 4);
        } else {
            AddLog(errorLine(number, description));
            UpdateInfo(failed, 4);
        }
    } catch (const VbError& e) {
        AddLog(errorLine(e.Number(), e.Description()));
    } catch (const std::exception&) {
    }
}

// Returns 0 or the run-time error number. The old file goes first and a partial new one is
// removed, so a failed write leaves no half page; NavigateBoard then finds no file and fetches the
// live page.
int frmLoadDlg::SaveCacheFile(const QString& FileName, const QString& Markup, QString* Description)
{
    // NavigateBoard reads the file back through the same code page, whatever charset the server
    // used.
    const QByteArray bytes = AnsiCodePage::fromUnicode(Markup);
    const QByteArray path = QFile::encodeName(FileName);
    if (path.isEmpty())
        return fail(ENOENT, false, Description);
    // No old file to remove is the normal case for a new board, not an error.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return fail(errno, false, Description);
    // A new file of our own: never through a link someone put in its place meanwhile.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno, false, Description);
    qsizetype written = 0;
    // write() may take less than offered: if 4096 of 10000 bytes are taken, the next round offers
    // the remaining 5904.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full disk.
            const int e = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(path.constData());
            return fail(e, false, Description);
        }
        written += n;
    }
    // Some file systems report a failed write only at close, so the file counts as saved only
    // after this succeeds.
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(path.constData());
        return fail(e, false, Description);
    }
    return 0;
}

void frmLoadDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

// Fills the space between the tabs and stripBottom_, less a margin of 60 twips. Both come from
// Form_Resize and have to be current.
void frmLoadDlg::placePage(QWidget* page)
{
    const QRect strip = TabStrip->geometry();
    const int top = strip.y() + strip.height();
    page->setGeometry(strip.x(), top, strip.width(), qMax(0, stripBottom_ - top - pixelsY(60)));
}

void frmLoadDlg::Form_Resize()
{
    // A window too small for the layout just shows less of it.
    const int innerWidth = width();
    const int innerHeight = height();
    lblInfo->setGeometry(lblInfo->x(), lblInfo->y(), qMax(0, innerWidth - (lblInfo->x() + pixelsX(60))),
                         lblInfo->height());
    cmdOK->move((innerWidth - cmdOK->width()) / 2, cmdOK->y());

    // At 96 dpi the strip starts at 72 + 25 + 8 = 105. In a window 360 high with tabs 24 high, the
    // pages start at 129 and are 360 - 129 - 4 = 227 high.
    const int stripTop = cmdOK->y() + cmdOK->height() + pixelsY(120);
    const int stripWidth = qMax(0, innerWidth - pixelsX(120));
    const int stripHeight = qMax(0, innerHeight - stripTop);
    const int tabHeight = qMin(TabStrip->sizeHint().height(), stripHeight);
    TabStrip->setGeometry(pixelsX(60), stripTop, stripWidth, tabHeight);
    // Set before placePage, which takes the lower edge from it.
    stripBottom_ = stripTop + stripHeight;
    placePage(pages_);
}
