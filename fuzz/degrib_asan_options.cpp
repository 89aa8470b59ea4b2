// Linked into degrib in the sanitizer build only. ecCodes keeps no frame
// pointers, so the fast unwinder stops at its first frame and a leak inside
// it shows no caller: the slow unwinder gives the whole stack, which the
// suppressions in lsan.supp match by function.

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
