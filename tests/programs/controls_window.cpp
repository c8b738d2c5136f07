// Shows the common controls in one small window and, given a file name, saves a picture of
// it: controls_window [out.png]. Meant to be run under a real or virtual display.
#include "controls/CMRUCombo.h"
#include "controls/uClickableLabel.h"
#include "controls/uSeparator.h"
#include "controls/uSpinButton.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

namespace {

// Hands each character straight to w as a press and release pair, without going through the window
// system. The key code is 0, so the character travels only in the event's text; a widget that
// looks at key codes would see nothing of it. sendEvent returns after w has handled the event.
void typeInto(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// Runs the event loop for at least ms milliseconds, so that showing, layout and painting get done;
// one slow handler can make it longer.
void waitFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget form;
    form.setWindowTitle(QStringLiteral("コントロールの見本"));
    auto* grid = new QGridLayout(&form);

    grid->addWidget(new QLabel(QStringLiteral("未読位置:")), 0, 0);
    auto* uspn = new uSpinButton;
    uspn->setMax(99999);
    uspn->setValue(1234);
    grid->addWidget(uspn, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("検索:")), 1, 0);
    auto* cmb = new QComboBox;
    // Declared after form, so it is destroyed before form deletes cmb, which the grid makes a
    // child of form.
    CMRUCombo mru;
    mru.setComboBox(cmb);
    mru.setMax(10);
    for (const char* t : {"りんごパイの作り方", "りんごタルト", "みかん"})
        mru.AddMRU(QString::fromUtf8(t), false);
    cmb->setEditText(QString());
    grid->addWidget(cmb, 1, 1);

    grid->addWidget(new QLabel(QStringLiteral("ホームページ:")), 2, 0);
    auto* ucl = new uClickableLabel;
    ucl->Label()->setText(QStringLiteral("https://example.org/~掲示板/"));
    grid->addWidget(ucl, 2, 1);

    auto* sep = new uSeparator;
    sep->setAspect(uSeparator::AspectVertical);
    sep->setSideMin(100);
    auto* list = new QPlainTextEdit(QStringLiteral("一覧\n#001000123 こんにちは\n#001000124 Re: こんにちは"));
    auto* view = new QPlainTextEdit(QStringLiteral("本文\n> 引用された行\nお返事ありがとうございます。"));
    sep->setMinimumHeight(140);
    grid->addWidget(sep, 3, 0, 1, 2);
    // The two panes are never added to the grid; they reach the window only through this call.
    sep->Initialize(list, view);

    form.resize(520, 300);
    form.show();
    form.activateWindow();
    waitFor(300);
    // Set after the window is shown and has settled, when the layout has given sep its real size.
    sep->setParsent(40);

    cmb->lineEdit()->setFocus();
    // Two of the three entries added above begin with this character.
    typeInto(cmb->lineEdit(), QStringLiteral("り"));
    // The pointer over the link shows its hover look.
    QCursor::setPos(ucl->Label()->mapToGlobal(QPoint(5, 5)));
    waitFor(300);

    if (argc > 1) {
        // Renders the form and its child widgets, not the screen, so popups that are windows of
        // their own stay out of the picture.
        const bool ok = form.grab().save(QString::fromLocal8Bit(argv[1]));
        return ok ? 0 : 1;
    }
    return app.exec();
}
