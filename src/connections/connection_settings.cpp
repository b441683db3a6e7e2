/*
 * Builds the ConnectionSettings the connection layer reads from a stored settings record, copying
 * each field across, turning flag bytes into bools and copying the telephony block byte for byte.
 */
#include "connections/connection_settings.h"

#include <cstring>

namespace connections {

// oldScoAnsiActive is not read from the record; the caller supplies it and it lands in the Telnet
// OldScoAnsi setting.
ConnectionSettings ConnectionSettingsFrom(const commands::SettingsRecord& r,
                                          bool oldScoAnsiActive) {
    ConnectionSettings s;
    // Copied unchecked; the layer's Method() treats any value of 8 or more as no method.
    s.CommMethod = r.CommMethod;
    s.ReconnectMode = r.ReconnectMode;
    s.HostName = r.HostName.Str();
    s.SocksHost = r.SocksHost.Str();
    s.UserName = r.UserName.Str();
    // Any nonzero flag byte counts as true, here and for the other flags.
    s.SocketKeepAlive = r.SocketKeepAlive != 0;
    s.KeepAliveSeconds = r.KeepAliveSeconds.GetSigned();
    s.AsciiCharDelay = r.AsciiCharDelay.Get();
    s.StatusLine = r.StatusLine != 0;
    TelnetSettings& t = s.telnet;
    t.TelnetNegotiation = r.TelnetNegotiation != 0;
    t.SendWindowSize = r.SendWindowSize != 0;
    t.TelnetBinary = r.TelnetBinary != 0;
    t.SrpAuthMode = r.SrpAuthMode;
    t.SrpEncryptMode = r.SrpEncryptMode;
    t.TermNameList = r.TermNameList.Str();
    t.TermNameSeparator = static_cast<char>(r.TermNameSeparator);
    t.TerminalType = r.TerminalType.Str();
    t.EnvironmentText = r.EnvironmentText.Str();
    t.OldScoAnsi = oldScoAnsiActive;
    s.ssh.SshVersion = r.SshVersion.Get();
    s.ssh.SshCompression = r.SshCompression;
    s.ssh.SshCipher = r.SshCipher.Get();
    s.ssh.SshSha1Key16 = r.SshSha1Key16;
    s.ssh.BackspaceChar = r.BackspaceChar;
    s.serial.SerialParity = r.SerialParity;
    s.serial.SerialDataBits = r.SerialDataBits.Get();
    s.serial.SerialStopBits = r.SerialStopBits.Get();
    s.serial.SerialBaud = r.SerialBaud.Get();
    s.serial.SerialPort = r.SerialPort;
    s.ModemName = r.ModemName.Str();
    s.PhoneNumber = r.PhoneNumber.Str();
    // A size change on either side stops the build instead of letting memcpy copy too much or too
    // little.
    static_assert(sizeof(r.TapiBlock) == sizeof(s.TapiBlock));
    std::memcpy(s.TapiBlock.data(), &r.TapiBlock, sizeof(r.TapiBlock));
    return s;
}

}  // namespace connections
