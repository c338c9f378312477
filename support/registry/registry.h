// The registry: a tree of keys holding typed values, for the current user
// and for the machine, each kept in a text file.
//
// Files: the machine's is named by QV_REGISTRY_MACHINE, the user's by
// QV_REGISTRY_USER; a variable that names a directory means the file
// "machine.reg" or "user.reg" in it. Without the variables the files are
// /etc/helvantrix/machine.reg and $XDG_CONFIG_HOME (or ~/.config)
// /helvantrix/user.reg. A file is read on the first access to its root;
// changes stay in memory until registryFlush. A missing file is an empty
// registry.
//
// Key paths are separated by backslashes ("SOFTWARE\\Morvessa\\Helvantrix");
// key and value names compare without regard to ASCII case. A null or empty
// value name is the key's default value.
//
// File form, one item per line: "[key path]" starts a key; under it
// "name"=value lines, with a value written as "text" (backslash and quote
// escaped by a backslash), expand:"text", dword:hex digits, hex:bytes
// ("01,ff") or hex(type):bytes; @ stands for the default value's name.
// Lines starting with # or ; and lines that cannot be read are kept as
// they are when the file is written again.
#pragma once

#include <cstdint>
#include <string>

#include "qvapi.h"

// Roots.
enum {
  REGISTRY_USER = 1,     // the current user's keys
  REGISTRY_MACHINE = 2,  // the machine's keys
};

// Value types (numbered as on the platform the data came from).
enum {
  REGISTRY_NONE = 0,
  REGISTRY_STRING = 1,
  REGISTRY_EXPAND_STRING = 2,  // a string that holds %NAME% references
  REGISTRY_BINARY = 3,
  REGISTRY_NUMBER = 4,  // unsigned 32-bit
};

QV_EXTERN_C_BEGIN

// 1 when the key exists.
QV_API int registryKeyExists(int root, const char *key);
// Creates the key and its missing parents; 1, or 0 for a bad root or name.
QV_API int registryCreateKey(int root, const char *key);
// Removes the key with its subkeys and values; 1, or 0 when it is missing.
QV_API int registryDeleteKey(int root, const char *key);
// The type of a value, REGISTRY_NONE when the key or value is missing.
QV_API int registryValueType(int root, const char *key, const char *name);
// A REGISTRY_NUMBER value; 1, or 0 when missing or of another type.
QV_API int registryGetNumber(int root, const char *key, const char *name, uint32_t *value);
// Setters create the key when missing; 1, or 0 for a bad root or name.
QV_API int registrySetNumber(int root, const char *key, const char *name, uint32_t value);
QV_API int registrySetString(int root, const char *key, const char *name, const char *text);
QV_API int registrySetExpandString(int root, const char *key, const char *name, const char *text);
QV_API int registrySetBinary(int root, const char *key, const char *name, const void *data,
                             unsigned size);
// Removes a value; 1, or 0 when it is missing.
QV_API int registryDeleteValue(int root, const char *key, const char *name);
// Subkeys or values of a key, or -1 when the key is missing.
QV_API int registryCountSubkeys(int root, const char *key);
QV_API int registryCountValues(int root, const char *key);
// Writes each root changed since it was read (replacing its file whole);
// 1, or 0 when a file could not be written (its changes stay pending).
QV_API int registryFlush(void);
// Forgets both roots, unwritten changes included; the next access reads the
// files again, from where the variables name them then.
QV_API void registryReload(void);

QV_EXTERN_C_END

// A REGISTRY_STRING or REGISTRY_EXPAND_STRING value; false when missing or
// of another type.
QV_API bool registryGetString(int root, const char *key, const char *name, std::string &text);
// A REGISTRY_BINARY value; false when missing or of another type.
QV_API bool registryGetBinary(int root, const char *key, const char *name, std::string &bytes);
// Any value's data as the platform stores it: strings with a terminating
// zero byte, numbers as 4 little-endian bytes; false when missing.
QV_API bool registryGetData(int root, const char *key, const char *name, std::string &bytes,
                            int *type);
// The name of subkey or value `index` in stored order; false past the end
// or for a missing key. `type` may be null.
QV_API bool registryEnumSubkey(int root, const char *key, int index, std::string &name);
QV_API bool registryEnumValue(int root, const char *key, int index, std::string &name, int *type);
// The file that holds the root ("" for a bad root).
QV_API std::string registryFilePath(int root);
