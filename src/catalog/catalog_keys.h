// Where the configuration wizard keeps the catalogue in the registry.
#pragma once

namespace ambrelink {

// Under HKEY_LOCAL_MACHINE: one sub-key per plug-in, named by its DosName.
inline constexpr char catalogKeyPath[] = "Software\\Corvantic\\Ambrelink\\Plug-Ins";

}  // namespace ambrelink
