// Names directly below HKEY_CLASSES_ROOT that belong to the system. Setup never writes or
// deletes them, whatever the configuration or an uninstall record says.
#pragma once

namespace SETUP {

// TRUE when name must not be written or deleted below HKEY_CLASSES_ROOT: the shell's own
// keys (CLSID, "*", Directory, Folder, Drive, AllFilesystemObjects, Interface, TypeLib,
// AppID, ...), the system's "...file" classes, URL protocols (by name, or any key holding
// a "URL Protocol" value), the extensions of programs, and anything that is not one plain
// key name (empty, blank, holding a backslash or a path step). Reads the registry.
bool IsSystemOwnedClass(const char* name);

}  // namespace SETUP
