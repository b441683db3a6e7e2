#pragma once
// The key editor's text area: a rich-edit window that keeps its text in
// UTF-16, with its options, its language and code page, the 8-bit text of
// that code page, and its lines read and set as 8-bit and as wide lists.
#include <windows.h>
// After windows.h.
#include <richedit.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/wide_strings.h"

namespace ui {

class RichEditControl;

// The control's lines as 8-bit text in its code page. A line is added at the
// end only; single lines are not inserted, replaced or deleted.
class RichEditStrings {
  public:
    explicit RichEditStrings(RichEditControl& control) : control_(control) {}
    int32_t GetCount() const;
    std::string Get(int32_t index) const;
    int32_t Add(std::string_view text);
    void Clear();
    // Every line followed by CR LF.
    std::string GetTextStr() const;
    // One line per line of the text; CR LF, CR or LF ends one.
    void SetTextStr(std::string_view text);
    void BeginUpdate();
    void EndUpdate();

  private:
    RichEditControl& control_;
    int32_t updateCount_ = 0;
};

// The control's lines in UTF-16, as the wide string list the rest of the
// program uses. A line is added at the end only.
class WideRichEditStrings final : public console::WideStrings {
  public:
    explicit WideRichEditStrings(RichEditControl& control) : control_(control) {}
    std::u16string Get(int32_t index) const override;
    int32_t GetCount() const override;
    void Insert(int32_t index, std::u16string_view text) override;
    void Delete(int32_t) override {}
    void Clear() override;
    void SetUpdateState(bool updating) override;
    // No change notice comes per line while the whole text is set.
    void SetTextStr(std::u16string_view text) override;
    // Selection notices wait until the other list is added.
    void AddStrings(const console::WideStrings& other) override;

  private:
    RichEditControl& control_;
};

class RichEditControl {
  public:
    // What the window hears of: changes, selection changes, size requests,
    // protected text and links.
    static constexpr DWORD kEventMask =
        ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE | ENM_PROTECTED | ENM_LINK;

    RichEditControl();
    ~RichEditControl();
    RichEditControl(const RichEditControl&) = delete;
    RichEditControl& operator=(const RichEditControl&) = delete;

    // Takes over a made rich-edit window: its messages pass through the
    // control, and the event mask and options are applied. False when the
    // window is not one.
    bool Attach(HWND window);
    HWND Window() const { return window_; }

    bool ShowSelectionBar() const { return showSelectionBar_; }
    void SetShowSelectionBar(bool on);
    int32_t UndoLimit() const { return undoLimit_; }
    void SetUndoLimit(int32_t limit);
    uint16_t Language() const { return language_; }
    // The language's ANSI code page becomes the control's.
    void SetLanguage(uint16_t language);
    uint32_t CodePage() const { return codePage_; }
    uint8_t LangOptions() const { return langOptions_; }
    void SetLangOptions(uint8_t options);

    // The whole text in the control's code page, for 8-bit callers. (The
    // window itself is wide: an 8-bit message would reach it converted
    // with the system's code page, not the control's.)
    void SetText(std::string_view text);
    std::string Text() const;

    void SetWideText(std::u16string_view text);
    // Paragraphs end in a carriage return.
    std::u16string GetWideText() const;
    std::u16string GetSelWideText() const;
    // Replaces the selection, as one step that can be undone.
    void InsertWideText(std::u16string_view text);

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    RichEditStrings Lines;
    WideRichEditStrings WideLines;

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT PassOn(UINT message, WPARAM wParam, LPARAM lParam) const;

    HWND window_ = nullptr;
    WNDPROC windowProc_ = nullptr;
    bool showSelectionBar_ = false;
    int32_t undoLimit_ = 100;
    uint16_t language_ = 0;
    uint32_t codePage_ = 0;
    uint8_t langOptions_ = IMF_AUTOFONT;
};

}  // namespace ui
