#include "commands/transfer_commands.h"

#include <string>

#include "commands/command_handlers.h"
#include "commands/command_services.h"
#include "commands/host_files.h"
#include "commands/interpreter.h"
#include "commands/password_scramble.h"
#include "commands/settings_record.h"
#include "commands/variables.h"
#include "commands/command_file_names.h"
#include "commands/command_support.h"
#include "console/system_services.h"
#include "console/console_primitives.h"
#include "console/file_names.h"
#include "console/text/utf8.h"
#include "ftp/ftp_host.h"
#include "ftp/host_transfer.h"
#include "console/download_folder.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_interface.h"

namespace commands {

namespace {

using TransferOperation = void (*)(std::string_view, std::string&);

// The reply of a receive whose name the download folder's lock refused.
constexpr std::string_view kRefusedByLock = "03";

// Steps every library transfer command takes around its operation: direct
// output ended and the saved cursor restored before, the cursor saved after.
void BeforeTransfer(FunctionCall& call) {
    call.SkipBlanks();
    if (console::ConsoleLayer.DirectWrite) console::EndDirectWrite();
    console::RestoreCursorState();
}

// The reply of a transfer whose argument no field holds or no character set reads.
constexpr std::string_view kNameRefused = "01";

// A transfer's argument (switches and names) as its field holds it: expanded, in UTF-8 as the
// engines take their names, so that a name the ANSI code page cannot spell is still found. An
// argument longer than the field (255 characters) or one no character set reads is refused,
// with the message for the plain forms and the reply for the reply forms: a cut name would be
// another file's, received into or sent from.
bool TransferArguments(FunctionCall& call, bool replyForm, std::string& arguments) {
    if (CommandFileName(call, call.RestOfLine(call.Line.size()), arguments, !replyForm))
        return true;
    if (replyForm) {
        call.SetReply(kNameRefused);
    } else {
        call.SetReply("");
        call.Succeeded = false;
    }
    return false;
}

// A Kermit receive's remote name that no request packet holds is refused, with the message for
// the plain forms and the reply for the reply forms: a cut name would ask the server for another
// file.
bool KermitRequestFits(FunctionCall& call, const std::string& request, bool replyForm) {
    if (request.size() <= transfer::kKermitRequestMax) return true;
    if (replyForm) {
        call.SetReply(kNameRefused);
    } else {
        call.SetReply("");
        ShowNameRefusal(call, MessageKermitRequestTooLong, request);
    }
    return false;
}

// The library transfers: the argument to the operation; a reply other than
// "00" or empty is a failure, which the reply forms keep as their reply and
// the plain forms report.
void RunTransfer(FunctionCall& call, TransferOperation operation, bool replyForm) {
    BeforeTransfer(call);
    std::string arguments;
    if (!TransferArguments(call, replyForm, arguments)) {
        console::SaveCursorState();
        return;
    }
    if (operation == &transfer::KermitReceiveCommand &&
        !KermitRequestFits(call, transfer::KermitEngineRequest(arguments), replyForm)) {
        console::SaveCursorState();
        return;
    }
    std::string reply;
    operation(arguments, reply);
    const bool ok = reply.empty() || reply == "00";
    if (replyForm) {
        // The reply is the outcome: the command itself has done its work, so
        // a host that asked for the reply is not told its command failed.
        call.SetReply(reply);
    } else {
        call.SetReply("");
        if (reply == kRefusedByLock) {
            call.Succeeded = false;
            if (!transfer::FrontEnd.RefusedName.empty())
                DivertOrShowMessage(call, console::kMsgLoadedPlace,
                                    console::SystemFromUtf8(transfer::FrontEnd.RefusedName));
            else
                DivertOrShowMessage(call, MessageOutputOnlyIn,
                                    console::DownloadFolder(Settings.DownloadDir.View()));
        } else if (!ok) {
            call.Succeeded = false;
            if (!call.DivertToErrorKey()) call.Status = FunctionBadArgument;
        }
    }
    console::SaveCursorState();
}

template <TransferOperation Op, bool ReplyForm>
void TransferHandler(FunctionCall& call) {
    RunTransfer(call, Op, ReplyForm);
}

// The terminal's own Kermit: a failed plain form tries the error key; the
// command itself still counts as done, and the reply forms answer "00" or "01".
enum class OwnKermit { kSend, kReceive, kRemote };

// A remote command goes to the server in the host's set, as its answer comes back: a file name
// the server listed is named by the same bytes. One the set cannot spell is not sent, since a
// "?" or a base letter would name another file.
bool RemoteCommandInHostSet(FunctionCall& call, const std::string& arguments, std::string& bytes,
                            bool replyForm) {
    if (CommandServices.TextInHostSet(arguments, bytes)) return true;
    if (replyForm) {
        call.SetReply(kNameRefused);
    } else {
        call.SetReply("");
        DivertOrShowMessage(call, MessageHostSetCannotSpell,
                            console::AnsiFromWide(console::Utf8ToWide(arguments)));
        call.Succeeded = false;
    }
    return false;
}

template <OwnKermit Kind, bool Messages, bool ReplyForm>
void OwnKermitHandler(FunctionCall& call) {
    call.SkipBlanks();
    // File names in UTF-8, as the library transfers take them.
    std::string arguments;
    if (!TransferArguments(call, ReplyForm, arguments)) return;
    if (Kind == OwnKermit::kReceive &&
        !KermitRequestFits(call, transfer::OwnKermitRequest(arguments), ReplyForm))
        return;
    std::string remote;
    if (Kind == OwnKermit::kRemote && !RemoteCommandInHostSet(call, arguments, remote, ReplyForm))
        return;
    if (console::ConsoleLayer.DirectWrite) console::EndDirectWrite();
    console::RestoreCursorState();
    bool ok = false;
    if (Kind == OwnKermit::kSend)
        ok = transfer::KermitSendFiles(arguments, Messages);
    else if (Kind == OwnKermit::kReceive)
        ok = transfer::KermitReceiveFiles(arguments, Messages);
    else
        ok = transfer::KermitRemoteCommand(remote);
    console::SaveCursorState();
    if (ReplyForm) {
        call.SetReply(ok ? "00" : "01");
        return;
    }
    call.SetReply("");
    if (!ok) call.DivertToErrorKey();
}

void TransferOptionsHandler(FunctionCall& call) {
    BeforeTransfer(call);
    call.SetReply("");
    if (!transfer::TransferOptionsCommand()) {
        call.Succeeded = false;
        if (!call.DivertToErrorKey()) call.Status = FunctionBadArgument;
    }
    console::SaveCursorState();
}

// The login the FTP window starts with: the settings' host, the user name
// with its variables expanded, the stored password.
std::string FtpUser() {
    return ExpandVariables(Settings.UserName.View());
}
std::string FtpPassword() {
    return UnscramblePassword(Settings.Password.View());
}

// FTP [NEW | word]: the connection form first for NEW, else the FTP window
// on the settings' host, passive when the word is PASSIVE.
void FtpHandler(FunctionCall& call) {
    call.SkipBlanks();
    const std::string word = call.NextToken();
    const std::string host(Settings.HostName.View());
    const bool shown = word == "NEW"
                           ? ftp::FtpHost.FtpNewConnection(host, FtpUser(), FtpPassword())
                           : ftp::FtpHost.FtpOpenSession(host, FtpUser(), FtpPassword(), word);
    if (!shown) call.Succeeded = false;
}

// FTPGET, FTPPUT and their /S forms: [ASCII] [PASSIVE] address [local name],
// or DIALOG word and NEW for the FTP window.
template <int Code>
void FtpTransferHandler(FunctionCall& call) {
    bool binary = true, passive = false;
    std::string word;
    for (;;) {
        call.SkipBlanks();
        word = call.NextToken(std::string::npos);
        std::string upper = word;
        UpperCaseAscii(upper);
        if (upper == "ASCII")
            binary = false;
        else if (upper == "PASSIVE")
            passive = true;
        else
            break;
    }
    std::string upper = word;
    UpperCaseAscii(upper);
    const std::string host(Settings.HostName.View());
    if (upper == "DIALOG") {
        call.SkipBlanks();
        std::string option = call.NextToken();
        UpperCaseAscii(option);
        if (!ftp::FtpHost.FtpOpenSession(host, FtpUser(), FtpPassword(), option))
            call.Succeeded = false;
        return;
    }
    if (upper == "NEW") {
        if (!ftp::FtpHost.FtpNewConnection(host, FtpUser(), FtpPassword())) call.Succeeded = false;
        return;
    }
    call.SkipBlanks();
    // The address goes to the server as the line gives it; the local name is UTF-8, as every
    // file name is. Neither is cut: a shorter name would be another file, here or there.
    constexpr bool replyForm = Code == ftp::kFtpGetReplyCode || Code == ftp::kFtpPutReplyCode;
    const std::string first = ExpandVariables(word);
    std::string second;
    if (first.size() > console::kMaxFileNameChars) {
        if (!replyForm) ShowNameRefusal(call, MessageNameTooLong, word);
    } else if (CommandFileName(call, call.NextToken(std::string::npos), second, !replyForm)) {
        const std::string reply = ftp::HostUrlTransfer(Code, first, second, binary, passive);
        // The transfer reports its own outcome: a message, or the reply.
        if (replyForm) call.SetReply(reply);
        return;
    }
    if (replyForm) call.SetReply(kNameRefused);
}

}  // namespace

void AddTransferCommands(CommandHandlerTable& table) {
    using namespace transfer;
    table.ByCode[101] = OwnKermitHandler<OwnKermit::kReceive, true, false>;
    table.ByCode[102] = OwnKermitHandler<OwnKermit::kSend, true, false>;
    table.ByCode[103] = OwnKermitHandler<OwnKermit::kRemote, true, false>;
    table.ByCode[248] = OwnKermitHandler<OwnKermit::kReceive, false, true>;
    table.ByCode[249] = OwnKermitHandler<OwnKermit::kSend, false, true>;
    table.ByCode[257] = TransferHandler<AsciiSendCommand, false>;
    table.ByCode[258] = TransferHandler<KermitReceiveCommand, false>;
    table.ByCode[259] = TransferHandler<KermitSendCommand, false>;
    table.ByCode[260] = TransferOptionsHandler;
    table.ByCode[261] = TransferHandler<XmodemReceiveCommand, false>;
    table.ByCode[262] = TransferHandler<XmodemSendCommand, false>;
    table.ByCode[263] = TransferHandler<YmodemReceiveCommand, false>;
    table.ByCode[264] = TransferHandler<YmodemSendCommand, false>;
    table.ByCode[265] = TransferHandler<ZmodemReceiveCommand, false>;
    table.ByCode[266] = TransferHandler<ZmodemSendCommand, false>;
    table.ByCode[267] = TransferHandler<KermitReceiveCommand, true>;
    table.ByCode[268] = TransferHandler<KermitSendCommand, true>;
    table.ByCode[269] = TransferHandler<XmodemSendCommand, true>;
    table.ByCode[270] = TransferHandler<XmodemReceiveCommand, true>;
    table.ByCode[271] = TransferHandler<YmodemSendCommand, true>;
    table.ByCode[272] = TransferHandler<YmodemReceiveCommand, true>;
    table.ByCode[273] = TransferHandler<ZmodemReceiveCommand, true>;
    table.ByCode[274] = TransferHandler<ZmodemSendCommand, true>;
    table.ByCode[239] = FtpHandler;
    table.ByCode[ftp::kFtpGetCode] = FtpTransferHandler<ftp::kFtpGetCode>;
    table.ByCode[ftp::kFtpGetReplyCode] = FtpTransferHandler<ftp::kFtpGetReplyCode>;
    table.ByCode[ftp::kFtpPutCode] = FtpTransferHandler<ftp::kFtpPutCode>;
    table.ByCode[ftp::kFtpPutReplyCode] = FtpTransferHandler<ftp::kFtpPutReplyCode>;
}

}  // namespace commands
