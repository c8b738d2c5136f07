/*
 * Builds and shows the modal version box. The constructor creates the widgets and layouts but
 * leaves the version texts and link targets empty; LoadVersionInfo fills them from VersionInfo and
 * mdlApp and must run before the box is shown. ShowVersionInfo does both in order, waits for the
 * box to close and deletes it. The layout keeps the dialog at the size its contents ask for, so
 * texts set after construction still fit.
 */
#include "dialogs/frmAbout.h"

#include "common/mdlApp.h"
#include "controls/uClickableLabel.h"
#include "dialogs/VersionInfo.h"
#include "dialogs/mdlResource.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format keeps Qt from guessing: a text that looks like markup would otherwise be
// rendered as rich text.
QLabel* plainLabel(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

uClickableLabel* link(QWidget* parent, const char* name, int32_t mode)
{
    auto* u = new uClickableLabel(parent);
    u->setObjectName(QLatin1String(name));
    u->setClickableMode(mode);
    return u;
}

// The size is measured after the text is set, so call this again for any new text rather than
// setting the label directly.
void setLinkText(uClickableLabel* u, const char* text)
{
    u->Label()->setText(QString::fromUtf8(text));
    // The control has no size of its own: give it its text's.
    u->setMinimumSize(u->Label()->sizeHint());
}

QString product()
{
    // Read as Latin-1: a product name with characters outside that set would come out garbled and
    // would need fromUtf8.
    return QLatin1String(mdlApp::kProductName);
}

} // namespace

// Every widget has the dialog as its parent and is deleted with it. Object names match the member
// names.
frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));

    imgIcon = plainLabel(this, "imgIcon");
    imgIcon->setFixedSize(32, 32);
    lblTitle = plainLabel(this, "lblTitle");
    // A copy of the label's own font, so only the weight differs; the second heading further down
    // uses it too.
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblDiscription = plainLabel(this, "lblDiscription");
    lblCopyright = plainLabel(this, "lblCopyright");

    lblMailtoCaption = plainLabel(this, "lblMailtoCaption", QStringLiteral("mailto:"));
    uclMailto = link(this, "uclMailto", uClickableLabel::ModeMail);
    lblURLCaption = plainLabel(this, "lblURLCaption", QStringLiteral("URL:"));
    uclURL = link(this, "uclURL", uClickableLabel::ModeOpen);
    lblBBSCaption = plainLabel(this, "lblBBSCaption", QStringLiteral("Support BBS:"));
    uclBBS = link(this, "uclBBS", uClickableLabel::ModeOpen);

    lblSorvaneCopyrightInfo = plainLabel(this, "lblSorvaneCopyrightInfo");
    lblSorvaneCopyrightInfo->setFont(bold);
    lblSorvaneCopyright = plainLabel(this, "lblSorvaneCopyright");
    // Wrapping alone leaves the width open; LoadVersionInfo fixes it, and the height follows from
    // that.
    lblSorvaneCopyright->setWordWrap(true);
    lblAdminMailCaption = plainLabel(this, "lblAdminMailCaption");
    uclAdminMail = link(this, "uclAdminMail", uClickableLabel::ModeMail);
    lblSorvaneURL = plainLabel(this, "lblSorvaneURL", QStringLiteral("Sorvane:"));
    uclSorvaneURL = link(this, "uclSorvaneURL", uClickableLabel::ModeOpen);

    // An etched line: one grey and one white.
    linSeparator = new QFrame(this);
    linSeparator->setObjectName(QStringLiteral("linSeparator"));
    linSeparator->setFrameShape(QFrame::HLine);
    linSeparator->setFrameShadow(QFrame::Sunken);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Enter presses this button even when the focus is elsewhere in the dialog, unless another
    // auto-default button has the focus.
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdOK->setMinimumWidth(88);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(lblTitle);
    heading->addWidget(lblDiscription);
    heading->addWidget(lblCopyright);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    top->addLayout(heading, 1);

    auto* links = new QGridLayout;
    links->setHorizontalSpacing(8);
    links->setVerticalSpacing(2);
    links->addWidget(lblMailtoCaption, 0, 0, Qt::AlignRight);
    links->addWidget(uclMailto, 0, 1, Qt::AlignLeft);
    links->addWidget(lblURLCaption, 1, 0, Qt::AlignRight);
    links->addWidget(uclURL, 1, 1, Qt::AlignLeft);
    links->addWidget(lblBBSCaption, 2, 0, Qt::AlignRight);
    links->addWidget(uclBBS, 2, 1, Qt::AlignLeft);
    // Spare width goes to the link column, so the captions stay right-aligned against their links.
    // AlignLeft keeps a link at its own width instead of stretching it across the column.
    links->setColumnStretch(1, 1);

    auto* community = new QGridLayout;
    community->setHorizontalSpacing(8);
    community->setVerticalSpacing(2);
    community->addWidget(lblAdminMailCaption, 0, 0, Qt::AlignRight);
    community->addWidget(uclAdminMail, 0, 1, Qt::AlignLeft);
    community->addWidget(lblSorvaneURL, 1, 0, Qt::AlignRight);
    community->addWidget(uclSorvaneURL, 1, 1, Qt::AlignLeft);
    community->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(16, 14, 16, 12);
    all->setSpacing(8);
    all->addLayout(top);
    all->addSpacing(4);
    all->addLayout(links);
    all->addSpacing(6);
    all->addWidget(lblSorvaneCopyrightInfo);
    all->addWidget(lblSorvaneCopyright);
    all->addLayout(community);
    all->addSpacing(4);
    all->addWidget(linSeparator);
    all->addLayout(buttons);
    // Ties the dialog to its size hint: it grows when LoadVersionInfo fills the labels, and the
    // user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

