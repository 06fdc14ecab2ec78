/*
 * Reads and raises the process's RLIMIT_NOFILE through getrlimit and setrlimit, and counts open
 * descriptors from /proc/self/fd. -1 stands for a limit that is unlimited or cannot be read.
 */
#include "common/file_limit.h"

#include <sys/resource.h>

#include <QDir>

namespace horalog {

long RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If setrlimit fails, the old soft limit is still returned.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
}

long OpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return long(limit.rlim_cur);
}

int OpenFileCount() {
    // Less the one the listing itself holds open.
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()) - 1;
}

}  // namespace horalog
