#pragma once
// The FTP window's working part: one FTP connection held while the window is
// open, the host's current directory as a list of entries, the PC folder for
// downloads, and what each button and click does. The window shows the texts
// this keeps and calls these operations; nothing here needs the window.

#include <cstdint>
#include <string>
#include <vector>

#include "ftp/internet_library.h"

namespace ftp {

// One line of the host list. The list keeps what each entry is, so that a
// host file named like the "HOME <DIR>" line, or holding " <DIR>", is still
// the file it is.
struct HostEntry {
    enum class Kind { Home, Up, Directory, File };
    Kind What = Kind::File;
    std::string Name;  // the host's name, UTF-8; empty for Home and Up
    std::string Text;  // as the list shows it, UTF-8
};

struct FtpConnParamsState {
    std::string Host;
    uint16_t Port = 21;
    std::string User, Password;
    // The PC side's folders and names are in the system's code page, as the settings and the
    // tree give them; the host's names, the transfer's names and the status line are UTF-8.
    std::string LocalFolder;    // "PC Directory": where downloads go
    std::string HomeDirectory;  // the host directory first listed
    bool Connected = false;
    bool Passive = false;
    InetHandle Connection = 0;
    std::string RemoteFile, LocalPath;  // UTF-8
    bool Download = false;

    // What the window shows.
    std::vector<HostEntry> HostList;
    std::string HostDir;      // lbHostDir
    std::string Status;       // lbStatus
    std::string PcDir;        // lbPCDir
    std::string PcDownLabel;  // lbPCDD
    std::string PcDownDir;    // lbPCDownDir
    std::string HostFile;     // edtHostFile
    std::string PcFile;       // edtPCFile
    bool Binary = true;       // cbBinary
};
extern FtpConnParamsState FtpConnParams;
void ResetFtpConnParams();

// Connects and fills the window's texts; false (with the message shown
// through the host's message box) when no connection could be made.
bool FtpDialogOpen(const std::string& host, uint16_t port, bool passive, const std::string& user,
                   const std::string& password, const std::string& currentDirectory);
void FtpDialogClose();

// The host list read again from the connection, on a job with the progress
// window and the stop keys, as a transfer runs (so are the directory changes
// below); a listing the user stopped leaves no connection.
void FtpListHostDir();
// The labels of the PC side from LocalFolder and the download settings.
void FtpRefreshFolderLabels();

// A click on the host list's entry: a file goes into HostFile; a directory
// (or HOME or UP) becomes the host's current one and is listed.
void FtpHostEntryClicked(size_t index);
// "Change Directory" with HostFile's text.
void FtpChangeDirectoryClicked();
// "<<": HostFile fetched into the PC folder. True when a file arrived (the
// window then refreshes its tree).
bool FtpGetClicked();
// ">>": PcFile sent to the host's current directory.
bool FtpPutClicked();
// The tree's selection: a file (its folder becomes the PC folder), a
// folder, or a virtual item (a path beginning with "::").
void FtpLocalItemSelected(const std::string& path, bool isFile, bool isFolder);

// True while "<<" or ">>" moves a file or a listing runs. The buttons, the host list and
// "Change Directory" do nothing meanwhile, and the window may not close.
bool FtpTransferRunning();

// Shown at once when a transfer is about to start ("Receiving file ...",
// "Sending file ..."), since the window's texts are otherwise shown only
// after each step; nullptr shows nothing.
using FtpStatusHook = void (*)(const std::string& status);
void SetFtpStatusHook(FtpStatusHook hook);

// The new-connection form's port text: 1 to 65535, else nothing and no
// connection is tried.
bool FtpParsePortField(const std::string& text, uint16_t& port);
// FTP's options word: exactly "PASSIVE" asks for a passive connection.
bool FtpOptionsArePassive(const std::string& options);

}  // namespace ftp
