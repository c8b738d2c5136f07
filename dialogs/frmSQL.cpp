/*
 * Drives a modal query window from opening to closing. ShowSQL fills the statement, the saved
 * query names and the table names, restores place and splitter, then blocks in exec() until a
 * handler ends the dialog through done(), which stores the geometry. The statement travels back in
 * m_Result, while m_Edited tracks whether the editor text differs from what was last loaded or
 * saved. Saved queries live in mdlMain::gDB, and cmbQuery mirrors their names; code that rebuilds
 * its items blocks its signals and then calls cmbQuery_Change itself. Layout and stored geometry
 * are in twips and become pixels at the widget calls.
 */
#include "dialogs/frmSQL.h"

#include "common/CIniFile.h"
#include "common/mdlApp.h"
#include "controls/ImeMode.h"
#include "controls/mdlControl.h"
#include "controls/mdlWindow.h"
#include "controls/uSeparator.h"
#include "dialogs/KeyPreview.h"
#include "engine/mdlMain.h"
#include "platform/Interaction.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/TableDef.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace Interaction;

namespace {

const QString kSection = QStringLiteral("SQLDialogPosition");
// At 96 dpi a pixel is 15 twips, so the design size of 5715 by 3765 comes to 381 by 251 pixels.
constexpr double kDesignWidth = 5715;  // inner size in twips
constexpr double kDesignHeight = 3765;
constexpr double kButtonsWidth = 1575;
constexpr double kExecWidth = 1275;
constexpr double kExecHeight = 330;

// The QPointer turns null when the dialog is destroyed, which can happen through the owner it was
// last parented to. Instance then builds a new window instead of returning a dangling pointer.
QPointer<frmSQL> g_instance;

// Spaces only, as the program trims names everywhere.
QString trimSpaces(const QString& s)
{
    // The range [b, e) shrinks from both ends: "  a b " has size 6, b stops at 2 and e at 5,
    // giving "a b". For a text of spaces alone b reaches e, the second loop does not run, and the
    // result is empty.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString title()
{
    return mdlApp::GetAppTitle();
}

QString runtimeErrorText(const VbError& e, const char* what)
{
    // The number, the database's own description and the caller's sentence are joined with blank
    // lines. The sentence is read as UTF-8, so a literal passed here must be encoded that way.
    return QStringLiteral("実行時エラー '") + QString::number(e.Number()) + QStringLiteral("':\r\n\r\n")
           + e.Description() + QStringLiteral("\r\n\r\n") + QString::fromUtf8(what);
}

QFont fixedPitchFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The families are tried in this order and replace the one the system font brought; the style
    // hint steers the choice when none of them is installed.
    f.setFamilies({QStringLiteral("VL Gothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                   QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(9);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Enter in the name box or the lists presses nothing.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

frmSQL* frmSQL::Instance()
{
    // The window is created without a parent; ShowSQL attaches it to the caller's form later.
    if (!g_instance)
        g_instance = new frmSQL();
    return g_instance;
}

frmSQL::frmSQL(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    cmbQuery = new QComboBox(this);
    cmbQuery->setObjectName(QStringLiteral("cmbQuery"));
    cmbQuery->setEditable(true);
    // With NoInsert, Enter in the box adds no item, so the list holds names put there by code.
    // Without a completer a typed name is not extended to a similar saved one, which would change
    // what Save or Delete acts on.
    cmbQuery->setInsertPolicy(QComboBox::NoInsert);
    cmbQuery->setCompleter(nullptr);
    ImeMode::KeepEnterForConversion(cmbQuery);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    cmdSave = button(picButtons, "cmdSave", QStringLiteral("保存(&S)"));
    cmdDelete = button(picButtons, "cmdDelete", QStringLiteral("削除(&D)"));
    cmdDelete->setEnabled(false);

    sep = new uSeparator(this);
    sep->setObjectName(QStringLiteral("sep"));
    sep->setAspect(uSeparator::AspectVertical);
    sep->setSideMin(100);

    txtSQL = new QPlainTextEdit(this);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    txtSQL->setFont(fixedPitchFont());
    txtSQL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtSQL->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtSQL->setTabChangesFocus(true);
    // Ctrl+A and Ctrl+S in the editor are handled in eventFilter.
    txtSQL->installEventFilter(this);
    ImeMode::KeepEnterForConversion(txtSQL);

    picList = new QWidget(this);
    picList->setObjectName(QStringLiteral("picList"));
    cmbTable = new QComboBox(picList);
    cmbTable->setObjectName(QStringLiteral("cmbTable"));
    lstField = new QListWidget(picList);
    lstField->setObjectName(QStringLiteral("lstField"));
    // picList is a plain QWidget without a layout, so its resize events are watched to place the
    // table box and the field list inside it.
    picList->installEventFilter(this);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);

    cmdExec = button(this, "cmdExec", QStringLiteral("実行(F5)"));
    cmdCancel = button(this, "cmdCancel", QStringLiteral("キャンセル"));
    // These sizes must be set before Form_Resize runs, because it reads both buttons' width and
    // height to lay out the bottom row.
    cmdExec->resize(toPixelsX(kExecWidth), toPixelsY(kExecHeight));
    cmdCancel->resize(toPixelsX(kExecWidth), toPixelsY(kExecHeight));

    sep->Initialize(txtSQL, picList);

    connect(cmdExec, &QPushButton::clicked, this, &frmSQL::cmdExec_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSQL::cmdCancel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmSQL::cmdSave_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSQL::cmdDelete_Click);
    connect(cmbQuery, &QComboBox::editTextChanged, this, &frmSQL::cmbQuery_Change);
    connect(cmbQuery, &QComboBox::activated, this, &frmSQL::cmbQuery_Click);
    connect(txtSQL, &QPlainTextEdit::textChanged, this, &frmSQL::txtSQL_Change);
    connect(cmbTable, &QComboBox::currentIndexChanged, this, &frmSQL::cmbTable_Click);
    connect(lstField, &QListWidget::currentRowChanged, this, &frmSQL::lstField_Click);
    connect(lstField, &QListWidget::itemDoubleClicked, this, &frmSQL::lstField_DblClick);

    // F5 with any shift keys runs the statement wherever the focus is.
    auto* preview = new KeyPreview(this, [this](QKeyEvent* e) {
        if (e->key() != Qt::Key_F5)
            return false;
        cmdExec_Click();
        return true;
    });
    // The filter sits on the application, since key events go to whichever child has the focus and
    // not to the dialog first.
    qApp->installEventFilter(preview);

    resize(toPixelsX(kDesignWidth), toPixelsY(kDesignHeight));
    // Resizing a window that is not shown yet leaves its resize event pending until it is shown,
    // so the layout is done directly.
    Form_Resize();
}

frmSQL::~frmSQL() = default;

int frmSQL::toPixelsX(double twips) const
{
    // Twips are 1/1440 inch. The result is rounded to the nearest pixel: 1275 twips at 96 dpi give
    // 85. A dpi that is not positive counts as 96.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

int frmSQL::toPixelsY(double twips) const
{
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

double frmSQL::toTwipsX(int pixels) const
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    // The result is left unrounded, so converting a pixel count to twips and back gives the same
    // count: 85 pixels at 96 dpi are 1275.0 twips and again 85.
    return pixels * 1440.0 / dpi;
}

double frmSQL::toTwipsY(int pixels) const
{
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    return pixels * 1440.0 / dpi;
}

QString frmSQL::SQLText() const
{
    QString s = txtSQL->toPlainText();
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

void frmSQL::setSQLText(const QString& text)
{
    QString s = text;
    // The pair must be replaced before the single CR. The other way round "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // This fires textChanged, so txtSQL_Change raises m_Edited even though the user typed nothing.
    // Code that loads a text clears the flag afterwards.
    txtSQL->setPlainText(s);
}

QString frmSQL::ShowSQL(const QString& DefaultSQL, QWidget* OwnerForm)
{
    // Cleared at the start so that closing by Escape or the title bar, which passes no click
    // handler, returns "" and not the statement of the previous opening.
    m_Result.clear();
    // The window flags are passed along because setParent with a parent alone would drop them and
    // embed the dialog in the form as a child widget.
    if (OwnerForm && parentWidget() != OwnerForm)
        setParent(OwnerForm, windowFlags());
    setWindowTitle(QStringLiteral("クエリー検索 - ") + title());
    setWindowIcon(OwnerForm ? OwnerForm->windowIcon() : QIcon());

    setSQLText(DefaultSQL);
    txtSQL->selectAll();

    {
        const QSignalBlocker block(cmbQuery);
        cmbQuery->clear();
        try {
            if (mdlMain::gDB)
                for (const auto& q : mdlMain::gDB->QueryDefs())
                    cmbQuery->addItem(q->Name());
        } catch (const VbError&) {
            // an unreadable list shows as empty; saving still reports its own errors
        }
        // Adding the first item to an empty combo box makes it current, so the selection is taken
        // back.
        cmbQuery->setCurrentIndex(-1);
    }
    cmbQuery->setEditText(QString());
    // Called directly because the text was already emptied while signals were blocked; setting it
    // to empty again emits nothing, and the Delete button would keep its state from the last
    // opening.
    cmbQuery_Change();
    adjustQueryDropDown();

    ShowTableList();
    sep->Initialize(txtSQL, picList);

    // Place and size: a stored value counts only when it is a whole 32-bit number.
    CIniFile* ini = mdlMain::gIni.get();
    auto stored = [ini](const char* key) -> std::optional<int32_t> {
        if (!ini)
            return std::nullopt;
        return CIniFile::ToLng(ini->Data(QLatin1String(key)));
    };
    if (ini) {
        // The reads and deletions below name no section, so they depend on this call. With
        // remembering switched off the section's keys are deleted before they are read.
        ini->setNowSection(kSection);
        if (!mdlMain::SaveSQLDialogPosition)
            for (const QString& key : ini->Keys())
                ini->DeleteData(key);
    }
    int w = toPixelsX(kDesignWidth), h = toPixelsY(kDesignHeight);
    if (auto v = stored("Width"))
        w = std::max(toPixelsX(*v), 1);
    if (auto v = stored("Height"))
        h = std::max(toPixelsY(*v), 1);
    QScreen* screen = OwnerForm && OwnerForm->screen() ? OwnerForm->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    // Centred on the owner's screen: in an area of 1920 by 1080 the design size at 96 dpi lands at
    // x 769, y 414. Left and Top then replace x and y independently of each other.
    int x = area.x() + (area.width() - w) / 2;
    int y = area.y() + (area.height() - h) / 2;
    if (auto v = stored("Left"))
        x = toPixelsX(*v);
    if (auto v = stored("Top"))
        y = toPixelsY(*v);
    setGeometry(mdlWindow::OntoNearestScreen(this, QRect(x, y, w, h)));
    // The dialog is still hidden, so its resize event is pending; the layout has to be current
    // before the separator is moved.
    Form_Resize();

    sep->MoveBar(70);
    // The offset reached by MoveBar(70) serves as the default handed to InitData, and is used as
    // it is when there is no ini.
    const int32_t offset = ini ? ini->InitData(QStringLiteral("Separator"), 1, sep->Offset()).toInt() : sep->Offset();
    sep->setOffset(offset);

    // Must come after setSQLText, which raised the flag. Otherwise picking a saved query would ask
    // about saving a statement nobody touched.
    m_Edited = false;

    exec();
    return m_Result;
}

void frmSQL::cmdExec_Click()
{
    // The text is taken before accept(), which ends the exec() loop in ShowSQL. An empty editor
    // gives the same "" as a cancel.
    m_Result = SQLText();
    accept();
}

void frmSQL::cmdCancel_Click()
{
    m_Result.clear();
    reject();
}

void frmSQL::done(int r)
{
    // accept(), reject() and closing by the title bar all arrive here, so the place is stored at
    // one point. It happens before QDialog::done hides the window, and a dialog that is not shown
    // stores nothing.
    if (isVisible())
        Form_Unload();
    QDialog::done(r);
}

void frmSQL::cmbQuery_Change()
{
    // Text made of spaces alone also enables the button; cmdDelete_Click tests the trimmed text
    // and returns.
    cmdDelete->setEnabled(!cmbQuery->currentText().isEmpty());
}

void frmSQL::txtSQL_Change()
{
    m_Edited = true;
}

void frmSQL::cmbQuery_Click()
{
    // Runs on activated, that is when the user picks an item and not when code changes the index.
    // The box already shows the picked name, so Cancel leaves that name there and the editor
    // untouched.
    if (m_Edited) {
        const int answer = MsgBox(QStringLiteral("現在編集中のSQLを保存しますか？"),
                                  vbYesNoCancel | vbInformation | vbDefaultButton1, title());
        if (answer == vbCancel)
            return;
        if (answer == vbYes) {
            const QString name = trimSpaces(InputBox(QStringLiteral("クエリー名を入力してください。"), title()));
            SaveQuery(name, SQLText());
            adjustQueryDropDown();
        }
    }
    // When the query cannot be read, the editor text and m_Edited stay as they are.
    if (auto q = GetQueryDef(cmbQuery->currentText())) {
        setSQLText(q->SQL());
        m_Edited = false;
    }
    cmbQuery_Change();
}

void frmSQL::cmdSave_Click()
{
    const QString name = trimSpaces(cmbQuery->currentText());
    if (name != cmbQuery->currentText())
        cmbQuery->setEditText(name);
    // A blank box leads to a question for the name. If that is left blank too, SaveQuery returns
    // without writing or showing a message.
    if (name.isEmpty())
        cmbQuery->setEditText(trimSpaces(InputBox(QStringLiteral("クエリー名を入力してください。"), title())));
    SaveQuery(cmbQuery->currentText(), SQLText());
    adjustQueryDropDown();
    m_Edited = false;
}

void frmSQL::cmdDelete_Click()
{
    if (trimSpaces(cmbQuery->currentText()).isEmpty())
        return;
    const QString name = cmbQuery->currentText();
    // vbDefaultButton2 makes Cancel the default, so a hasty Enter deletes nothing.
    if (MsgBox(name + QStringLiteral("を削除してもよろしいですか？\r\n"), vbOKCancel | vbInformation | vbDefaultButton2,
               title())
        != vbOK)
        return;
    DeleteQuery(name);
    adjustQueryDropDown();
}

std::shared_ptr<dao::QueryDef> frmSQL::GetQueryDef(const QString& QueryName)
{
    try {
        // No database and a failed lookup both come back as null, so callers test for null alone.
        // In SaveQuery a failed lookup therefore leads on to CreateQueryDef, whose own error is
        // shown to the user.
        return mdlMain::gDB ? mdlMain::gDB->QueryDef(QueryName) : nullptr;
    } catch (const VbError&) {
        return nullptr;
    }
}

bool frmSQL::SaveQuery(const QString& QueryName, const QString& SQL)
{
    // Returns true when the query was written. A blank name or no open database gives false
    // silently; a refused name or a database error is reported here, so callers need no message of
    // their own.
    if (QueryName.isEmpty())
        return false;
    if (QueryName.startsWith(QLatin1Char('_'))) {
        MsgBox(QStringLiteral("\"_\"で始まるクエリー名は登録できません。"), vbOKOnly | vbInformation, title());
        return false;
    }
    if (!mdlMain::gDB)
        return false;
    QString savedName = QueryName;
    try {
        if (auto existing = GetQueryDef(QueryName)) {
            if (MsgBox(QStringLiteral("既に") + QueryName + QStringLiteral("は存在します。\r\n上書きしてもよろしいですか？"),
                       vbOKCancel | vbInformation | vbDefaultButton2, title())
                == vbCancel)
                return false;
            // Checked first and replaced in one write: a text the database refuses leaves the
            // old query as it was. The query keeps its stored name, also when typed in
            // another letter case.
            existing->setSQL(SQL);
            savedName = existing->Name();
            putQueryFirst(savedName);
            // putQueryFirst puts the typed text back, so the stored spelling has to be set after
            // it: with "Daily" saved and "daily" typed, the box ends up showing "Daily".
            cmbQuery->setEditText(savedName);
            return true;
        }
        mdlMain::gDB->CreateQueryDef(QueryName, SQL);
    } catch (const VbError& e) {
        MsgBox(runtimeErrorText(e, "クエリーを保存できませんでした。"), vbOKOnly | vbInformation, title());
        return false;
    }
    putQueryFirst(savedName);
    return true;
}

bool frmSQL::DeleteQuery(const QString& QueryName)
{
    // The name is looked up in the list by exact spelling, unlike in putQueryFirst. The index
    // found stays valid until removeQueryItem, since nothing in between changes the items.
    int index = -1;
    for (int i = 0; i < cmbQuery->count(); ++i) {
        if (cmbQuery->itemText(i) == QueryName) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        MsgBox(QStringLiteral("クエリー") + QueryName + QStringLiteral("は存在しませんでした。"), vbOKOnly | vbInformation,
               title());
        return false;
    }
    try {
        if (mdlMain::gDB)
            mdlMain::gDB->DeleteQueryDef(QueryName);
    } catch (const VbError& e) {
        // gone already: the list follows the database
        if (e.Number() != dao::errItemNotFound) {
            MsgBox(runtimeErrorText(e, "クエリーを削除できませんでした。"), vbOKOnly | vbInformation, title());
            return false;
        }
    }
    removeQueryItem(index);
    return true;
}

void frmSQL::putQueryFirst(const QString& QueryName)
{
    // The text is saved because removing items and resetting the index alter it. The loop below
    // runs from the end so that a removal does not shift items still to be checked. Saving "Daily"
    // with A, Daily, B in the list gives Daily, A, B.
    const QString text = cmbQuery->currentText();
    {
        const QSignalBlocker block(cmbQuery);
        // one item per query: the database matches names without letter case
        for (int i = cmbQuery->count() - 1; i >= 0; --i)
            if (cmbQuery->itemText(i).compare(QueryName, Qt::CaseInsensitive) == 0)
                cmbQuery->removeItem(i);
        cmbQuery->insertItem(0, QueryName);
        cmbQuery->setCurrentIndex(-1);
        cmbQuery->setEditText(text);
    }
    // The blocked signals did not reach this handler, so the Delete button is brought up to date
    // by hand.
    cmbQuery_Change();
}

void frmSQL::removeQueryItem(int index)
{
    // The deleted name stays in the box, so the statement can be saved again under it. Pressing
    // Delete once more ends in DeleteQuery's message that the query does not exist.
    const QString text = cmbQuery->currentText();
    {
        const QSignalBlocker block(cmbQuery);
        cmbQuery->removeItem(index);
        cmbQuery->setCurrentIndex(-1);
        cmbQuery->setEditText(text);
    }
    cmbQuery_Change();
}

void frmSQL::adjustQueryDropDown()
{
    mdlControl::AdjustComboDropDown(cmbQuery);
}

void frmSQL::ShowTableList()
{
    int message = -1;
    {
        const QSignalBlocker block(cmbTable);
        cmbTable->clear();
        try {
            if (mdlMain::gDB) {
                for (const auto& def : mdlMain::gDB->TableDefs()) {
                    // Tables with attribute bits are left out; in DAO these include system, hidden
                    // and linked tables.
                    if (def->Attributes() != 0)
                        continue;
                    cmbTable->addItem(def->Name());
                    if (def->Name() == QLatin1String("Message"))
                        message = cmbTable->count() - 1;
                }
            }
        } catch (const VbError&) {
            // the names read so far stay
        }
        // Undoes the automatic choice of the first item. Were "Message" that item and still
        // current, selecting it below would be no change, no signal would come, and the field list
        // would stay empty.
        cmbTable->setCurrentIndex(-1);
    }
    lstField->clear();
    lblInfo->clear();
    // Done after the blocker is gone, so that currentIndexChanged runs cmbTable_Click and fills
    // the field list.
    if (message >= 0)
        cmbTable->setCurrentIndex(message);
}

void frmSQL::cmbTable_Click()
{
    ShowFieldList(cmbTable->currentText());
}

void frmSQL::ShowFieldList(const QString& TableName)
{
    // Keeps clear() from calling lstField_Click while the list is being rebuilt. Names are added
    // in the order of Fields(), which fieldAt relies on when it uses a row as an index.
    const QSignalBlocker block(lstField);
    lstField->clear();
    try {
        if (auto def = mdlMain::gDB ? mdlMain::gDB->TableDef(TableName) : nullptr)
            for (const auto& f : def->Fields())
                lstField->addItem(f->Name());
    } catch (const VbError&) {
    }
}

namespace {

std::shared_ptr<dao::Field> fieldAt(const QString& table, int row)
{
    // Null covers no selection, no database, a table that cannot be read and a row past the last
    // field, so callers need one test.
    if (row < 0 || !mdlMain::gDB)
        return nullptr;
    try {
        auto def = mdlMain::gDB->TableDef(table);
        if (!def)
            return nullptr;
        const auto fields = def->Fields();
        return row < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(row)] : nullptr;
    } catch (const VbError&) {
        return nullptr;
    }
}

} // namespace

void frmSQL::lstField_Click()
{
    QString info;
    if (auto f = fieldAt(cmbTable->currentText(), lstField->currentRow())) {
        try {
            // In DAO a field has a Description property only once one has been set, so an error
            // here means there is nothing to show.
            info = f->Properties(QStringLiteral("Description")).toString();
        } catch (const VbError&) {
            info.clear();
        }
    }
    lblInfo->setText(info);
}

void frmSQL::lstField_DblClick()
{
    const int row = lstField->currentRow();
    if (row < 0)
        return;
    const QString name = lstField->item(row)->text();
    auto f = fieldAt(cmbTable->currentText(), row);
    // A field that cannot be read gets type 0 and falls through to the plain " = " form.
    const int type = f ? f->Type() : 0;
    QString insert;
    int back = 0; // characters the caret stands before the end of the insert
    if (type == dao::dbText || type == dao::dbMemo) {
        insert = name + QStringLiteral(" Like '**'");
        // For "Subject" the insert is Subject Like '**', 17 characters long. Inserted at position
        // 10, the caret goes to 10 + 17 - 2 = 25, between the asterisks; for a date it goes
        // between the # signs.
        back = 2;
    } else if (type == dao::dbDate) {
        insert = name + QStringLiteral(" = ##");
        back = 1;
    } else {
        insert = name + QStringLiteral(" = ");
    }
    QTextCursor c = txtSQL->textCursor();
    // Read before insertText, which replaces any selection. ShowSQL selects the whole statement,
    // so a double-click right after opening replaces all of it.
    const int s = c.selectionStart();
    c.insertText(insert);
    c.setPosition(s + static_cast<int>(insert.size()) - back);
    // textCursor() returned a copy, so the visible caret moves when the copy is set back.
    txtSQL->setTextCursor(c);
    txtSQL->setFocus();
}

bool frmSQL::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picList && event->type() == QEvent::Resize) {
        picList_Resize();
        // The event is passed on, as picList still has to handle its own resize.
        return false;
    }
    if (watched == txtSQL && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The keypad bit is masked out and the rest compared exactly, so Ctrl+Shift+S is not taken
        // as Ctrl+S.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::ControlModifier && k->key() == Qt::Key_A) {
            mdlControl::SelectAllText(txtSQL);
            return true;
        }
        if (mods == Qt::ControlModifier && k->key() == Qt::Key_S) {
            cmdSave_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSQL::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmSQL::Form_Resize()
{
    // in twips; a window too small for its controls gives them no room rather than less
    const double W = toTwipsX(width());
    const double H = toTwipsY(height());
    const double comboHeight = toTwipsY(cmbQuery->sizeHint().height());
    const double execWidth = toTwipsX(cmdExec->width());
    const double execHeight = toTwipsY(cmdExec->height());
    const double cancelWidth = toTwipsX(cmdCancel->width());
    auto place = [this](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(toPixelsX(left), toPixelsY(top), std::max(toPixelsX(width), 0), std::max(toPixelsY(height), 0));
    };

    place(picButtons, W - (kButtonsWidth + 60), 60, kButtonsWidth, comboHeight);
    // The second button takes what is left, so no pixel is lost at odd widths: 105 pixels split
    // into 52 and 53.
    const int half = picButtons->width() / 2;
    cmdSave->setGeometry(0, 0, half, picButtons->height());
    cmdDelete->setGeometry(half, 0, picButtons->width() - half, picButtons->height());

    // At the design width of 5715 the box spans 60 to 4050 and the buttons start at 4080, a gap of
    // 30 twips.
    place(cmbQuery, 60, 60, W - (kButtonsWidth + 150), comboHeight);
    adjustQueryDropDown();

    const double sepTop = comboHeight + 120;
    // The 240 twips are 120 above the separator area, 60 between it and the buttons, and 60 below
    // them. At a height too small for this the area shrinks to 0 and the bottom row stays under
    // the name box.
    const double sepHeight = std::max(H - (comboHeight + execHeight + 240), 0.0);
    place(sep, 60, sepTop, W - 120, sepHeight);
    const double sepBottom = sepTop + sepHeight;

    place(lblInfo, 60, sepBottom + 120, W - (execWidth + cancelWidth + 240), toTwipsY(lblInfo->sizeHint().height()));
    place(cmdExec, W - (execWidth + cancelWidth + 120), sepBottom + 60, execWidth, execHeight);
    place(cmdCancel, W - (cancelWidth + 60), sepBottom + 60, cancelWidth, execHeight);
}

void frmSQL::picList_Resize()
{
    // The table box keeps its natural height and the field list gets the rest, down to 0.
    const int h = cmbTable->sizeHint().height();
    cmbTable->setGeometry(0, 0, picList->width(), h);
    lstField->setGeometry(0, h, picList->width(), std::max(picList->height() - h, 0));
}

void frmSQL::Form_Unload()
{
    CIniFile* ini = mdlMain::gIni.get();
    if (!mdlMain::SaveSQLDialogPosition || !ini)
        return;
    // geometry() leaves out the window frame, matching the setGeometry call in ShowSQL; with the
    // frame included the window would creep at each opening.
    const QRect g = geometry();
    ini->setNowSection(kSection);
    // Stored in twips, so a size keeps its physical measure when the dpi changes. At 96 dpi x 769
    // is written as 11535 and read back as 769. The separator offset is stored without conversion.
    ini->setData(QStringLiteral("Left"), QString::number(std::lround(toTwipsX(g.x()))));
    ini->setData(QStringLiteral("Top"), QString::number(std::lround(toTwipsY(g.y()))));
    ini->setData(QStringLiteral("Width"), QString::number(std::lround(toTwipsX(g.width()))));
    ini->setData(QStringLiteral("Height"), QString::number(std::lround(toTwipsY(g.height()))));
    ini->setData(QStringLiteral("Separator"), QString::number(sep->Offset()));
    ini->Save(kSection);
}
