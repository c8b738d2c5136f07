#pragma once

#include "platform/Interaction.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// Records every message box, input box and shell request and answers them: from the queued
// answers first, else message boxes with their default button, input boxes with their default
// text, shell requests with success. Installed for its lifetime.
class BoxRecorder : public Interaction::Handler {
public:
    enum class Kind { MsgBox, InputBox, Shell };
    struct Box {
        Kind kind = Kind::MsgBox;
        QString prompt;      // message / input prompt
        QString title;
        int style = 0;       // full MsgBox style value
        int buttons = 0;     // Interaction::ButtonsOf(style)
        int icon = 0;        // Interaction::IconOf(style)
        int defaultButton = 1;
        QString defaultText; // input boxes
        QString verb, file, parameters, directory; // shell requests
    };

    BoxRecorder();
    ~BoxRecorder() override;

    // Answers, taken in order by message boxes (a MsgBoxResult) and input boxes (a text;
    // a null QString stands for Cancel).
    void answerMsgBox(int result) { msgAnswers_.push_back(result); }
    void answerInput(const QString& text) { inputAnswers_.push_back(text); }
    void setShellResult(bool ok) { shellResult_ = ok; }
    // Called on each box as it is shown (for example to look at the screen meanwhile).
    std::function<void(const Box&)> onBox;

    const std::vector<Box>& boxes() const { return boxes_; }
    std::vector<Box> msgBoxes() const { return of(Kind::MsgBox); }
    std::vector<Box> inputBoxes() const { return of(Kind::InputBox); }
    std::vector<Box> shellRequests() const { return of(Kind::Shell); }
    QStringList prompts() const; // of the message boxes, in order
    void clear() { boxes_.clear(); }

    int msgBox(const QString& prompt, int style, const QString& title) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                     bool* cancelled) override;
    bool shellOpen(const QString& verb, const QString& file, const QString& parameters,
                   const QString& directory) override;

private:
    std::vector<Box> of(Kind k) const;
    std::vector<Box> boxes_;
    std::deque<int> msgAnswers_;
    std::deque<QString> inputAnswers_;
    bool shellResult_ = true;
    Interaction::Handler* previous_;
};
