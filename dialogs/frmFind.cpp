/*
 * Runs a single modeless search dialog that gathers a pattern and options and leaves the searching
 * to a handler registered by the program. ShowDialog attaches the dialog to an owner window, loads
 * that owner's earlier patterns and the current settings, and shows it. Buttons and F3 lead to
 * Search, which stores the options in mdlMain before calling the handler with owner, pattern and
 * direction. Closing goes through done, which drops the owner, so ShowDialog must run again before
 * another search can reach the handler.
 */
#include "dialogs/frmFind.h"

#include "common/CRegExp.h"
#include "common/mdlApp.h"
#include "controls/CMRUCombo.h"
#include "controls/ImeMode.h"
#include "controls/mdlControl.h"
#include "dialogs/KeyPreview.h"
#include "engine/mdlMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A QPointer, because ShowDialog makes the dialog a child of its owner: when the owner is
// destroyed the dialog goes too, this turns null, and Instance builds a new one.
QPointer<frmFind> g_instance;
// Empty until SetFindHandler is called; Search tests for that.
frmFind::FindHandler g_findHandler;

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // An auto-default button would take over Enter when focused; without it, Enter keeps meaning
    // the one default button, cmdFindNext.
    b->setAutoDefault(false);
    return b;
}

} // namespace

void frmFind::SetFindHandler(FindHandler handler)
{
    g_findHandler = std::move(handler);
}

frmFind* frmFind::Instance()
{
    if (!g_instance)
        g_instance = new frmFind();
    return g_instance;
}

frmFind::frmFind(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);

    lblFindText = new QLabel(QStringLiteral("検索文字列(&F):"), this);
    lblFindText->setObjectName(QStringLiteral("lblFindText"));
    cmbFindText = new QComboBox(this);
    cmbFindText->setObjectName(QStringLiteral("cmbFindText"));
    cmbFindText->setEditable(true);
    // The combo box must not add typed text by itself; the list is filled through m_MRU.
    cmbFindText->setInsertPolicy(QComboBox::NoInsert);
    cmbFindText->setCompleter(nullptr);
    cmbFindText->setMinimumWidth(260);
    lblFindText->setBuddy(cmbFindText);
    ImeMode::KeepEnterForConversion(cmbFindText);

    cmdFindPrev = button(this, "cmdFindPrev", QStringLiteral("前を検索(Shift+F3)"));
    cmdFindNext = button(this, "cmdFindNext", QStringLiteral("次を検索(F3)"));
    cmdFindNext->setDefault(true);
    cmdCancel = button(this, "cmdCancel", QStringLiteral("キャンセル"));
    chkUseRegExp = new QCheckBox(QStringLiteral("正規表現検索(&R)"), this);
    chkUseRegExp->setObjectName(QStringLiteral("chkUseRegExp"));
    chkIgnoreCase = new QCheckBox(QStringLiteral("大文字と小文字を区別(&I)"), this);
    chkIgnoreCase->setObjectName(QStringLiteral("chkIgnoreCase"));

    auto* text = new QHBoxLayout;
    text->addWidget(lblFindText);
    text->addWidget(cmbFindText, 1);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(chkIgnoreCase);
    indented->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(text);
    left->addWidget(chkUseRegExp);
    left->addLayout(indented);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(cmdFindNext);
    right->addWidget(cmdFindPrev);
    right->addWidget(cmdCancel);
    right->addStretch();
    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(right);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(chkUseRegExp, &QCheckBox::toggled, this, &frmFind::chkUseRegExp_Click);
    connect(cmbFindText, &QComboBox::editTextChanged, this, &frmFind::cmbFindText_Change);
    // Picking a list entry runs the same check as typing. The slot only reads the current text, so
    // running it twice for one pick does no harm.
    connect(cmbFindText, &QComboBox::activated, this, &frmFind::cmbFindText_Change);
    connect(cmdFindPrev, &QPushButton::clicked, this, &frmFind::cmdFindPrev_Click);
    connect(cmdFindNext, &QPushButton::clicked, this, &frmFind::cmdFindNext_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFind::cmdCancel_Click);

    // F3 and Shift+F3 search wherever the focus is in the dialog.
    qApp->installEventFilter(new KeyPreview(this, [this](QKeyEvent* e) {
        if (e->key() != Qt::Key_F3)
            return false;
        // The keypad flag says where a key sits, not that a modifier is held, so it is masked out
        // before the comparison.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier)
            cmdFindNext_Click();
        else if (mods == Qt::ShiftModifier)
            cmdFindPrev_Click();
        else
            return false;
        return true;
    }));
}

// The child widgets are deleted by the QWidget destructor, after this body has run. A text signal
// sent then would call a slot on a frmFind that is already gone.
frmFind::~frmFind()
{
    // Going, the dialog hides and its box loses the focus: what the box says then is for
    // nobody.
    if (cmbFindText)
        cmbFindText->disconnect(this);
}

