/*
 * Computes the SHA-256 of a file by feeding it in blocks to bcrypt.dll, whose functions are looked
 * up at run time. CRYPTOLIBRARY and FILEHANDLE release the module and the file on each return
 * path, while the algorithm and hash handles are closed by hand at the end of FileSha256. The
 * result is written only after the whole sequence of open, create, data and finish has succeeded.
 */
#include "base/filedigest.h"

#include <vector>

#include "runtime/quendal.h"

namespace {

// These signatures must match the library's exported functions. The returned LONG is a status in
// which negative values mean failure, hence the comparisons with 0 below.
typedef LONG(WINAPI* PFNOPENALGORITHM)(void** algorithm, const wchar_t* id, const wchar_t* implementation, ULONG flags);
typedef LONG(WINAPI* PFNCLOSEALGORITHM)(void* algorithm, ULONG flags);
typedef LONG(WINAPI* PFNCREATEHASH)(void* algorithm, void** hash, UCHAR* object, ULONG objectsize, UCHAR* secret,
                                    ULONG secretsize, ULONG flags);
typedef LONG(WINAPI* PFNHASHDATA)(void* hash, UCHAR* input, ULONG size, ULONG flags);
typedef LONG(WINAPI* PFNFINISHHASH)(void* hash, UCHAR* output, ULONG size, ULONG flags);
typedef LONG(WINAPI* PFNDESTROYHASH)(void* hash);

class CRYPTOLIBRARY {
public:
    CRYPTOLIBRARY() : Module(NULL) {
        wchar_t path[MAX_PATH];
        UINT n = GetSystemDirectoryW(path, MAX_PATH);
        // The appended name takes 11 characters and its terminator one more, which makes the 12.
        if (n == 0 || n + 12 >= MAX_PATH) return;
        wcscat(path, L"\\bcrypt.dll");
        Module = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ~CRYPTOLIBRARY() {
        if (Module) FreeLibrary(Module);
    }
    CRYPTOLIBRARY(const CRYPTOLIBRARY&) = delete;
    CRYPTOLIBRARY& operator=(const CRYPTOLIBRARY&) = delete;

    template <class T>
    T Function(const char* name) const {
        // A missing module and a missing function both give NULL, so the caller needs one check
        // for the two cases.
        return Module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, name))) : NULL;
    }
    HMODULE Module;
};

class FILEHANDLE {
public:
    explicit FILEHANDLE(HANDLE handle) : Handle(handle) {}
    ~FILEHANDLE() {
        if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    }
    FILEHANDLE(const FILEHANDLE&) = delete;
    FILEHANDLE& operator=(const FILEHANDLE&) = delete;
    HANDLE Handle;
};

}  // namespace

namespace OSYS {

BOOL FileSha256(const wchar_t* path, std::string* hex) {
    hex->clear();
    CRYPTOLIBRARY library;
    PFNOPENALGORITHM open = library.Function<PFNOPENALGORITHM>("BCryptOpenAlgorithmProvider");
    PFNCLOSEALGORITHM close = library.Function<PFNCLOSEALGORITHM>("BCryptCloseAlgorithmProvider");
    PFNCREATEHASH create = library.Function<PFNCREATEHASH>("BCryptCreateHash");
    PFNHASHDATA data = library.Function<PFNHASHDATA>("BCryptHashData");
    PFNFINISHHASH finish = library.Function<PFNFINISHHASH>("BCryptFinishHash");
    PFNDESTROYHASH destroy = library.Function<PFNDESTROYHASH>("BCryptDestroyHash");
    if (!open || !close || !create || !data || !finish || !destroy) {
        Logit("OSYS::FileSha256 the cryptography library is missing\n");
        return FALSE;
    }
    // Sharing for reading alone makes the open fail while another handle may write to the file,
    // and keeps new writers out during the calculation.
    FILEHANDLE file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL));
    if (file.Handle == INVALID_HANDLE_VALUE) return FALSE;

    void* algorithm = NULL;
    if (open(&algorithm, L"SHA256", NULL, 0) < 0) {
        Logit("OSYS::FileSha256 no SHA-256 provider\n");
        return FALSE;
    }
    void* hash = NULL;
    BOOL ok = create(algorithm, &hash, NULL, 0, NULL, 0, 0) >= 0;
    std::vector<UCHAR> block(1 << 16);
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file.Handle, block.data(), (DWORD)block.size(), &got, NULL)) ok = FALSE;
        // A successful read of 0 bytes is the end of the file. An empty file thus skips the data
        // step and still gets its digest.
        if (!ok || got == 0) break;
        ok = data(hash, block.data(), got, 0) >= 0;
    }
    UCHAR digest[32];
    if (ok) ok = finish(hash, digest, sizeof digest, 0) >= 0;
    // The hash goes before the algorithm it was created from; it is NULL if create failed.
    if (hash) destroy(hash);
    close(algorithm, 0);
    if (!ok) return FALSE;
    static const char digits[] = "0123456789abcdef";
    for (UCHAR byte : digest) {
        // High half first: the byte 0xA7 becomes "a7".
        hex->push_back(digits[byte >> 4]);
        hex->push_back(digits[byte & 15]);
    }
    return TRUE;
}

}  // namespace OSYS
