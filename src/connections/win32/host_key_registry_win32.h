#pragma once
// The host-key cache in the Windows registry.

namespace connections {

// Makes the registry the host-key store: values under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane Software, Inc.\<title>\SshHostKeys
// and under the same path of the current user's hive, which is read first,
// so that a key accepted where the machine's hive is read-only is found.
void InstallRegistryHostKeyStore();

}  // namespace connections