void frmFind::ShowDialog(QWidget* OwnerForm, const QString& DefaultText)
{
    // Read before setParent, which hides the window and would make an open dialog look closed.
    const bool wasOpen = isVisible();
    if (OwnerForm && parentWidget() != OwnerForm) {
        // The flags are passed on because setParent with a parent alone would turn the dialog into
        // an embedded child widget.
        setParent(OwnerForm, windowFlags());
    }
    setWindowTitle(QStringLiteral("検索 - ") + mdlApp::GetAppTitle());
    setWindowIcon(OwnerForm ? OwnerForm->windowIcon() : QIcon());

    auto mru = std::make_unique<CMRUCombo>();
    mru->setComboBox(cmbFindText);
    m_MRU = std::move(mru);
    // The owner may have a search box of the same object name; its entries are copied into this
    // list. Without an owner or such a box nothing is copied.
    if (auto* ownerBox = OwnerForm ? OwnerForm->findChild<QComboBox*>(QStringLiteral("cmbFindText")) : nullptr)
        for (int i = 0; i < ownerBox->count(); ++i)
            m_MRU->AddMRU(ownerBox->itemText(i), false);
    mdlControl::AdjustComboDropDown(cmbFindText);

    // A null result means regular expressions are not available. Only the null test is kept, as
    // the temporary object dies with this statement.
    const bool haveRegExp = CRegExp().RegExp() != nullptr;
    chkUseRegExp->setEnabled(haveRegExp);
    // Both boxes follow the settings at every opening: the options pages may have changed
    // them while the dialog was open.
    chkUseRegExp->setChecked(mdlMain::UseRegExp);
    // The caption asks for case to be distinguished, while the setting says to ignore it, hence
    // the negation here and in SaveFindOptions: IgnoreCase true shows an empty box.
    chkIgnoreCase->setChecked(!mdlMain::IgnoreCase);
    // Must follow the setChecked calls: a toggle of chkUseRegExp runs its slot, which looks at the
    // check mark alone, whereas this line also requires regular expressions to be available.
    chkIgnoreCase->setEnabled(mdlMain::UseRegExp && chkUseRegExp->isEnabled());

    cmdFindPrev->setEnabled(false);
    cmdFindNext->setEnabled(false);
    cmbFindText->setEditText(DefaultText);
    // the same text again changes nothing, and still counts
    cmbFindText_Change();

    m_Owner = OwnerForm;
    // A dialog that was already open stays where the user put it, even under a new owner.
    if (!wasOpen && OwnerForm) {
        // The final size is needed for centring: an owner centred at (500, 400) and a dialog of
        // 400 by 120 give the position (300, 340).
        adjustSize();
        const QRect owner = OwnerForm->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

void frmFind::chkUseRegExp_Click()
{
    // The case box is only greyed, not cleared, so its mark survives and is still saved.
    chkIgnoreCase->setEnabled(chkUseRegExp->isChecked());
}

void frmFind::cmbFindText_Change()
{
    const bool any = !cmbFindText->currentText().isEmpty();
    cmdFindPrev->setEnabled(any);
    cmdFindNext->setEnabled(any);
}

void frmFind::cmdFindPrev_Click()
{
    Search(false);
}

void frmFind::cmdFindNext_Click()
{
    Search(true);
}

void frmFind::cmdCancel_Click()
{
    // QDialog turns closing into reject, which ends in done, so Cancel, Escape and the title bar's
    // close button share one path.
    close();
}

void frmFind::SaveFindOptions()
{
    // Called from Search alone: cancelling leaves the stored settings as they were.
    mdlMain::UseRegExp = chkUseRegExp->isChecked();
    mdlMain::IgnoreCase = !chkIgnoreCase->isChecked();
}

void frmFind::Search(bool forwards)
{
    // The handler receives no options, so they must be in mdlMain before it is called.
    SaveFindOptions();
    // The pattern is copied before AddMRU works on the combo box.
    const QString pattern = cmbFindText->currentText();
    if (m_MRU)
        m_MRU->AddMRU(CMRUCombo::kCurrentText, true);
    mdlControl::AdjustComboDropDown(cmbFindText);
    // The owner may be gone or the handler may run a nested loop that closes us.
    QPointer<frmFind> self(this);
    if (g_findHandler && m_Owner)
        g_findHandler(m_Owner, pattern, forwards);
    // self is null if the dialog was destroyed during the search; isVisible covers the case where
    // it was merely closed. Otherwise the focus returns to the box for the next search.
    if (self && isVisible()) {
        activateWindow();
        cmbFindText->setFocus();
    }
}

void frmFind::done(int r)
{
    // The owner is dropped before the base class hides the dialog and emits its finished signals,
    // so a search started from those would not call the handler.
    Form_Unload();
    QDialog::done(r);
}

void frmFind::Form_Unload()
{
    m_Owner = nullptr;
}
