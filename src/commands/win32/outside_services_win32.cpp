#include "commands/win32/outside_services_win32.h"

#include <windows.h>
// The system headers below need windows.h first.
#include <dde.h>
#include <ddeml.h>
#include <mmsystem.h>
#include <oleauto.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/dde_client.h"
#include "commands/outside_services.h"
#include "commands/win32/mapi_fax.h"
#include "console/screen_buffer.h"
#include "console/system_services.h"
#include "console/win32/long_paths_win32.h"
#include "console/win32/message_text_win32.h"
#include "console/win32/terminal_window_win32.h"
#include "console/window_paint.h"
#include "ui/message_box.h"
#include "ui/text_prompts.h"

namespace platform {

namespace {

std::wstring W(std::u16string_view t) {
    return std::wstring(t.begin(), t.end());
}
std::u16string U(const wchar_t* t, size_t n) {
    return std::u16string(t, t + n);
}
std::u16string U(const wchar_t* t) {
    return t == nullptr ? std::u16string() : U(t, wcslen(t));
}

class ShellWin32 final : public ShellServices {
  public:
    int32_t OpenWithShell(std::u16string_view operation, std::u16string_view file,
                          std::u16string_view parameters, std::u16string_view directory,
                          int32_t show) override {
        const std::wstring op = W(operation), p = W(parameters), d = W(directory);
        // The shell takes no path of MAX_PATH characters or more; its short form may fit.
        std::wstring f;
        const console::StartPath form = console::StartablePath(W(file), f);
        if (form == console::StartPath::TooLong) return ShellPathTooLong;
        const HINSTANCE result =
            ShellExecuteW(console::TerminalWindowHandle(), op.c_str(), f.c_str(),
                          p.empty() ? nullptr : p.c_str(), d.empty() ? nullptr : d.c_str(), show);
        const auto number = static_cast<int32_t>(reinterpret_cast<INT_PTR>(result));
        // A shell that finds an existing file by neither form of its path cannot open it.
        if (form == console::StartPath::Short &&
            (number == SE_ERR_FNF || number == SE_ERR_PNF || number == ERROR_INVALID_NAME))
            return ShellPathTooLong;
        return number;
    }
    bool SetMachineKeyDefault(std::string_view key, std::u16string_view value) override {
        HKEY handle = nullptr;
        const std::string name(key);
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_SET_VALUE, &handle) !=
            ERROR_SUCCESS)
            return false;
        const std::wstring v = W(value);
        const LONG r =
            RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                           static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
        return r == ERROR_SUCCESS;
    }
    void SendFax(std::string_view number, std::string_view file,
                 std::string_view profile) override {
        const std::string n(number), f(file), p(profile);
        commands::MapiSendFax(console::TerminalWindowHandle(), n.c_str(), f.c_str(), p.c_str());
    }
};

