// Linked into every program of a build with AddressSanitizer: the runtime asks for it before
// it reads ASAN_OPTIONS, which still overrides what is said here.
//
// GCC 12's runtime hooks __tls_get_addr and takes any thread-local block that starts 16 bytes
// into a page for one with an old glibc header, whose two words before it it reads as the
// block's place and size. A block the GL driver or libcurl's resolver allocates lands there by
// chance, and at exit the leak checker's thread faults on those made-up bounds before it
// reports anything. Without the hook, such blocks are not scanned for pointers.
extern "C" __attribute__((visibility("default"), used, no_sanitize("address"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
