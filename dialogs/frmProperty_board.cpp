// frmProperty: the board row, the board cookie, the patrol list and the display order.
#include "dialogs/frmProperty.h"

#include "dialogs/frmProperty_common.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMain.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace frmPropertyPages;

namespace {

// The size of the BBS row's text columns.
constexpr int kColumnSize = 255;
// Used both as the box's maximum length and in PasswordText's comparison with the stored password.
// The two uses must agree, or an untouched long password would no longer be recognised as
// unchanged.
constexpr int kPasswordLength = 8;
// Caption text only. The code tells a separator row from a board by the id -1, so the caption can
// change without touching the list logic.
const QString kSeparator = QStringLiteral("[区切り線]");

// The id travels with the row in Qt::UserRole, so the text is free to repeat: two boards of the
// same name, or several separators, stay distinct from the boards they stand beside.
QListWidgetItem* MakeRow(const QString& text, int32_t id)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, id);
    return item;
}

// A null item gives -1, the same value a separator carries. Callers that must tell the two apart
// have to check the row index first, as the button handlers do with SelectedRow.
int32_t IdOf(const QListWidgetItem* item) { return item ? item->data(Qt::UserRole).toInt() : -1; }

// The application's look, with the password box masking each character as "*".
class PasswordStyle : public QProxyStyle {
public:
    // Built from the style's name, so the proxy gets a base style of its own. Passing the
    // application's style object instead would hand its ownership to this proxy, and it would be
    // destroyed together with the password box.
    PasswordStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The selected row of a single-selection list, -1 for none (a current row without selection
// does not count).
int SelectedRow(const QListWidget* list)
{
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? list->currentRow() : -1;
}

// The BBS_IDs of the rows, each followed by "," and the last "," replaced by ")".
QString IdList(const QList<int32_t>& ids)
{
    // Ids 3 and 7 build "3,7," and the last character is then overwritten, giving "3,7)". The
    // opening parenthesis comes from the caller's SQL. No ids give an empty string, which would
    // leave "IN (" unclosed, so callers test for an empty list first.
    QString s;
    for (int32_t id : ids)
        s += QString::number(id) + QLatin1Char(',');
    if (!s.isEmpty())
        s[s.size() - 1] = QLatin1Char(')');
    return s;
}

std::unique_ptr<dao::Recordset> Snapshot(const QString& sql)
{
    return mdlMain::gDB->OpenRecordset(sql, dao::dbOpenSnapshot);
}

// The parent matters beyond layout: radio buttons exclude each other among siblings of one parent,
// so each option set needs a group box of its own. Object names get the index appended, such as
// "optHitokoto0".
QRadioButton* MakeOption(QWidget* parent, const char* name, int index, const QString& caption)
{
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(index));
    return o;
}

// Selects the button of index, or none when there is no such button.
template <size_t N>
void SelectOption(QRadioButton* (&options)[N], int32_t index)
{
    // Goes through the whole array even after a match, because the buttons are switched while
    // exclusivity is off and Qt then does not clear the previous choice. An index outside 0 to N-1
    // matches nothing and leaves the set blank, which SelectedOption reports as -1.
    for (size_t i = 0; i < N; ++i) {
        // An exclusive button would refuse to be unchecked.
        options[i]->setAutoExclusive(false);
        options[i]->setChecked(static_cast<int32_t>(i) == index);
        options[i]->setAutoExclusive(true);
    }
}

// Counterpart of SelectOption. The -1 for a blank set lets the save methods skip the assignment,
// so a stored value that has no button survives an OK.
template <size_t N>
int SelectedOption(QRadioButton* const (&options)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (options[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- page #1, the board row ----

QWidget* frmProperty::MakeBoardPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    // Takes the member pointer by reference, so the call both creates the edit and fills the
    // dialog's field. The row counter is shared with the widgets below: it moves on after the edit
    // is placed, which keeps label and edit on one line.
    auto addEdit = [&](QLineEdit*& edit, const char* name, const QString& caption) {
        edit = MakeEdit(page, name, kColumnSize);
        grid->addWidget(MakeLabel(page, caption, edit), row, 0);
        grid->addWidget(edit, row++, 1);
    };
    addEdit(txtName, "txtName", QStringLiteral("掲示板の名前(&N):"));
    addEdit(txtShortName, "txtShortName", QStringLiteral("掲示板の短縮名(&S):"));
    addEdit(txtURL, "txtURL", QStringLiteral("URL(&U):"));
    addEdit(txtHowtouseURL, "txtHowtouseURL", QStringLiteral("掲示板の使い方URL(&R):"));
    addEdit(txtIdentifier, "txtIdentifier", QStringLiteral("識別子(I):"));
    addEdit(txtDefaultLogFile, "txtDefaultLogFile", QStringLiteral("ログファイルの形式(&D):"));
    InputMethodOff(txtURL);
    InputMethodOff(txtHowtouseURL);

    uspnMaxCount = MakeSpin(page, "uspnMaxCount", 0, 1000, 0);
    grid->addWidget(MakeLabel(page, QStringLiteral("ログ保存数(&M):"), uspnMaxCount), row, 0);
    grid->addWidget(uspnMaxCount, row++, 1, Qt::AlignLeft);

    chkVisitLoad = new QCheckBox(QStringLiteral("巡回受信の対象にする(&V)"), page);
    chkVisitLoad->setObjectName(QStringLiteral("chkVisitLoad"));
    grid->addWidget(chkVisitLoad, row++, 0, 1, 2);

    fraHitokoto = new QGroupBox(QStringLiteral("ひとこと掲示板かどうか(&H)"), page);
    fraHitokoto->setObjectName(QStringLiteral("fraHitokoto"));
    auto* hl = new QHBoxLayout(fraHitokoto);
    const QString captions[3] = {QStringLiteral("ひとこと掲示板ではない(&1)"), QStringLiteral("左ひとこと(&2)"),
                                 QStringLiteral("右ひとこと(&3)")};
    for (int i = 0; i < 3; ++i)
        hl->addWidget(optHitokoto[i] = MakeOption(fraHitokoto, "optHitokoto", i, captions[i]));
    grid->addWidget(fraHitokoto, row++, 0, 1, 2);
    // By now row is one past the last widget. Giving that empty row the stretch keeps the controls
    // together at the top when the dialog is taller than the page needs.
    grid->setRowStretch(row, 1);

    connect(chkVisitLoad, &QCheckBox::toggled, this, &frmProperty::chkVisitLoad_Click);
    return page;
}

// Needs m_Prop set and the patrol page already built: setChecked can emit toggled, which runs
// chkVisitLoad_Click, and that looks through lstVisitLoad. If the list has no row for the board
// yet, the handler simply returns.
void frmProperty::LoadBoardPage()
{
    txtName->setText(m_Prop->Name);
    txtShortName->setText(m_Prop->ShortName);
    txtURL->setText(m_Prop->URL);
    txtHowtouseURL->setText(m_Prop->HowtouseURL);
    txtIdentifier->setText(m_Prop->Identifier);
    txtDefaultLogFile->setText(m_Prop->DefaultLogFile);
    ShowSpin(uspnMaxCount, m_Prop->MaxCount);
    chkVisitLoad->setChecked(m_Prop->VisitLoad);
    // Hitokoto runs from -1 while the buttons count from 0: -1 selects the first button, 0 the
    // second and 1 the third. SaveBoardPage subtracts the 1 again.
    SelectOption(optHitokoto, m_Prop->Hitokoto + 1);
}

bool frmProperty::CheckBoardPage()
{
    struct Required {
        QLineEdit* edit;
        const char* message;
    };
    // Checked in this order, and the first blank field ends the check with its message and the
    // focus. The identifier and the log file format are missing from the table on purpose of the
    // rule: they may be left blank.
    const Required required[] = {{txtName, "掲示板の名前が入っていません。"},
                                 {txtShortName, "掲示板の短縮名が入っていません。"},
                                 {txtURL, "URLが入っていません。"},
                                 {txtHowtouseURL, "掲示板の使い方URLが入っていません。"}};
    for (const Required& r : required)
        if (IsBlank(r.edit->text())) {
            Inform(QString::fromUtf8(r.message));
            r.edit->setFocus();
            return false;
        }
    return true;
}

// Changes the board object in memory and does not touch the table. The row itself is written later
// by WriteBoardRow, which the caller runs after OK.
void frmProperty::SaveBoardPage()
{
    m_Prop->Name = txtName->text();
    m_Prop->ShortName = txtShortName->text();
    m_Prop->URL = txtURL->text();
    m_Prop->HowtouseURL = txtHowtouseURL->text();
    m_Prop->Identifier = txtIdentifier->text();
    m_Prop->DefaultLogFile = txtDefaultLogFile->text();
    m_Prop->MaxCount = SpinValue(uspnMaxCount);
    m_Prop->VisitLoad = chkVisitLoad->isChecked();
    if (const int i = SelectedOption(optHitokoto); i >= 0)
        m_Prop->Hitokoto = i - 1;
}

// Mirrors the check box into the board's row of the patrol list. The same setting is saved from
// both places, by SaveVisitLoadPage from the list and through m_Prop->VisitLoad from the box, so
// they have to show the same state.
void frmProperty::chkVisitLoad_Click()
{
    if (syncingVisitLoad_ || !m_Prop)
        return;
    // A board outside the display order has no row in the patrol list, so there is nothing to
    // mirror and the box keeps its state alone.
    const int row = VisitLoadRowOf(m_Prop->ID());
    if (row < 0)
        return;
    // setCheckState emits itemChanged, which calls lstVisitLoad_Click. The flag makes that handler
    // return at once, so the two controls do not keep setting each other.
    syncingVisitLoad_ = true;
    lstVisitLoad->item(row)->setCheckState(chkVisitLoad->isChecked() ? Qt::Checked : Qt::Unchecked);
    syncingVisitLoad_ = false;
}

// ---- page #2, the board cookie ----

QWidget* frmProperty::MakeCookiePage()
{
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);

    fraParsonal = new QGroupBox(QStringLiteral("個人情報(&P)"), page);
    fraParsonal->setObjectName(QStringLiteral("fraParsonal"));
    auto* grid = new QGridLayout(fraParsonal);
    int row = 0;
    auto addEdit = [&](QLineEdit*& edit, const char* name, const QString& caption) {
        edit = MakeEdit(fraParsonal, name);
        grid->addWidget(MakeLabel(fraParsonal, caption, edit), row, 0);
        grid->addWidget(edit, row++, 1);
    };
    addEdit(txtPostName, "txtPostName", QStringLiteral("名前(&N):"));
    addEdit(txtMail, "txtMail", QStringLiteral("メール(&M):"));
    addEdit(txtPassword, "txtPassword", QStringLiteral("パスワード(&W):"));
    addEdit(txtHomePage, "txtHomePage", QStringLiteral("自分のホームページ(&H):"));
    InputMethodOff(txtMail, Qt::ImhEmailCharactersOnly);
    InputMethodOff(txtHomePage);
    txtPassword->setEchoMode(QLineEdit::Password);
    // QWidget::setStyle does not take ownership, so the style is made a child of the edit and goes
    // away with it. It is set on this one box, leaving the other widgets with the application's
    // style.
    auto* mask = new PasswordStyle;
    mask->setParent(txtPassword);
    txtPassword->setStyle(mask);
    // The limit also cuts text set by the program: a stored password of 12 characters shows its
    // first 8. That is why LoadCookiePage keeps the full value in storedPassword_.
    txtPassword->setMaxLength(kPasswordLength);
    ImeMode::SetOff(txtPassword, Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    cmdAllBBS = MakeButton(fraParsonal, "cmdAllBBS", QStringLiteral("全ての掲示板に適応する(&S)"));
    grid->addWidget(cmdAllBBS, row++, 1, Qt::AlignRight);
    outer->addWidget(fraParsonal);

    auto* counts = new QGridLayout;
    uspnViewCount = MakeSpin(page, "uspnViewCount", 1, 50, 20);
    uspnDownloadCount = MakeSpin(page, "uspnDownloadCount", 1, 50, 30);
    counts->addWidget(MakeLabel(page, QStringLiteral("1ページあたりの表示記事数(&V):"), uspnViewCount), 0, 0);
    counts->addWidget(uspnViewCount, 0, 1);
    counts->addWidget(MakeLabel(page, QStringLiteral("一度にダウンロードするログの記事数(&D):"), uspnDownloadCount), 1, 0);
    counts->addWidget(uspnDownloadCount, 1, 1);
    counts->setColumnStretch(2, 1);
    outer->addLayout(counts);

    auto* frames = new QHBoxLayout;
    fraViewOrder = new QGroupBox(QStringLiteral("表示順(&O)"), page);
    fraViewOrder->setObjectName(QStringLiteral("fraViewOrder"));
    auto* vl = new QVBoxLayout(fraViewOrder);
    vl->addWidget(optViewOrder[0] = MakeOption(fraViewOrder, "optViewOrder", 0, QStringLiteral("新しい → 古い(&1)")));
    vl->addWidget(optViewOrder[1] = MakeOption(fraViewOrder, "optViewOrder", 1, QStringLiteral("古い → 新しい(&2)")));
    fraNoReadView = new QGroupBox(QStringLiteral("未読読み(&R)"), page);
    fraNoReadView->setObjectName(QStringLiteral("fraNoReadView"));
    auto* nl = new QVBoxLayout(fraNoReadView);
    nl->addWidget(optNoReadView[0] = MakeOption(fraNoReadView, "optNoReadView", 0, QStringLiteral("設定しない(&4)")));
    nl->addWidget(optNoReadView[1] = MakeOption(fraNoReadView, "optNoReadView", 1, QStringLiteral("設定する(&3)")));
    frames->addWidget(fraViewOrder);
    frames->addWidget(fraNoReadView);
    outer->addLayout(frames);
    outer->addStretch(1);

    // textChanged is emitted for setText as well as for typing, so loading the page also runs
    // txtPersonal_Change.
    for (QLineEdit* e : {txtPostName, txtMail, txtPassword, txtHomePage})
        connect(e, &QLineEdit::textChanged, this, &frmProperty::txtPersonal_Change);
    connect(cmdAllBBS, &QPushButton::clicked, this, &frmProperty::cmdAllBBS_Click);
    return page;
}

void frmProperty::LoadCookiePage()
{
    txtPostName->setText(m_Prop->PostName());
    txtMail->setText(m_Prop->Mail());
    storedPassword_ = m_Prop->Password();
    txtPassword->setText(storedPassword_);
    txtHomePage->setText(m_Prop->HomePage());
    // Must come after the setText calls above, since these enable the button through
    // txtPersonal_Change. Set earlier, the button would come up enabled although the user has
    // edited nothing.
    cmdAllBBS->setEnabled(false);
    ShowSpin(uspnViewCount, m_Prop->ViewCount());
    ShowSpin(uspnDownloadCount, m_Prop->DownloadCount());
    SelectOption(optViewOrder, m_Prop->ViewOrder());
    SelectOption(optNoReadView, m_Prop->NoReadView());
}

// Keeps a long stored password from being cut to what the box can hold. With "abcdefghij" stored,
// the box shows "abcdefgh"; untouched, the result is the full 10 characters. setText clears the
// modified flag and user edits set it, so someone who retypes the same 8 characters gets exactly
// those 8.
QString frmProperty::PasswordText() const
{
    const QString shown = txtPassword->text();
    if (!txtPassword->isModified() && shown == storedPassword_.left(kPasswordLength))
        return storedPassword_;
    return shown;
}

void frmProperty::SaveCookiePage()
{
    m_Prop->setPostName(txtPostName->text());
    m_Prop->setMail(txtMail->text());
    m_Prop->setPassword(PasswordText());
    m_Prop->setHomePage(txtHomePage->text());
    m_Prop->setViewCount(SpinValue(uspnViewCount));
    m_Prop->setDownloadCount(SpinValue(uspnDownloadCount));
    // A stored order or unread mode without a button of its own stays as it is.
    if (const int i = SelectedOption(optViewOrder); i >= 0)
        m_Prop->setViewOrder(i);
    if (const int i = SelectedOption(optNoReadView); i >= 0)
        m_Prop->setNoReadView(i);
}

void frmProperty::txtPersonal_Change()
{
    cmdAllBBS->setEnabled(true);
}

// Applies the four personal fields at the click, without waiting for OK, so Cancel does not take
// them back. View count, download count, display order and unread mode are left out and stay as
// each board has them.
void frmProperty::cmdAllBBS_Click()
{
    const QString postName = txtPostName->text();
    const QString mail = txtMail->text();
    const QString password = PasswordText();
    const QString homePage = txtHomePage->text();
    Guarded(
        [&] {
            auto rs = Snapshot(QStringLiteral("SELECT BBS_ID FROM BBS"));
            // One object is reused for the whole loop. GetProperty must come first in each round,
            // because it switches the object to the next board before the setters run.
            CBBSProperty bbs;
            for (; !rs->isEOF(); rs->MoveNext()) {
                bbs.GetProperty(rs->Fields(QStringLiteral("BBS_ID")).Value().toInt(), mdlMain::gDB);
                bbs.setPostName(postName);
                bbs.setMail(mail);
                bbs.setPassword(password);
                bbs.setHomePage(homePage);
            }
            rs->Close();
            // Reached only when the loop has run through. If an error stops it, Guarded shows the
            // message and the button stays enabled, so the user can try again.
            cmdAllBBS->setEnabled(false);
        },
        QStringLiteral("全ての掲示板に適応できませんでした。"));
}

// ---- page #6, the patrol list ----

QWidget* frmProperty::MakeVisitLoadPage()
{
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    lstVisitLoad = new QListWidget(page);
    lstVisitLoad->setObjectName(QStringLiteral("lstVisitLoad"));
    l->addWidget(MakeLabel(page, QStringLiteral("巡回受信をする掲示板(&V):"), lstVisitLoad));
    l->addWidget(lstVisitLoad, 1);
    l->addWidget(MakeLabel(page, QStringLiteral("表示対象外の掲示板は巡回受信の対象として指定できません。")));
    // itemChanged reports a changed check mark whether the user or the program set it. Code that
    // alters rows therefore either blocks the list's signals or sets syncingVisitLoad_.
    connect(lstVisitLoad, &QListWidget::itemChanged, this, [this] { lstVisitLoad_Click(); });
    return page;
}

// Linear search by id, because a row's position shifts whenever the order page adds or removes a
// board. The result holds only until the next such change.
int frmProperty::VisitLoadRowOf(int32_t id) const
{
    for (int i = 0; i < lstVisitLoad->count(); ++i)
        if (IdOf(lstVisitLoad->item(i)) == id)
            return i;
    return -1;
}

namespace {
QListWidgetItem* MakeVisitLoadRow(const QString& name, int32_t id, bool checked)
{
    QListWidgetItem* item = MakeRow(name, id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}
} // namespace

// Lists the displayed boards, those with a ListOrder of 0 or more. The ascending BBS_ID order is
// relied on later: cmdAdd_Click finds the place for a new row by looking for the first larger id.
void frmProperty::LoadVisitLoadPage()
{
    const QSignalBlocker block(lstVisitLoad);
    lstVisitLoad->clear();
    auto rs = Snapshot(QStringLiteral("SELECT BBS_ID, BBS_Name, VisitLoad") + QStringLiteral("  FROM BBS") +
                       QStringLiteral(" WHERE ListOrder >= 0") + QStringLiteral(" ORDER BY BBS_ID"));
    for (; !rs->isEOF(); rs->MoveNext())
        lstVisitLoad->addItem(MakeVisitLoadRow(rs->Fields(QStringLiteral("BBS_Name")).Value().toString(),
                                               rs->Fields(QStringLiteral("BBS_ID")).Value().toInt(),
                                               rs->Fields(QStringLiteral("VisitLoad")).Value().toBool()));
    rs->Close();
}

// The reverse of chkVisitLoad_Click, and active only in mode 0. It runs for a change in any row
// but copies just the state of the board being edited, so ticking another board leaves the check
// box as it is.
void frmProperty::lstVisitLoad_Click()
{
    if (syncingVisitLoad_ || !m_Prop || m_Mode != 0)
        return;
    const int row = VisitLoadRowOf(m_Prop->ID());
    if (row < 0)
        return;
    syncingVisitLoad_ = true;
    chkVisitLoad->setChecked(lstVisitLoad->item(row)->checkState() == Qt::Checked);
    syncingVisitLoad_ = false;
}

void frmProperty::SaveVisitLoadPage()
{
    // Clears the flag on every board first, including hidden ones that have no row here, so the
    // second statement needs to name just the checked ones. With 3 and 7 checked it ends in "WHERE
    // BBS_ID IN (3,7)"; with none checked the reset alone is the result.
    mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS") + QStringLiteral("   SET VisitLoad = False"));
    QList<int32_t> checked;
    for (int i = 0; i < lstVisitLoad->count(); ++i)
        if (lstVisitLoad->item(i)->checkState() == Qt::Checked)
            checked << IdOf(lstVisitLoad->item(i));
    if (!checked.isEmpty())
        mdlMain::gDB->Execute(QStringLiteral("UPDATE BBS") + QStringLiteral("   SET VisitLoad = True") +
                              QStringLiteral(" WHERE BBS_ID IN (") + IdList(checked));
}

// ---- page #7, the display order ----

QWidget* frmProperty::MakeOrderPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    lstOrder = new QListWidget(page);
    lstOrder->setObjectName(QStringLiteral("lstOrder"));
    lstAll = new QListWidget(page);
    lstAll->setObjectName(QStringLiteral("lstAll"));
    grid->addWidget(MakeLabel(page, QStringLiteral("表示される掲示板(&V):"), lstOrder), 0, 0);
    grid->addWidget(MakeLabel(page, QStringLiteral("登録されている掲示板(&T):"), lstAll), 0, 2);
    grid->addWidget(lstOrder, 1, 0);
    grid->addWidget(lstAll, 1, 2);
    auto* buttons = new QVBoxLayout;
    cmdAdd = MakeButton(page, "cmdAdd", QStringLiteral("← 追加(&A)"));
    cmdDelete = MakeButton(page, "cmdDelete", QStringLiteral("削除(&R) →"));
    cmdUp = MakeButton(page, "cmdUp", QStringLiteral("↑ 上へ(&U)"));
    cmdDown = MakeButton(page, "cmdDown", QStringLiteral("↓ 下へ(&D)"));
    buttons->addStretch(1);
    for (QPushButton* b : {cmdAdd, cmdDelete, cmdUp, cmdDown})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    connect(lstOrder, &QListWidget::itemSelectionChanged, this, &frmProperty::lstOrder_Click);
    connect(lstAll, &QListWidget::itemSelectionChanged, this, &frmProperty::lstAll_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmProperty::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmProperty::cmdDelete_Click);
    connect(cmdUp, &QPushButton::clicked, this, &frmProperty::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &frmProperty::cmdDown_Click);
    return page;
}

// Rebuilds the two lists from table BBS: boards with a ListOrder of 0 or more on the left, the
// rest on the right with one separator as their last row. A row's index in lstOrder stands for its
// ListOrder, and separators are not stored but recovered from gaps in the numbers.
void frmProperty::LoadOrderPage()
{
    lstOrder->clear();
    lstAll->clear();
    auto rs = Snapshot(QStringLiteral("SELECT BBS_ID, BBS_Name, ListOrder") + QStringLiteral("  FROM BBS") +
                       QStringLiteral(" WHERE ListOrder >= 0") + QStringLiteral(" ORDER BY ListOrder"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t order = rs->Fields(QStringLiteral("ListOrder")).Value().toInt();
        // Fills gaps with separators. Boards stored at 0, 1 and 3 give board, board, separator,
        // board: when 3 is read the list holds two rows, so one separator is added first. Two
        // boards with the same number need no filling and simply follow each other.
        while (lstOrder->count() < order)
            lstOrder->addItem(MakeRow(kSeparator, -1));
        lstOrder->addItem(MakeRow(rs->Fields(QStringLiteral("BBS_Name")).Value().toString(),
                                  rs->Fields(QStringLiteral("BBS_ID")).Value().toInt()));
    }
    rs->Close();
    rs = Snapshot(QStringLiteral("SELECT BBS_ID, BBS_Name") + QStringLiteral("  FROM BBS") +
                  QStringLiteral(" WHERE ListOrder < 0") + QStringLiteral(" ORDER BY BBS_ID"));
    for (; !rs->isEOF(); rs->MoveNext())
        lstAll->addItem(MakeRow(rs->Fields(QStringLiteral("BBS_Name")).Value().toString(),
                                rs->Fields(QStringLiteral("BBS_ID")).Value().toInt()));
    rs->Close();
    // This row is the source for new separators and must stay last; cmdDelete_Click inserts
    // returning boards before it.
    lstAll->addItem(MakeRow(kSeparator, -1));
    lstOrder->setCurrentRow(-1);
    lstAll->setCurrentRow(-1);
    // Called directly because clearing a selection that is already empty emits no signal, and the
    // buttons would then keep their earlier state.
    ChangeOrderButtonEnabled();
}

// Up needs a row above and Down a row below. In a list of three, row 0 enables Down alone, row 1
// both and row 2 Up alone; without a selection all three buttons of this list are off.
void frmProperty::ChangeOrderButtonEnabled()
{
    const int order = SelectedRow(lstOrder);
    cmdAdd->setEnabled(SelectedRow(lstAll) >= 0);
    cmdDelete->setEnabled(order >= 0);
    cmdUp->setEnabled(order > 0);
    cmdDown->setEnabled(order >= 0 && order < lstOrder->count() - 1);
}

void frmProperty::lstOrder_Click() { ChangeOrderButtonEnabled(); }
void frmProperty::lstAll_Click() { ChangeOrderButtonEnabled(); }

// Moves the selected board from lstAll to lstOrder and gives it a row in the patrol list, since
// displayed boards can be patrolled. A separator is copied instead and stays in lstAll, so it can
// be added as often as wanted.
void frmProperty::cmdAdd_Click()
{
    const int a = SelectedRow(lstAll);
    if (a < 0)
        return;
    Guarded(
        [&] {
            const QString text = lstAll->item(a)->text();
            const int32_t id = IdOf(lstAll->item(a));
            const int selected = SelectedRow(lstOrder);
            // Goes below the selected row, or to the end without a selection. As the new row
            // becomes the selected one, adding several boards in turn keeps them in the order they
            // were added.
            const int at = selected >= 0 ? selected + 1 : lstOrder->count();
            lstOrder->insertItem(at, MakeRow(text, id));
            lstOrder->setCurrentRow(at);
            if (id != -1) {
                delete lstAll->takeItem(a);
                // The separator is still in lstAll, so the count is at least 1 and the index
                // cannot fall to -1. Taking row 1 of three leaves two rows and selects row 1, the
                // one that moved up.
                lstAll->setCurrentRow(std::min(a, lstAll->count() - 1));
                // Looks for the first patrol row with a larger id, keeping that list ascending: id
                // 5 goes before 7 in 2, 4, 7. Without a larger id it goes to the end.
                int before = lstVisitLoad->count();
                for (int i = 0; i < lstVisitLoad->count(); ++i)
                    if (IdOf(lstVisitLoad->item(i)) > id) {
                        before = i;
                        break;
                    }
                // The patrol row starts with the flag stored in the table, because a board in
                // lstAll has no check mark to copy. A board no longer in the table starts
                // unchecked.
                auto rs = Snapshot(QStringLiteral("SELECT VisitLoad") + QStringLiteral("  FROM BBS") +
                                   QStringLiteral(" WHERE BBS_ID = ") + QString::number(id));
                const bool checked = !rs->isEOF() && rs->Fields(QStringLiteral("VisitLoad")).Value().toBool();
                rs->Close();
                const QSignalBlocker block(lstVisitLoad);
                lstVisitLoad->insertItem(before, MakeVisitLoadRow(text, id, checked));
            }
        },
        QStringLiteral("掲示板を追加できませんでした。"));
    ChangeOrderButtonEnabled();
}

// Undoes cmdAdd_Click: a board returns to lstAll at its place by id and loses its patrol row. A
// separator is just dropped, as its source is still in lstAll.
void frmProperty::cmdDelete_Click()
{
    const int d = SelectedRow(lstOrder);
    if (d < 0)
        return;
    QListWidgetItem* row = lstOrder->item(d);
    const int32_t id = IdOf(row);
    if (id != -1) {
        // Ascending BBS_ID, the source separator always last.
        int at = lstAll->count() - 1;
        for (int i = 0; i < lstAll->count() - 1; ++i)
            if (IdOf(lstAll->item(i)) > id) {
                at = i;
                break;
            }
        lstAll->insertItem(at, MakeRow(row->text(), id)); // the selection stays where it was
    }
    // Frees the item that row points to, so its text and id have to be read before this. The code
    // below uses the copied id.
    delete lstOrder->takeItem(d);
    // The row that moved up gets the selection, or the new last row when the last one was removed:
    // from five rows, deleting row 4 selects row 3. This lets the user delete repeatedly.
    if (lstOrder->count() > 0)
        lstOrder->setCurrentRow(std::min(d, lstOrder->count() - 1));
    if (id != -1)
        if (const int v = VisitLoadRowOf(id); v >= 0) {
            const QSignalBlocker block(lstVisitLoad);
            delete lstVisitLoad->takeItem(v);
        }
    ChangeOrderButtonEnabled();
}

// Inserts a copy above, selects it and then removes the original. For A, B, C with C selected (i =
// 2) the list becomes A, C, B, C; the original has been pushed to i + 1 = 3 and is taken out,
// leaving A, C, B.
void frmProperty::cmdUp_Click()
{
    const int i = SelectedRow(lstOrder);
    if (i > 0) {
        QListWidgetItem* item = lstOrder->item(i);
        lstOrder->insertItem(i - 1, MakeRow(item->text(), IdOf(item)));
        lstOrder->setCurrentRow(i - 1);
        delete lstOrder->takeItem(i + 1);
    }
    ChangeOrderButtonEnabled();
}

// The copy goes to i + 2, below the next row, because the original still takes up row i. For A, B,
// C with A selected it becomes A, B, A, C; taking row 0 gives B, A, C, and the selected copy
// slides to row 1.
void frmProperty::cmdDown_Click()
{
    const int i = SelectedRow(lstOrder);
    if (i >= 0 && i < lstOrder->count() - 1) {
        QListWidgetItem* item = lstOrder->item(i);
        lstOrder->insertItem(i + 2, MakeRow(item->text(), IdOf(item)));
        lstOrder->setCurrentRow(i + 2);
        delete lstOrder->takeItem(i);
    }
    ChangeOrderButtonEnabled();
}

// Refuses an order made of separators alone, and one without the board in m_Prop. The second rule
// also guarantees that SaveOrderPage finds a position for that board instead of -1.
bool frmProperty::CheckOrderPage()
{
    bool anyBoard = false, current = false;
    for (int i = 0; i < lstOrder->count(); ++i) {
        const int32_t id = IdOf(lstOrder->item(i));
        anyBoard = anyBoard || id != -1;
        current = current || id == m_Prop->ID();
    }
    if (!anyBoard) {
        Inform(QStringLiteral("掲示板が選択されていません。"));
        return false;
    }
    if (!current) {
        Inform(QStringLiteral("現在選択されている[") + m_Prop->Name + QStringLiteral("]は必ず選択してください。"));
        return false;
    }
    return true;
}

void frmProperty::SaveOrderPage()
{
    dao::Database& db = *mdlMain::gDB;
    // Hides every board first, so one that is in neither list ends up hidden rather than keeping
    // an old number that could clash with a new one.
    db.Execute(QStringLiteral("UPDATE BBS") + QStringLiteral("   SET ListOrder = -1"));
    int32_t currentOrder = -1;
    for (int i = 0; i < lstOrder->count(); ++i) {
        const int32_t id = IdOf(lstOrder->item(i));
        // A separator carries -1 instead of a board's id, so it merely uses up the number i. That
        // gap is what LoadOrderPage turns back into a separator; separators after the last board
        // leave no gap before a board and are gone at the next load.
        db.Execute(QStringLiteral("UPDATE BBS") + QStringLiteral("   SET ListOrder = ") + QString::number(i) +
                   QStringLiteral(" WHERE BBS_ID = ") + QString::number(id));
        if (id == m_Prop->ID() && currentOrder < 0)
            currentOrder = i;
    }
    // Boards taken off the display may not be patrolled, so their flag is cleared here too. The
    // separator is skipped, as it stands for no board.
    QList<int32_t> hidden;
    for (int i = 0; i < lstAll->count(); ++i)
        if (const int32_t id = IdOf(lstAll->item(i)); id != -1)
            hidden << id;
    if (!hidden.isEmpty())
        db.Execute(QStringLiteral("UPDATE BBS") + QStringLiteral("   SET VisitLoad = False") +
                   QStringLiteral(" WHERE BBS_ID IN (") + IdList(hidden));
    // The object has to carry the new position, because on the board face the caller writes its
    // row after OK, and an old ListOrder there would undo what was just stored.
    m_Prop->ListOrder = currentOrder;
}
