#pragma once
// A benchmark's stand-in for the user: every box gets its default button, every input box its
// default text; start-up asks about a new database and its folders.

#include "platform/Interaction.h"

class DefaultAnswers : public Interaction::Handler {
public:
    int msgBox(const QString&, int style, const QString&) override
    {
        return Interaction::ResultOfButton(style & 0xF, Interaction::DefaultButtonOf(style));
    }
    QString inputBox(const QString&, const QString&, const QString& defaultText, bool* cancelled) override
    {
        if (cancelled)
            *cancelled = false;
        return defaultText;
    }
    bool shellOpen(const QString&, const QString&, const QString&, const QString&) override { return true; }
};