class MediaWin32 final : public MediaServices {
  public:
    uint32_t SendMci(std::string_view command, bool notify, std::string& returnText) override {
        char reply[128] = {};
        const std::string c(command);
        const MCIERROR e = mciSendStringA(c.c_str(), reply, sizeof reply,
                                          notify ? console::TerminalWindowHandle() : nullptr);
        returnText = reply;
        return e;
    }
    std::string MciErrorText(uint32_t error) override {
        char text[128] = {};
        if (!mciGetErrorStringA(error, text, sizeof text)) return "ERROR";
        return text;
    }
    bool PlayWaveFile(std::string_view name) override {
        const std::string n(name);
        return sndPlaySoundA(n.c_str(), SND_SYNC) != FALSE;
    }
    bool PlayWaveMemory(const uint8_t* data, size_t size) override {
        if (size == 0) return false;
        return PlaySoundA(reinterpret_cast<LPCSTR>(data), nullptr, SND_MEMORY | SND_SYNC) != FALSE;
    }
    // Made wide, and named in the ANSI code page the media devices take exactly (by its short
    // form where the temporary folder's own name has characters beyond the page); none when
    // neither spells it, never a best fit, which would name another folder's file.
    std::string MakeTempFileName() override {
        wchar_t folder[MAX_PATH + 1] = {};
        wchar_t name[MAX_PATH + 1] = {};
        if (GetTempPathW(MAX_PATH + 1, folder) == 0) return {};
        if (GetTempFileNameW(folder, L"OZM", 0, name) == 0) return {};
        std::string spelt;
        if (console::SystemPathFromWide(
                std::u16string(reinterpret_cast<const char16_t*>(name), wcslen(name)), spelt))
            return spelt;
        DeleteFileW(name);
        return {};
    }
    bool RemoveFile(std::string_view name) override {
        const std::string n(name);
        return DeleteFileA(n.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    uint64_t WindowHandle() override {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(console::TerminalWindowHandle()));
    }
    TextArea Area() override {
        const auto& p = console::WindowPaint;
        TextArea a;
        a.Columns = p.VisibleCols;
        a.Rows = p.VisibleRows > 1 ? p.VisibleRows - 1 : 1;
        a.CellWidth = p.CellWidth;
        a.CellHeight = p.CellHeight;
        a.OriginX = p.LeftPad;
        a.OriginY = p.TopPad;
        return a;
    }
};

// DDEML's instance is the process's; its callback ends a conversation the
// partner closes instead of ending the program.
DWORD ddeInstance = 0;
// A conversation ended otherwise than by this side's own DdeDisconnect. Wine keeps such a
// conversation in the instance for good, and refuses every later DdeConnect to the same service
// and topic because of it: the next connect starts a fresh instance.
bool ddeConversationLost = false;

// The transaction the program waits for: its answer comes to the callback while the wait pumps.
struct PendingTransaction {
    HCONV Conversation = nullptr;
    DWORD Id = 0;
    bool Done = false;
    bool Succeeded = false;
    bool WantsData = false;
    std::vector<uint8_t> Data;  // a request's answer: the library frees its handle itself
};
PendingTransaction* pendingTransaction = nullptr;

HDDEDATA CALLBACK DdeCallbackProc(UINT type, UINT, HCONV conversation, HSZ, HSZ, HDDEDATA data,
                                  ULONG_PTR, ULONG_PTR) {
    if (type == XTYP_DISCONNECT) {
        ddeConversationLost = true;
        commands::DdePartnerDisconnected(
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(conversation)));
    }
    PendingTransaction* p = pendingTransaction;
    // One transaction waits at a time: its conversation names it (libraries differ in how they
    // word the transaction's identifier).
    if (type == XTYP_XACT_COMPLETE && p != nullptr && !p->Done && conversation == p->Conversation) {
        p->Done = true;
        p->Succeeded = data != nullptr;
        if (p->WantsData && data != nullptr) {
            const DWORD size = DdeGetData(data, nullptr, 0, 0);
            p->Data.assign(size, 0);
            if (size != 0) DdeGetData(data, p->Data.data(), size, 0);
        }
    }
    // A partner that ends the conversation answers nothing more.
    if (type == XTYP_DISCONNECT && p != nullptr && !p->Done && conversation == p->Conversation)
        p->Done = true;
    return nullptr;
}

class StringHandle {
  public:
    StringHandle(std::u16string_view text) {  // NOLINT(google-explicit-constructor)
        if (text.empty()) return;
        const std::wstring w = W(text);
        handle = DdeCreateStringHandleW(ddeInstance, w.c_str(), CP_WINUNICODE);
        failed = handle == nullptr;
    }
    ~StringHandle() {
        if (handle) DdeFreeStringHandle(ddeInstance, handle);
    }
    HSZ handle = nullptr;
    bool failed = false;
};

// Hands the conversation windows any DDE message still queued from an earlier
// transaction; a conversation window drops a message no transaction awaits.
void DispatchWaitingDdeMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE))
        DispatchMessageW(&msg);
}

bool UnderWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Wine's DDE server posts a positive WM_DDE_ACK after the data of every
// request, and Wine's wait for a transaction ends at the first message for the
// conversation that is not the awaited reply: left to arrive during the next
// transaction, that acknowledgement made an EXECUTE return before the server
// had acted on it. It is posted right after the data, so it is taken here.
void TakeAcknowledgementAfterData() {
    if (!UnderWine()) return;
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) {
            const bool ack = msg.message == WM_DDE_ACK;
            DispatchMessageW(&msg);
            if (ack) return;
        }
        const DWORD waited = GetTickCount() - start;
        if (waited >= 250) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 250 - waited, QS_POSTMESSAGE);
    }
}

