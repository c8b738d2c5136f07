// Runs the program's application object with a timer handler that lets an error out, then a
// second timer. Prints each message box on stdout (and answers it), "went on" when the second
// timer ran, and ends with 0 once its loop returned.
#include "controls/GuardedApplication.h"
#include "platform/Interaction.h"
#include "platform/VbError.h"

#include <QTimer>

#include <cstdio>

namespace {

class PrintingBoxes : public Interaction::Handler {
public:
    int msgBox(const QString& prompt, int, const QString&) override
    {
        std::printf("box: %s\n", prompt.toUtf8().constData());
        std::fflush(stdout);
        return Interaction::vbOK;
    }
    QString inputBox(const QString&, const QString&, const QString&, bool* cancelled) override
    {
        if (cancelled)
            *cancelled = true;
        return QString();
    }
    bool shellOpen(const QString&, const QString&, const QString&, const QString&) override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    PrintingBoxes boxes;
    Interaction::SetHandler(&boxes);
    QTimer::singleShot(0, &app, [] { throw VbError(3265, QStringLiteral("コレクションにアイテムが見つかりません。")); });
    QTimer::singleShot(20, &app, [&app] {
        std::printf("went on\n");
        std::fflush(stdout);
        app.quit();
    });
    const int rc = app.exec();
    Interaction::SetHandler(nullptr);
    return rc;
}
