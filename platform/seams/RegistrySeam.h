// The current user's registry (RegOpenKeyExA, RegCreateKeyExA, RegQueryValueExA, RegSetValueExA,
// RegCloseKey): keys opened or created by path below an open key, values read whole with their
// type and written as bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/seams/Seam.h"

class Registry {
public:
    using Key = void*;  // an open key (HKEY on Windows)

    static constexpr std::uint32_t kString = 1;  // REG_SZ
    static constexpr std::uint32_t kDword = 4;   // REG_DWORD
    static constexpr long kSuccess = 0;          // ERROR_SUCCESS
    static constexpr long kNotFound = 2;         // ERROR_FILE_NOT_FOUND

    virtual ~Registry() = default;
    // The current user's root (HKEY_CURRENT_USER); never closed.
    virtual Key userRoot() = 0;
    // Opens an existing key below parent with all access: kSuccess, or the system's error code.
    virtual long openKey(Key parent, const char* path, Key& key) = 0;
    // Creates the key (or opens it when it exists) with all access and the class string given
    // (null: none).
    virtual long createKey(Key parent, const char* path, const char* keyClass, Key& key) = 0;
    virtual long closeKey(Key key) = 0;
    // The whole value and its type; false when it does not exist or cannot be read.
    virtual bool readValue(Key key, const char* name, std::uint32_t& type, std::vector<unsigned char>& data) = 0;
    virtual long writeValue(Key key, const char* name, std::uint32_t type, const void* data, std::uint32_t size) = 0;

    // The system's registry (outside Windows there is none: no key opens or can be created).
    static Registry& system();
};

// The registry in use: Seam<Registry>::current().
inline Registry& registry() { return Seam<Registry>::current(); }