// Ends what the library keeps of the conversation's asynchronous transaction. Wine keeps an
// answered one queued at the head of the conversation, where it takes the replies meant for
// the transactions after it (a request then comes back empty). The identifier 0 names every
// transaction of the conversation, however a library words the one it gave.
void EndTransactions(HCONV conv) {
    DdeAbandonTransaction(ddeInstance, conv, 0);
    DdeGetLastError(ddeInstance);  // nothing left to end is no error of the command
}

class DdeWin32 final : public DdeServices {
  public:
    uint32_t Initialize() override {
        DWORD instance = 0;
        // An ANSI instance: execute commands travel as 8-bit text.
        const UINT r = DdeInitializeA(&instance, DdeCallbackProc, APPCMD_CLIENTONLY, 0);
        if (r != DMLERR_NO_ERROR) return r;
        ddeInstance = instance;
        ddeConversationLost = false;
        return 0;
    }
    void Uninitialize() override {
        if (ddeInstance) DdeUninitialize(ddeInstance);
        ddeInstance = 0;
    }
    uint64_t Connect(std::u16string_view service, std::u16string_view topic) override {
        lastError_ = 0;
        // The program holds no conversation when it connects, so a fresh instance loses nothing.
        if (ddeConversationLost) {
            Uninitialize();
            if (const uint32_t error = Initialize(); error != 0) {
                lastError_ = error;
                return 0;
            }
        }
        StringHandle s(service), t(topic);
        if (s.failed || t.failed) return 0;
        return static_cast<uint64_t>(
            reinterpret_cast<uintptr_t>(DdeConnect(ddeInstance, s.handle, t.handle, nullptr)));
    }
    void Disconnect(uint64_t conversation) override {
        // A conversation the partner has already ended is no longer the library's to end.
        if (!DdeDisconnect(reinterpret_cast<HCONV>(static_cast<uintptr_t>(conversation)))) {
            ddeConversationLost = true;
            DdeGetLastError(ddeInstance);
        }
    }
    uint32_t LastError() override {
        const uint32_t library = ddeInstance ? DdeGetLastError(ddeInstance) : 0;
        return library != 0 || lastError_ == 0 ? library : lastError_;
    }
    bool Transact(uint64_t conversation, DdeTransaction kind, std::u16string_view item,
                  const std::vector<uint8_t>& data, uint32_t format, uint32_t timeoutMs,
                  std::vector<uint8_t>& reply) override {
        const HCONV conv = reinterpret_cast<HCONV>(static_cast<uintptr_t>(conversation));
        StringHandle itemHandle(item);
        if (itemHandle.failed) return false;
        UINT type = XTYP_EXECUTE;
        if (kind == DdeTransaction::Poke) type = XTYP_POKE;
        if (kind == DdeTransaction::Request) type = XTYP_REQUEST;
        DispatchWaitingDdeMessages();
        commands::DdeClient.StoppedByUser = false;
        lastError_ = 0;
        // A transaction runs on while the window goes on answering, and the abort key (Alt-A as
        // shipped) pressed during it gives it up at once: a partner that takes its time over a
        // command or an item, or never answers, holds the user no longer than the user wants.
        PendingTransaction pending;
        pending.Conversation = conv;
        pending.WantsData = kind == DdeTransaction::Request;
        const HDDEDATA started =
            DdeClientTransaction(data.empty() ? nullptr : const_cast<LPBYTE>(data.data()),
                                 static_cast<DWORD>(data.size()), conv, itemHandle.handle, format,
                                 type, TIMEOUT_ASYNC, &pending.Id);
        if (started == nullptr) return PartnerGone(conv, conversation);
        pendingTransaction = &pending;
        const bool abortedBefore = commands::CommandServices.AbortRequested();
        const DWORD start = GetTickCount();
        for (;;) {
            DispatchWaitingDdeMessages();
            if (pending.Done) break;
            // A partner that has ended the conversation answers nothing more (Wine leaves such
            // a transaction pending).
            CONVINFO info{};
            info.cb = sizeof info;
            if (DdeQueryConvInfo(conv, QID_SYNC, &info) == 0 || !(info.wStatus & ST_CONNECTED))
                break;
            const DWORD waited = GetTickCount() - start;
            const bool stopped = !abortedBefore && commands::CommandServices.AbortRequested();
            if (waited >= timeoutMs || stopped) {
                EndTransactions(conv);
                pendingTransaction = nullptr;
                commands::DdeClient.StoppedByUser = stopped;
                // The time-out is told as the library tells its own.
                lastError_ = kind == DdeTransaction::Execute ? DMLERR_EXECACKTIMEOUT
                             : kind == DdeTransaction::Poke  ? DMLERR_POKEACKTIMEOUT
                                                             : DMLERR_DATAACKTIMEOUT;
                return false;
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(timeoutMs - waited, 20),
                                      QS_ALLINPUT);
            commands::CommandServices.WaitTurn();
        }
        pendingTransaction = nullptr;
        EndTransactions(conv);
        if (!pending.Succeeded) return PartnerGone(conv, conversation);
        if (kind == DdeTransaction::Request) {
            reply = std::move(pending.Data);
            TakeAcknowledgementAfterData();
        }
        return true;
    }

