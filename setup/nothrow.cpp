// setup.exe is built without exceptions: nothing in it throws and nothing catches. The C++
// runtime would still bring its whole exception machinery (unwinder, personality routine,
// exception classes, the demangler, and the posix thread library they lock with) for the few
// places where the library would throw: allocation failure, a string or vector past its
// maximum size, the guard of a local static. Here those places end the program at once,
// which is what an exception nobody catches does as well, and the machinery stays out.
// This file is linked into setup.exe only; the test programs keep the library's own.
#include <windows.h>

#include <stdlib.h>

#include <new>

void* operator new(size_t size)
{
    void* block = malloc(size ? size : 1);
    if (!block) abort();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }

// The library's throw points (every one it declares, so that none of its own is linked).
namespace std {
void __throw_bad_cast() { abort(); }
void __throw_bad_alloc() { abort(); }
void __throw_bad_typeid() { abort(); }
void __throw_bad_exception() { abort(); }
void __throw_bad_array_new_length() { abort(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_range_error(const char*) { abort(); }
void __throw_domain_error(const char*) { abort(); }
void __throw_length_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_runtime_error(const char*) { abort(); }
void __throw_overflow_error(const char*) { abort(); }
void __throw_underflow_error(const char*) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
}  // namespace std

// With nothing thrown these are never reached; the library's string code still names them.
extern "C" {
int __gxx_personality_v0() { abort(); }
void* __cxa_begin_catch(void*) { abort(); }
void __cxa_end_catch() { abort(); }
void __cxa_rethrow() { abort(); }
void _Unwind_Resume(void*) { abort(); }
}

namespace __gnu_cxx {
void __verbose_terminate_handler() { abort(); }
}  // namespace __gnu_cxx

// Local statics are made under one process-wide lock, recursive because one static's
// initializer may reach another's. The first byte of the guard says "made".
namespace {
CRITICAL_SECTION gGuardLock;
INIT_ONCE gGuardOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK MakeGuardLock(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&gGuardLock);
    return TRUE;
}

CRITICAL_SECTION* GuardLock()
{
    InitOnceExecuteOnce(&gGuardOnce, MakeGuardLock, NULL, NULL);
    return &gGuardLock;
}
}  // namespace

extern "C" int __cxa_guard_acquire(long long* guard)
{
    if (__atomic_load_n(reinterpret_cast<char*>(guard), __ATOMIC_ACQUIRE)) return 0;
    EnterCriticalSection(GuardLock());
    if (*reinterpret_cast<char*>(guard)) {
        LeaveCriticalSection(GuardLock());
        return 0;
    }
    return 1;
}

extern "C" void __cxa_guard_release(long long* guard)
{
    __atomic_store_n(reinterpret_cast<char*>(guard), 1, __ATOMIC_RELEASE);
    LeaveCriticalSection(GuardLock());
}

extern "C" void __cxa_guard_abort(long long*) { LeaveCriticalSection(GuardLock()); }
