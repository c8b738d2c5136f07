/*
 * Builds the start-up window and manages one shared copy of it through static functions. The
 * constructor lays out empty labels, then Form_Load fills them. ShowSplash gets the window from
 * Instance, which creates it on demand, then sizes, centres and shows it and waits briefly for it
 * to appear. IsLoaded and UnloadSplash look at the same guarded pointer, so they agree however the
 * window was destroyed.
 */
#include "dialogs/frmSplash.h"

#include "common/mdlApp.h"
#include "dialogs/VersionInfo.h"
#include "dialogs/mdlResource.h"
#include "platform/Interaction.h"
#include "platform/VbDate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Becomes null by itself when the window is destroyed, so Instance can then create a new one.
QPointer<frmSplash> g_instance;

// Qt tries the families in order; the style hint steers the substitute when none is installed.
QFont minchoFont(double points, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho"),
                   QStringLiteral("Noto Serif CJK JP"), QStringLiteral("MS Mincho"),
                   QStringLiteral("serif")});
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont gothicFont(double points, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("VL Gothic"), QStringLiteral("IPAGothic"),
                   QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"),
                   QStringLiteral("MS Gothic"), QStringLiteral("sans-serif")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QLabel* plainLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // Without this, Qt would guess the format and could take text containing tags as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

frmSplash::frmSplash(QWidget* parent)
    : QFrame(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);

    imgIcon = plainLabel(this, "imgIcon");
    lblTitle = plainLabel(this, "lblTitle");
    lblVersion = plainLabel(this, "lblVersion");
    lblVerRevision = plainLabel(this, "lblVerRevision");
    lblFullName = plainLabel(this, "lblFullName");
    lblCopyright = plainLabel(this, "lblCopyright");

    lblTitle->setFont(minchoFont(26.25, true));
    lblVersion->setFont(gothicFont(18, false));
    lblVerRevision->setFont(gothicFont(12, true));
    lblFullName->setFont(gothicFont(8.25, false));

    auto* version = new QHBoxLayout;
    version->setSpacing(0);
    // Bottom alignment and zero spacing make the large version and the smaller revision read as
    // one number.
    version->addWidget(lblVersion, 0, Qt::AlignBottom);
    version->addWidget(lblVerRevision, 0, Qt::AlignBottom);
    version->addStretch();

    auto* title = new QHBoxLayout;
    title->setSpacing(16);
    title->addWidget(lblTitle, 0, Qt::AlignBottom);
    title->addLayout(version);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addLayout(title);
    text->addWidget(lblFullName);
    text->addSpacing(12);
    text->addWidget(lblCopyright);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(20, 18, 28, 18);
    top->setSpacing(18);
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    top->addLayout(text);

    // Must come last: it writes to the labels created above, which are null until then.
    Form_Load();
}

frmSplash::~frmSplash() = default;

void frmSplash::Form_Load()
{
    imgIcon->setPixmap(mdlResource::LoadResIcon(QStringLiteral("MAINICON")).pixmap(64, 64));
    lblTitle->setText(QLatin1String(mdlApp::kProductName));
    // The dot joins the version to the revision label beside it: revision 7 shows as "0007" right
    // after it.
    lblVersion->setText(mdlApp::GetVersionString(false) + QLatin1Char('.'));
    lblVerRevision->setText(RevisionText(mdlApp::kVersionRevision));
    lblCopyright->setText(QString::fromUtf8(VersionInfo::kLegalCopyright));
    lblFullName->setText(QString::fromUtf8(VersionInfo::kFileDescription));
}

QString frmSplash::RevisionText(int16_t Revision)
{
    return FormatNumber(Revision, QStringLiteral("0000"));
}

frmSplash* frmSplash::Instance()
{
    // Created without a parent, so no other widget deletes it.
    if (!g_instance)
        g_instance = new frmSplash;
    return g_instance;
}

bool frmSplash::IsLoaded()
{
    return !g_instance.isNull();
}

void frmSplash::ShowSplash()
{
    frmSplash* f = Instance();
    // The size must be final before centring: a 400 x 160 window on a 1920 x 1040 area at 0,0 goes
    // to 959-199, 519-79, that is 760,440.
    f->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        f->move(screen->availableGeometry().center() - f->rect().center());
    f->show();
    Interaction::SetFallbackOwner(f);
    // Start-up pumps messages only once: let the window system map the window first, so
    // that this one pass paints it.
    QElapsedTimer waited;
    waited.start();
    // Exposure is reported through events, so they are pumped here. The 500 ms limit keeps
    // start-up going if the window is never exposed, and the short sleep avoids a busy loop.
    while (f->windowHandle() && !f->windowHandle()->isExposed() && waited.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

void frmSplash::UnloadSplash()
{
    // Deleting null does nothing, so this may be called with no window loaded or twice in a row.
    delete g_instance.data();
}
