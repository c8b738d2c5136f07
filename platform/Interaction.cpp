/*
 * Shows message boxes and input boxes and opens files through one replaceable handler. The public
 * functions for these forward to CurrentHandler(), which is the handler given to SetHandler() or,
 * with none set, a built-in one made of Qt dialogs and the desktop's own opener. buttonSets() is
 * the shared table behind both the boxes and ResultOfButton(): a set's number and a button's place
 * in it decide the answer.
 */
#include "platform/Interaction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <vector>

namespace Interaction {
namespace {

// Turns null by itself when the window is destroyed, so Owner() then gives no parent instead of a
// dangling one.
QPointer<QWidget> g_fallbackOwner;

// The active window owns a box; with none active (the splash never takes the focus), the
// registered window does, so that the box stands above it.
QWidget* Owner()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return g_fallbackOwner.data();
}

// The set number in a style is the index of the outer list and the order inside a set is the
// button numbering, so neither may be rearranged.
const std::vector<std::vector<int>>& buttonSets()
{
    static const std::vector<std::vector<int>> sets = {
        {vbOK},
        {vbOK, vbCancel},
        {vbAbort, vbRetry, vbIgnore},
        {vbYes, vbNo, vbCancel},
        {vbYes, vbNo},
        {vbRetry, vbCancel},
    };
    return sets;
}

class DesktopHandler final : public Handler {
public:
    int msgBox(const QString& prompt, int style, const QString& title) override
    {
        QMessageBox box(Owner());
        box.setText(prompt);
        box.setTextFormat(Qt::PlainText);
        box.setWindowTitle(title);
        switch (IconOf(style)) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        int set = ButtonsOf(style);
        if (set >= static_cast<int>(buttonSets().size()))
            set = vbOKOnly;
        const auto& results = buttonSets()[static_cast<size_t>(set)];
        // Kept parallel to results: button i answers results[i], for the default, for Escape and
        // for the click.
        std::vector<QPushButton*> buttons;
        for (int r : results) {
            QString text;
            QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
            switch (r) {
            case vbOK: text = QStringLiteral("OK"); break;
            case vbCancel: text = QStringLiteral("キャンセル"); role = QMessageBox::RejectRole; break;
            case vbAbort: text = QStringLiteral("中止(&A)"); role = QMessageBox::RejectRole; break;
            case vbRetry: text = QStringLiteral("再試行(&R)"); break;
            case vbIgnore: text = QStringLiteral("無視(&I)"); break;
            case vbYes: text = QStringLiteral("はい(&Y)"); role = QMessageBox::YesRole; break;
            case vbNo: text = QStringLiteral("いいえ(&N)"); role = QMessageBox::NoRole; break;
            }
            buttons.push_back(box.addButton(text, role));
        }
        // DefaultButtonOf() counts from 1. A third button asked of a two-button box gives 2 < 2,
        // false, and the box keeps its own default.
        size_t def = static_cast<size_t>(DefaultButtonOf(style) - 1);
        if (def < buttons.size())
            box.setDefaultButton(buttons[def]);
        // Escape answers Cancel where there is one, otherwise the only button.
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i] == vbCancel || results.size() == 1)
                box.setEscapeButton(buttons[i]);
        box.exec();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                return results[i];
        // Closed without a button (Escape with no Cancel): the last button's answer.
        return results.back();
    }

    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                     bool* cancelled) override
    {
        bool ok = false;
        QString text = QInputDialog::getText(Owner(), title, prompt,
                                             QLineEdit::Normal, defaultText, &ok);
        if (cancelled)
            *cancelled = !ok;
        return ok ? text : QString();
    }

    bool shellOpen(const QString& verb, const QString& file, const QString&,
                   const QString& directory) override
    {
        // An empty verb counts as "open"; other verbs, such as "print", are refused without
        // opening anything.
        if (verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0 && !verb.isEmpty())
            return false;
        QUrl url(file);
        // A drive letter parses as a scheme of one letter: "C:/a.txt" gives "c". So that and a
        // path with no scheme are opened as local files, and longer schemes such as http go on as
        // addresses.
        if (url.scheme().size() <= 1) {
            QFileInfo fi(file);
            if (fi.isRelative() && !directory.isEmpty())
                fi.setFile(directory + QLatin1Char('/') + file);
            url = QUrl::fromLocalFile(fi.absoluteFilePath());
        }
        return QDesktopServices::openUrl(url);
    }
};

DesktopHandler& desktopHandler()
{
    static DesktopHandler h;
    return h;
}

Handler* g_handler = nullptr;

} // namespace

// Both numbers fall back instead of failing: (4, 2) gives vbNo from the Yes/No set, (4, 3) gives
// its first button, vbYes, and (9, 1) gives vbOK.
int ResultOfButton(int buttons, int index)
{
    if (buttons < 0 || buttons >= static_cast<int>(buttonSets().size()))
        buttons = vbOKOnly;
    const auto& set = buttonSets()[static_cast<size_t>(buttons)];
    if (index < 1 || index > static_cast<int>(set.size()))
        index = 1;
    return set[static_cast<size_t>(index - 1)];
}

void SetFallbackOwner(QWidget* owner)
{
    g_fallbackOwner = owner;
}

// Keeps the pointer without owning it, so the handler must live until another is set; null brings
// back the desktop handler.
void SetHandler(Handler* handler) { g_handler = handler; }

Handler* CurrentHandler() { return g_handler ? g_handler : &desktopHandler(); }

int MsgBox(const QString& prompt, int style, const QString& title)
{
    return CurrentHandler()->msgBox(prompt, style, title);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText,
                 bool* cancelled)
{
    bool c = false;
    QString s = CurrentHandler()->inputBox(prompt, title, defaultText, &c);
    if (cancelled)
        *cancelled = c;
    return s;
}

bool ShellOpen(const QString& verb, const QString& file, const QString& parameters,
               const QString& directory)
{
    return CurrentHandler()->shellOpen(verb, file, parameters, directory);
}

void DoEvents()
{
    // Handles the events waiting now and returns without waiting for more; slots run inside this
    // call, so a caller's state can change under it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace Interaction