  private:
    uint32_t lastError_ = 0;  // a wait this side gave up, or an instance that would not start
    // A failed transaction: a partner that closed without its notice reaching us (Wine tells a
    // client's callback nothing of it) leaves the conversation gone all the same, and the
    // failure is told as having no conversation.
    bool PartnerGone(HCONV conv, uint64_t conversation) {
        CONVINFO info{};
        info.cb = sizeof info;
        if (DdeQueryConvInfo(conv, QID_SYNC, &info) == 0 || !(info.wStatus & ST_CONNECTED)) {
            ddeConversationLost = true;
            commands::DdePartnerDisconnected(conversation);
            DdeGetLastError(ddeInstance);
            lastError_ = DMLERR_NO_CONV_ESTABLISHED;
        }
        return false;
    }
};

IDispatch* Dispatch(uint64_t object) {
    return reinterpret_cast<IDispatch*>(static_cast<uintptr_t>(object));
}

// Invokes member of object by name with the arguments in written order.
HRESULT InvokeByName(IDispatch* object, const std::wstring& member, WORD flags,
                     std::vector<VARIANT>& args, VARIANT* result,
                     EXCEPINFO* exception = nullptr) {
    LPOLESTR name = const_cast<LPOLESTR>(member.c_str());
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(reversed.size());
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    DISPID named = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &named;
    }
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception,
                          nullptr);
}

