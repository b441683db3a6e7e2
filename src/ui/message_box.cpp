/*
 * Sends each kind of modal box through a replaceable function pointer held in one file-level
 * record, whose defaults answer without showing anything: Ok for plain and captioned boxes, No or
 * Cancel for questions, Cancel for Retry/Cancel. Every show counts itself in BoxesShown before
 * calling the installed function. Each setter returns the function it replaced so that a caller
 * can put it back, and passing nullptr reinstates the default instead of leaving a null to call.
 */
#include "ui/message_box.h"
namespace ui {
namespace {

int SilentMessageBox(std::string_view) {
    return MessageBoxOk;
}

// Cancel when the box offers it, otherwise No; never Yes, so nothing is accepted without a real
// answer.
int UnansweredQuestion(std::string_view, std::string_view, bool withCancel) {
    return withCancel ? MessageBoxCancel : MessageBoxNo;
}

int SilentCaptionedBox(std::string_view, std::string_view) {
    return MessageBoxOk;
}

int UnansweredRetry(std::string_view, std::string_view) {
    return MessageBoxCancel;
}

struct MessageBoxSeam {
    MessageBoxFunction Show = SilentMessageBox;
    QuestionBoxFunction Ask = UnansweredQuestion;
    CaptionedBoxFunction ShowCaptioned = SilentCaptionedBox;
    RetryBoxFunction AskRetry = UnansweredRetry;
};
MessageBoxSeam MessageBoxState;
// Counts calls, not answers: it is raised before the installed function runs, so a box answered by
// a silent default still counts.
unsigned BoxesShown = 0;

}  // namespace

unsigned MessageBoxesShown() {
    return BoxesShown;
}

void NoteMessageBoxShown() {
    ++BoxesShown;
}

int LangMessageBoxShort(std::string_view text) {
    // The box takes a short string.
    if (text.size() > 255) text = text.substr(0, 255);
    NoteMessageBoxShown();
    return MessageBoxState.Show(text);
}

MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction show) {
    MessageBoxFunction previous = MessageBoxState.Show;
    MessageBoxState.Show = show ? show : SilentMessageBox;
    return previous;
}

int QuestionBox(std::string_view text, std::string_view caption, bool withCancel) {
    NoteMessageBoxShown();
    return MessageBoxState.Ask(text, caption, withCancel);
}

QuestionBoxFunction SetQuestionBoxFunction(QuestionBoxFunction show) {
    QuestionBoxFunction previous = MessageBoxState.Ask;
    MessageBoxState.Ask = show ? show : UnansweredQuestion;
    return previous;
}

int CaptionedMessageBox(std::string_view text, std::string_view caption) {
    NoteMessageBoxShown();
    return MessageBoxState.ShowCaptioned(text, caption);
}

CaptionedBoxFunction SetCaptionedBoxFunction(CaptionedBoxFunction show) {
    CaptionedBoxFunction previous = MessageBoxState.ShowCaptioned;
    MessageBoxState.ShowCaptioned = show ? show : SilentCaptionedBox;
    return previous;
}

int RetryCancelBox(std::string_view text, std::string_view caption) {
    NoteMessageBoxShown();
    return MessageBoxState.AskRetry(text, caption);
}

RetryBoxFunction SetRetryBoxFunction(RetryBoxFunction show) {
    RetryBoxFunction previous = MessageBoxState.AskRetry;
    MessageBoxState.AskRetry = show ? show : UnansweredRetry;
    return previous;
}

}  // namespace ui
