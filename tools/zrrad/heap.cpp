// A large model's set-up touches a few hundred megabytes of polygons,
// patches, elements and trees once each; with 4 KB pages a quarter of the
// set-up went into first-touch page faults. Where zrrad is linked with
// jemalloc, its heap is backed by transparent huge pages (madvise): jemalloc
// reads this string at its start, before main.
#ifdef QV_HAVE_JEMALLOC
// In a linkage block: `extern "C" T x = ...` alone is an extern declaration
// with an initialiser, which GCC warns of.
extern "C" {
__attribute__((visibility("default"))) const char *malloc_conf = "thp:always,metadata_thp:auto";
}
#endif