class AutomationWin32 final : public AutomationServices {
  public:
    bool ProgIdRegistered(std::u16string_view progId) override {
        HKEY key = nullptr;
        const std::wstring name = W(progId.substr(0, 255));
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    bool Initialize() override {
        const HRESULT hr = OleInitialize(nullptr);
        return hr == S_OK || hr == S_FALSE;
    }
    void Uninitialize() override { OleUninitialize(); }
    uint64_t Create(std::u16string_view progId) override {
        CLSID clsid;
        const std::wstring id = W(progId);
        if (FAILED(CLSIDFromProgID(id.c_str(), &clsid))) return 0;
        IDispatch* object = nullptr;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&object))))
            return 0;
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
    }
    bool Invoke(uint64_t object, std::u16string_view member, InvokeKind kind,
                const std::vector<AutomationValue>& arguments, AutomationValue& result) override {
        std::vector<VARIANT> args(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i) {
            VariantInit(&args[i]);
            if (arguments[i].Type == AutomationValue::Kind::Boolean) {
                args[i].vt = VT_BOOL;
                args[i].boolVal = arguments[i].Boolean ? VARIANT_TRUE : VARIANT_FALSE;
            } else {
                args[i].vt = VT_BSTR;
                const std::wstring t = W(arguments[i].Text);
                args[i].bstrVal = SysAllocStringLen(t.c_str(), static_cast<UINT>(t.size()));
            }
        }
        WORD flags = DISPATCH_METHOD;
        if (kind == InvokeKind::PropertyGet) flags = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
        if (kind == InvokeKind::PropertyPut) flags = DISPATCH_PROPERTYPUT;
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr =
            InvokeByName(Dispatch(object), std::wstring(member.begin(), member.end()), flags, args,
                         kind == InvokeKind::PropertyPut ? nullptr : &value);
        for (VARIANT& v : args) VariantClear(&v);
        if (FAILED(hr)) return false;
        result = AutomationValue{};
        if (value.vt == VT_DISPATCH && value.pdispVal != nullptr) {
            result.Type = AutomationValue::Kind::Object;
            result.Object = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value.pdispVal));
            return true;  // the reference passes to the caller
        }
        if (value.vt == VT_BOOL) {
            result.Type = AutomationValue::Kind::Boolean;
            result.Boolean = value.boolVal != VARIANT_FALSE;
        } else if (value.vt != VT_EMPTY) {
            VARIANT text;
            VariantInit(&text);
            if (SUCCEEDED(VariantChangeType(&text, &value, VARIANT_ALPHABOOL, VT_BSTR))) {
                result.Type = AutomationValue::Kind::Text;
                result.Text = U(text.bstrVal, SysStringLen(text.bstrVal));
            }
            VariantClear(&text);
        }
        VariantClear(&value);
        return true;
    }
    void Release(uint64_t object) override {
        if (object != 0) Dispatch(object)->Release();
    }
};

