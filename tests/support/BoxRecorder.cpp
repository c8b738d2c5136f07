/*
 * Takes the place of the current interaction handler while a recorder exists, then puts the former
 * one back. Each kind of request follows the same path: fill a Box, store it, call onBox, then
 * work out the answer. Since the answer is looked up last, onBox can still queue the reply to the
 * very box it is being shown.
 */
#include "support/BoxRecorder.h"

using namespace Interaction;

BoxRecorder::BoxRecorder() : previous_(CurrentHandler())
{
    SetHandler(this);
}

BoxRecorder::~BoxRecorder()
{
    // Nested recorders must go in reverse order of creation, or a handler already destroyed could
    // be put back. Null is set when the remembered handler has this object's own address.
    SetHandler(previous_ == this ? nullptr : previous_);
}

QStringList BoxRecorder::prompts() const
{
    QStringList out;
    for (const Box& b : boxes_)
        if (b.kind == Kind::MsgBox)
            out << b.prompt;
    return out;
}

std::vector<BoxRecorder::Box> BoxRecorder::of(Kind k) const
{
    std::vector<Box> out;
    for (const Box& b : boxes_)
        if (b.kind == k)
            out.push_back(b);
    return out;
}

int BoxRecorder::msgBox(const QString& prompt, int style, const QString& title)
{
    Box b;
    b.kind = Kind::MsgBox;
    b.prompt = prompt;
    b.title = title;
    b.style = style;
    b.buttons = ButtonsOf(style);
    b.icon = IconOf(style);
    b.defaultButton = DefaultButtonOf(style);
    boxes_.push_back(b);
    // Gets the local copy, so the callback may call clear() or raise another box without
    // invalidating what it was given.
    if (onBox)
        onBox(b);
    if (!msgAnswers_.empty()) {
        int r = msgAnswers_.front();
        msgAnswers_.pop_front();
        return r;
    }
    return ResultOfButton(b.buttons, b.defaultButton);
}

QString BoxRecorder::inputBox(const QString& prompt, const QString& title,
                              const QString& defaultText, bool* cancelled)
{
    Box b;
    b.kind = Kind::InputBox;
    b.prompt = prompt;
    b.title = title;
    b.defaultText = defaultText;
    boxes_.push_back(b);
    if (onBox)
        onBox(b);
    // A null default is swapped for a non-null text, because a null answer counts as Cancel below.
    QString answer = defaultText.isNull() ? QString(QLatin1String("")) : defaultText;
    if (!inputAnswers_.empty()) {
        answer = inputAnswers_.front();
        inputAnswers_.pop_front();
    }
    if (cancelled)
        *cancelled = answer.isNull();
    return answer.isNull() ? QString() : answer;
}

bool BoxRecorder::shellOpen(const QString& verb, const QString& file, const QString& parameters,
                            const QString& directory)
{
    Box b;
    b.kind = Kind::Shell;
    b.verb = verb;
    b.file = file;
    b.parameters = parameters;
    b.directory = directory;
    boxes_.push_back(b);
    if (onBox)
        onBox(b);
    return shellResult_;
}
