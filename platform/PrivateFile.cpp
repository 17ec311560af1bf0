/*
 * Limits a file to its owner and checks that limit. On Windows both functions look up the process
 * user's SID through CurrentUser: one writes an access list with that single entry, the other
 * reads the list back and looks for anything beyond it. Elsewhere the first has nothing to do and
 * the second tests the mode bits. A check that cannot be carried out answers false.
 */
#include "platform/PrivateFile.h"
#include "platform/System_p.h"

#include <QFile>

#include <memory>

namespace platform {

#ifdef _WIN32

namespace {

// The user of this process, as a copy that outlives the token.
std::unique_ptr<char[]> CurrentUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    // Called without a buffer only to learn the size; it fails as expected, and a size still 0
    // makes the real query below be skipped.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(new char[size]);
    const bool ok = size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    CloseHandle(token);
    return ok ? std::move(buffer) : nullptr;
}

} // namespace

bool RestrictToOwner(const QString& path, QString* reason)
{
    const std::unique_ptr<char[]> user = CurrentUser();
    if (!user) {
        *reason = qt_error_string(int(GetLastError()));
        return false;
    }
    // The SID lies inside the buffer held by `user`, so that buffer must live until the last use
    // of `sid`.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    PACL acl = nullptr;
    // No old list is passed in, so the new one holds this single entry and keeps nothing the file
    // had before.
    DWORD e = SetEntriesInAclW(1, &access, nullptr, &acl);
    if (e == ERROR_SUCCESS) {
        std::wstring name = NativePath(path);
        // Protected: nothing of the folder's list is inherited.
        e = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
                                      | OWNER_SECURITY_INFORMATION,
                                  sid, nullptr, acl, nullptr);
        // SetEntriesInAclW allocated the list, and LocalFree is its matching release.
        LocalFree(acl);
    }
    if (e != ERROR_SUCCESS) {
        *reason = qt_error_string(int(e));
        return false;
    }
    return true;
}

bool OnlyOwnerMayOpen(const QString& path)
{
    const std::unique_ptr<char[]> user = CurrentUser();
    if (!user)
        return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = NativePath(path);
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                              nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // A missing list lets everyone in; every entry of a present one must be the user's.
    bool only = acl != nullptr && (control & SE_DACL_PROTECTED) && acl->AceCount > 0;
    // Stops at the first entry that breaks the rule. Entries that deny access pass whoever they
    // name, since they only take rights away; kinds other than plain allow and deny count as a
    // breach.
    for (WORD i = 0; only && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) {
            only = false;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            only = EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid);
        } else if (header->AceType != ACCESS_DENIED_ACE_TYPE) {
            only = false;
        }
    }
    // `acl` points into the descriptor, so this must come after the loop and frees both.
    LocalFree(descriptor);
    return only;
}

#else

bool RestrictToOwner(const QString&, QString*)
{
    return true;
}

bool OnlyOwnerMayOpen(const QString& path)
{
    struct stat st {};
    // 077 covers the group's and the others' bits: 0600 leaves 0 and passes, 0640 leaves 040 and
    // does not. A file that cannot be examined counts as open to others.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) == 0;
}

#endif

} // namespace platform
