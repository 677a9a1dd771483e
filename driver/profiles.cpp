// The deliverables the driver knows: one profile each, defined in profile_NAME.cpp.
#include "profile.h"

#include <cstring>

namespace kvdriver {

extern const DeliverableProfile kVeltin5Profile;

namespace {

const DeliverableProfile *const kProfiles[] = {
    &kVeltin5Profile,
};

// "$Id: veltin5.cpp,v ..." names its file as the first word after "$Id: ".
bool identNames(const char *ident, const char *file)
{
    constexpr char kPrefix[] = "$Id: ";
    if (ident == nullptr || std::strncmp(ident, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    const char *word = ident + sizeof kPrefix - 1;
    const size_t length = std::strlen(file);
    return std::strncmp(word, file, length) == 0 && word[length] == ',';
}

} // namespace

const DeliverableProfile *findProfile(const std::string &stem, const char *ident)
{
    for (const DeliverableProfile *profile : kProfiles)
        if (stem == profile->name)
            return profile;
    for (const DeliverableProfile *profile : kProfiles)
        if (identNames(ident, profile->identFile))
            return profile;
    return nullptr;
}

} // namespace kvdriver
