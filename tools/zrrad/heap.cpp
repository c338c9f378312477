// A large model's set-up touches a few hundred megabytes of polygons,
// patches, elements and trees once each; with 4 KB pages a quarter of the
// set-up went into first-touch page faults. Where zrrad is linked with
// jemalloc, its heap is backed by transparent huge pages (madvise): jemalloc
// reads this string at its start, before main. One arena for every thread:
// under a memory limit the mesh budget counts the address space the process
// holds as its first shot begins, and arenas of their own leave each thread
// the high-water mark of whatever share of the set-up it happened to take,
// which moved the budget (and the solution) from run to run. No thread
// caches either: the small objects a thread keeps cached count as held,
// and how many a thread keeps depends on the tasks it happened to take.
#ifdef QV_HAVE_JEMALLOC
// In a linkage block: `extern "C" T x = ...` alone is an extern declaration
// with an initialiser, which GCC warns of.
extern "C" {
__attribute__((visibility("default"))) const char *malloc_conf = "thp:always,metadata_thp:auto,narenas:1,tcache:false";
}
#endif