frmAbout::~frmAbout() = default;

// Fills in everything that depends on the program or the owner. A null owner is allowed and gives
// an empty window icon.
void frmAbout::LoadVersionInfo(QWidget* OwnerForm)
{
    setWindowTitle(product() + QStringLiteral(" のバージョン情報"));
    setWindowIcon(OwnerForm ? OwnerForm->windowIcon() : QIcon());
    imgIcon->setPixmap(mdlResource::LoadResIcon(QStringLiteral("MAINICON")).pixmap(32, 32));
    lblTitle->setText(product() + QLatin1Char(' ') + mdlApp::GetVersionString(true));
    // These constants hold UTF-8 with Japanese characters, so reading them as Latin-1 would garble
    // them.
    lblDiscription->setText(QString::fromUtf8(VersionInfo::kFileDescription));
    lblCopyright->setText(QString::fromUtf8(VersionInfo::kLegalCopyright));
    setLinkText(uclMailto, VersionInfo::kAuthorMail);
    setLinkText(uclURL, VersionInfo::kAuthorURL);
    setLinkText(uclBBS, VersionInfo::kSupportBBS);
    lblSorvaneCopyrightInfo->setText(product() + QStringLiteral("と「Sorvane」の関係"));
    lblSorvaneCopyright->setText(QString::fromUtf8(VersionInfo::kSorvaneNotice));
    // Wide enough for the links; the notice wraps within that width.
    lblSorvaneCopyright->setFixedWidth(420);
    lblAdminMailCaption->setText(QString::fromUtf8(VersionInfo::kAdminName) + QStringLiteral("氏:"));
    setLinkText(uclAdminMail, VersionInfo::kAdminMail);
    setLinkText(uclSorvaneURL, VersionInfo::kSorvaneURL);
}

void frmAbout::ShowVersionInfo(QWidget* OwnerForm)
{
    // Owned by the form, so it is centred on it; the pointer guards against the owner going
    // away while the box is open.
    QPointer<frmAbout> box = new frmAbout(OwnerForm);
    box->LoadVersionInfo(OwnerForm);
    // Runs a nested event loop until the box closes. The owner may be destroyed meanwhile and take
    // the box with it, so box can be null from here on.
    box->exec();
    // Without this, each call would leave a hidden dialog behind until its owner is destroyed, or
    // for good when there is no owner. Deleting null does nothing.
    delete box.data();
}

void frmAbout::cmdOK_Click()
{
    // Ends exec in ShowVersionInfo, which ignores the result, so closing the box in another way
    // has the same effect.
    accept();
}
