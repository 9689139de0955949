/*
 * Stands in for the registry outside Windows: opening, creating and writing report kNotFound, and
 * reads return false.
 */
#include "platform/seams/RegistrySeam.h"

#if !defined(_WIN32)
namespace {

class NoRegistry : public Registry {
public:
    Key userRoot() override { return nullptr; }
    long openKey(Key, const char*, Key& key) override {
        key = nullptr;
        return kNotFound;
    }
    long createKey(Key, const char*, const char*, Key& key) override {
        key = nullptr;
        return kNotFound;
    }
    // Closing succeeds even though no key was ever handed out, so cleanup code needs no special
    // case.
    long closeKey(Key) override { return kSuccess; }
    bool readValue(Key, const char*, std::uint32_t&, std::vector<unsigned char>&) override { return false; }
    long writeValue(Key, const char*, std::uint32_t, const void*, std::uint32_t) override { return kNotFound; }
};

}  // namespace

Registry& Registry::system() {
    static NoRegistry none;
    return none;
}
#endif