// The script control driven late-bound through its dispatch interface.
class ScriptEngineWin32 final : public ScriptEngine {
  public:
    explicit ScriptEngineWin32(IDispatch* control) : control_(control) {}
    ~ScriptEngineWin32() override { control_->Release(); }
    bool Prepare(std::u16string_view language, int32_t timeOut, std::u16string_view code) override {
        languageRefused_.clear();
        if (!PutLanguage(language)) return false;
        return Call(control_, L"Reset", {}, nullptr) &&
               Put(L"TimeOut", Long(timeOut)) && Call(control_, L"AddCode", {Text(code)}, nullptr);
    }
    bool Procedures(std::vector<ScriptProcedure>& list) override {
        list.clear();
        VARIANT modules, module, procedures;
        VariantInit(&modules);
        VariantInit(&module);
        VariantInit(&procedures);
        bool ok = Call(control_, L"Modules", {}, &modules, DISPATCH_PROPERTYGET) &&
                  modules.vt == VT_DISPATCH &&
                  Call(modules.pdispVal, L"Item", {Text(u"Global")}, &module,
                       DISPATCH_PROPERTYGET | DISPATCH_METHOD) &&
                  module.vt == VT_DISPATCH &&
                  Call(module.pdispVal, L"Procedures", {}, &procedures, DISPATCH_PROPERTYGET) &&
                  procedures.vt == VT_DISPATCH;
        if (ok) {
            VARIANT count;
            VariantInit(&count);
            ok = Call(procedures.pdispVal, L"Count", {}, &count, DISPATCH_PROPERTYGET) &&
                 SUCCEEDED(VariantChangeType(&count, &count, 0, VT_I4));
            for (LONG i = 1; ok && i <= count.lVal; ++i) {
                VARIANT proc, name, args, returns;
                VariantInit(&proc);
                VariantInit(&name);
                VariantInit(&args);
                VariantInit(&returns);
                ok = Call(procedures.pdispVal, L"Item", {Long(i)}, &proc,
                          DISPATCH_PROPERTYGET | DISPATCH_METHOD) &&
                     proc.vt == VT_DISPATCH &&
                     Call(proc.pdispVal, L"Name", {}, &name, DISPATCH_PROPERTYGET) &&
                     Call(proc.pdispVal, L"NumArgs", {}, &args, DISPATCH_PROPERTYGET) &&
                     Call(proc.pdispVal, L"HasReturnValue", {}, &returns, DISPATCH_PROPERTYGET) &&
                     SUCCEEDED(VariantChangeType(&args, &args, 0, VT_I4)) &&
                     SUCCEEDED(VariantChangeType(&returns, &returns, 0, VT_BOOL)) &&
                     name.vt == VT_BSTR;
                if (ok)
                    list.push_back({U(name.bstrVal, SysStringLen(name.bstrVal)), args.lVal,
                                    returns.boolVal != VARIANT_FALSE});
                VariantClear(&proc);
                VariantClear(&name);
                VariantClear(&args);
                VariantClear(&returns);
            }
        }
        VariantClear(&procedures);
        VariantClear(&module);
        VariantClear(&modules);
        return ok;
    }
    bool Run(std::u16string_view name, const std::vector<std::u16string>& arguments,
             std::u16string& result) override {
        std::vector<VARIANT> args{Text(name)};
        for (const auto& a : arguments) args.push_back(Text(a));
        VARIANT value, text;
        VariantInit(&value);
        VariantInit(&text);
        bool ok = CallV(control_, L"Run", args, &value, DISPATCH_METHOD);
        if (!ok) {
            // Controls that do not spread a parameter list take it as one
            // array of variants, by reference.
            SAFEARRAY* list =
                SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(arguments.size()));
            for (LONG i = 0; list != nullptr && i < static_cast<LONG>(arguments.size()); ++i) {
                VARIANT a = Text(arguments[static_cast<size_t>(i)]);
                SafeArrayPutElement(list, &i, &a);
                VariantClear(&a);
            }
            VARIANT byReference;
            VariantInit(&byReference);
            byReference.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
            byReference.pparray = &list;
            ClearError();
            std::vector<VARIANT> again{Text(name), byReference};
            ok = list != nullptr &&
                 SUCCEEDED(InvokeByName(control_, L"Run", DISPATCH_METHOD, again, &value));
            VariantClear(&again[0]);
            if (list) SafeArrayDestroy(list);
        }
        result.clear();
        if (ok && value.vt != VT_EMPTY &&
            SUCCEEDED(VariantChangeType(&text, &value, VARIANT_ALPHABOOL, VT_BSTR)))
            result = U(text.bstrVal, SysStringLen(text.bstrVal));
        VariantClear(&text);
        VariantClear(&value);
        return ok;
    }
    ScriptError LastError() override {
        ScriptError e;
        e.LanguageRefused = languageRefused_;
        VARIANT error;
        VariantInit(&error);
        if (Call(control_, L"Error", {}, &error, DISPATCH_PROPERTYGET) && error.vt == VT_DISPATCH) {
            e.Number = LongOf(error.pdispVal, L"Number");
            e.Line = LongOf(error.pdispVal, L"Line");
            e.Column = LongOf(error.pdispVal, L"Column");
            VARIANT d;
            VariantInit(&d);
            if (Call(error.pdispVal, L"Description", {}, &d, DISPATCH_PROPERTYGET) &&
                d.vt == VT_BSTR)
                e.Description = U(d.bstrVal, SysStringLen(d.bstrVal));
            VariantClear(&d);
        }
        VariantClear(&error);
        return e;
    }
    void ClearError() override {
        languageRefused_.clear();
        VARIANT error;
        VariantInit(&error);
        if (Call(control_, L"Error", {}, &error, DISPATCH_PROPERTYGET) && error.vt == VT_DISPATCH)
            Call(error.pdispVal, L"Clear", {}, nullptr);
        VariantClear(&error);
    }

  private:
    // A language the control cannot start fails here, before any script, and
    // leaves the control's Error empty: the reason is kept from the call itself.
    bool PutLanguage(std::u16string_view language) {
        std::vector<VARIANT> args{Text(language)};
        EXCEPINFO exception{};
        const HRESULT hr =
            InvokeByName(control_, L"Language", DISPATCH_PROPERTYPUT, args, nullptr, &exception);
        for (VARIANT& v : args) VariantClear(&v);
        if (SUCCEEDED(hr)) return true;
        if (hr == DISP_E_EXCEPTION && exception.pfnDeferredFillIn != nullptr)
            exception.pfnDeferredFillIn(&exception);
        HRESULT code = hr;
        if (hr == DISP_E_EXCEPTION && FAILED(exception.scode)) code = exception.scode;
        if (hr == DISP_E_EXCEPTION && exception.bstrDescription != nullptr &&
            SysStringLen(exception.bstrDescription) > 0) {
            languageRefused_ =
                U(exception.bstrDescription, SysStringLen(exception.bstrDescription));
        } else {
            wchar_t* text = nullptr;
            if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, static_cast<DWORD>(code), 0,
                               reinterpret_cast<wchar_t*>(&text), 0, nullptr) > 0 &&
                text != nullptr) {
                std::wstring t(text);
                while (!t.empty() && (t.back() == L'\r' || t.back() == L'\n' || t.back() == L' '))
                    t.pop_back();
                languageRefused_ = U(t.c_str(), t.size());
            }
            if (text != nullptr) LocalFree(text);
        }
        wchar_t number[32];
        std::swprintf(number, 32, L"error 0x%08lX", static_cast<unsigned long>(code));
        languageRefused_ = languageRefused_.empty() ? U(number)
                                                    : languageRefused_ + u" (" + U(number) + u")";
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        return false;
    }
    static VARIANT Text(std::u16string_view t) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        const std::wstring w = W(t);
        v.bstrVal = SysAllocStringLen(w.c_str(), static_cast<UINT>(w.size()));
        return v;
    }
    static VARIANT Long(LONG n) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    }
    static bool CallV(IDispatch* object, const wchar_t* member, std::vector<VARIANT>& args,
                      VARIANT* result, WORD flags) {
        const HRESULT hr = InvokeByName(object, member, flags, args, result);
        for (VARIANT& v : args) VariantClear(&v);
        return SUCCEEDED(hr);
    }
    static bool Call(IDispatch* object, const wchar_t* member, std::vector<VARIANT> args,
                     VARIANT* result, WORD flags = DISPATCH_METHOD) {
        return CallV(object, member, args, result, flags);
    }
    bool Put(const wchar_t* member, VARIANT value) {
        return Call(control_, member, {value}, nullptr, DISPATCH_PROPERTYPUT);
    }
    static int32_t LongOf(IDispatch* object, const wchar_t* member) {
        VARIANT v;
        VariantInit(&v);
        int32_t n = 0;
        if (Call(object, member, {}, &v, DISPATCH_PROPERTYGET) &&
            SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4)))
            n = v.lVal;
        VariantClear(&v);
        return n;
    }
    IDispatch* control_;
    std::u16string languageRefused_;
};

