// Clang thread-safety annotations; they vanish on other compilers.
#pragma once

#if defined(__clang__)
#define FR_THREAD_ANNOTATION(x) __attribute__((x))
#else
// The empty expansion drops its argument, so other compilers never see names such as guarded_by.
#define FR_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) FR_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY FR_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) FR_THREAD_ANNOTATION(guarded_by(x))
// Covers the data a pointer points to; the pointer itself needs GUARDED_BY.
#define PT_GUARDED_BY(x) FR_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) FR_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) FR_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) FR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// With an empty list, as on Mutex::lock(), the capability is the object itself.
#define ACQUIRE(...) FR_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) FR_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) FR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS FR_THREAD_ANNOTATION(no_thread_safety_analysis)
