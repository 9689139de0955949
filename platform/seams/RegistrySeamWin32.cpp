/*
 * Maps the registry calls onto the Windows API, passing its error codes through unchanged. Keys
 * travel as untyped pointers and are turned back by asKey; each one opened or created is the
 * caller's to close.
 */
#include <windows.h>

#include "platform/seams/RegistrySeam.h"

namespace {

HKEY asKey(Registry::Key key) { return static_cast<HKEY>(key); }

class SystemRegistry : public Registry {
public:
    Key userRoot() override { return HKEY_CURRENT_USER; }

    long openKey(Key parent, const char* path, Key& key) override {
        // Starting from null means a failed open does not leave the caller with a stale key.
        HKEY opened = nullptr;
        const LONG rc = RegOpenKeyExA(asKey(parent), path, 0, KEY_ALL_ACCESS, &opened);
        key = opened;
        return rc;
    }

    long createKey(Key parent, const char* path, const char* keyClass, Key& key) override {
        HKEY created = nullptr;
        const LONG rc = RegCreateKeyExA(asKey(parent), path, 0, const_cast<char*>(keyClass), REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &created, nullptr);
        key = created;
        return rc;
    }

    long closeKey(Key key) override { return RegCloseKey(asKey(key)); }

    bool readValue(Key key, const char* name, std::uint32_t& type, std::vector<unsigned char>& data) override {
        // Size and bytes come from separate queries, so a value that keeps growing is retried, at
        // most four times.
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD storedType = 0;
            DWORD size = 0;
            if (RegQueryValueExA(asKey(key), name, nullptr, &storedType, nullptr, &size) != ERROR_SUCCESS) return false;
            // The spare byte keeps data() non-null for an empty value; with a null buffer the call
            // would only report the size.
            data.assign(static_cast<std::size_t>(size) + 1, 0);
            DWORD got = size;
            const LONG rc = RegQueryValueExA(asKey(key), name, nullptr, &storedType, data.data(), &got);
            if (rc == ERROR_MORE_DATA) continue;  // the value grew between the two queries
            if (rc != ERROR_SUCCESS) return false;
            // Cuts off the spare byte, and more if the value shrank between the queries: sized at
            // 10 but read as 6, it ends with 6 bytes.
            data.resize(got);
            type = storedType;
            return true;
        }
        return false;
    }

    long writeValue(Key key, const char* name, std::uint32_t type, const void* data, std::uint32_t size) override {
        return RegSetValueExA(asKey(key), name, 0, type, static_cast<const BYTE*>(data), size);
    }
};

}  // namespace

Registry& Registry::system() {
    static SystemRegistry registry;
    return registry;
}