class ScriptingWin32 final : public ScriptServices {
  public:
    std::unique_ptr<ScriptEngine> CreateEngine() override {
        CoInitialize(nullptr);
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(L"MSScriptControl.ScriptControl", &clsid))) return nullptr;
        IDispatch* control = nullptr;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&control))))
            return nullptr;
        return std::make_unique<ScriptEngineWin32>(control);
    }
    bool InputBox(std::u16string_view prompt, std::u16string& answer) override {
        return ui::StringInputPrompt(Title(), prompt, answer, u"");
    }
    void ErrorBox(std::u16string_view text) override { Box(text, MB_ICONERROR); }
    void InfoBox(std::u16string_view text) override { Box(text, MB_ICONINFORMATION); }

  private:
    static std::u16string Title() {
        wchar_t title[128] = {};
        GetWindowTextW(console::TerminalWindowHandle(), title, 128);
        return U(title);
    }
    static void Box(std::u16string_view text, UINT icon) {
        const std::wstring t = console::FitMessageText(W(text)), c = W(Title());
        ui::NoteMessageBoxShown();
        MessageBoxW(console::TerminalWindowHandle(), t.c_str(), c.c_str(), MB_OK | icon);
    }
};

}  // namespace

void InstallOutsideServicesWin32() {
    static ShellWin32 shell;
    static MediaWin32 media;
    static DdeWin32 dde;
    static AutomationWin32 automation;
    static ScriptingWin32 scripting;
    SetShellServices(&shell);
    SetMediaServices(&media);
    SetDdeServices(&dde);
    SetAutomationServices(&automation);
    SetScriptServices(&scripting);
}

}  // namespace platform
