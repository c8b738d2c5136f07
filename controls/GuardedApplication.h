#pragma once

#include <QApplication>

// The program's application object. An error that a handler lets out of an event is shown as
// a run-time error and the event loop goes on: it never reaches Qt's loop, which cannot pass
// it on and would end the program without a word.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
